// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kt {

class String_Table;

// How a PEM box of the TLS panel fares, for its one-line verdict and its details view.
struct Pem_Verdict final {
    enum class Level { Empty, Good, Warning, Bad };
    Level Verdict = Level::Empty;
    QString Line;        // one line in plain words
    QStringList Details; // subject, issuer, dates, key of every certificate; key facts
};

// Certificates within this many days of their end are flagged.
inline constexpr int Expiry_Warning_Days = 30;

// The server-authentication text: a CA certificate (or several) that must have signed the broker's.
Pem_Verdict Examine_Server_Certificate(const String_Table& strings, const QByteArray& pem, const QDateTime& now);
// The client certificate text.
Pem_Verdict Examine_Client_Certificate(const String_Table& strings, const QByteArray& pem, const QDateTime& now);
// The client key text: encrypted or not, whether the password opens it, whether it belongs to the
// client certificate.
Pem_Verdict Examine_Client_Key(const String_Table& strings, const QByteArray& key_pem, const QByteArray& password,
                               const QByteArray& certificate_pem);

} // namespace kt
