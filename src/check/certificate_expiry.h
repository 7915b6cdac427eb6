// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

#include "certificates/certificate_inventory.h"

namespace kt {

class String_Table;

// The certificates a configuration folder's ParGen.xml carries (Configuration_Certificates), read
// through the storage layer's bounded reader.
struct Folder_Certificates final {
    std::vector<Certificate_Record> records;
    bool has_par_gen = false;
    QString error; // Read_Refusal's text, or the parser's, when ParGen.xml cannot be read
    std::optional<QDateTime> Earliest() const { return Earliest_Expiry(records); }
};
Folder_Certificates Read_Folder_Certificates(const QString& conf_dir, const String_Table& strings,
                                             const QDateTime& now);

// "12 days left" or "expired 3 days ago", for a certificate's end.
QString Days_Left_Text(const QDateTime& now, const QDateTime& until, const String_Table& strings);

} // namespace kt
