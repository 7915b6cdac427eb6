// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "update/update_history.h"

namespace kt {

// One configuration of a fleet folder (the output of variants, or PROJECTS) as a fleet update
// sees it: where its device answers, how its last update went, whether it changed since.
struct Fleet_Device final {
    enum class Address_Source { Sheet, History, Missing };
    enum class Change {
        First_Update, // never sent: its images are new to the device
        Changed,      // its images differ by field from those its last update sent
        Unchanged,
        Unknown, // the images cannot be read or compared (change_note says why)
    };
    QString name;     // the configuration's folder name
    QString conf_dir; // its folder
    QString address;  // numeric IPv4; empty when missing
    Address_Source address_source = Address_Source::Missing;
    std::optional<History_Entry> last; // the newest entry of its history
    Change change = Change::Unknown;
    int changes = 0;             // fields and rows that differ, when Changed
    QString change_note;         // why Unknown
    std::optional<bool> answers; // whether it answered an echo just now; none: not asked

    bool Needs_Update() const { return change != Change::Unchanged; }
};

struct Fleet_Plan final {
    QList<Fleet_Device> devices; // by name, as the file system's folder list sorts them
    QStringList problems;        // the sheet's, one line each
};

// The sheet's column with the device's address; its "name" column names the configuration.
inline const QString Fleet_Address_Column = QStringLiteral("address");

// Lists the configurations below folder (each sub-folder holding ParGen.xml; hidden folders are
// left out) with their address, their last update and whether they changed since: the field diff
// of the images the update would send (bin/bank1.bin, bin/bank2.bin) against those of the newest
// history entry whose images the updater took (it ended with 0). The address comes from the sheet's "address" column
// for the line whose "name" is the configuration's, else from the newest history entry that names where the device
// answers, else it is missing. sheet_path empty: no sheet.
Fleet_Plan List_Fleet(const QString& folder, const QString& sheet_path = {});

// Asks every device with an address whether it answers now: the update's echo check, at most
// parallel at a time. answers does one check (the real one by default: echo requests for about
// 5 s through the system's echo client).
using Answer_Check = std::function<bool(const QString& address)>;
void Check_Answers(QList<Fleet_Device>& devices, int parallel = 8, const Answer_Check& answers = {});

// "sheet", "history", "missing"; "first update", "changed (3)", "unchanged", "unknown: why".
QString Address_Source_Name(Fleet_Device::Address_Source source);
QString Change_Text(const Fleet_Device& device);

} // namespace kt
