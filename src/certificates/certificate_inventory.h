// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kt {

class String_Table;
struct Par_Gen_Values;

// One certificate a configuration carries, as the certificate inventory lists it.
struct Certificate_Record final {
    enum class Role { Ca, Client };
    Role role = Role::Ca;
    QString element; // the parameter element that holds it
    QString subject; // RFC 2253 names
    QString issuer;
    QString fingerprint;  // SHA-256, "AB:CD:..."
    QDateTime not_before; // UTC; invalid when the certificate gives none that can be read
    QDateTime not_after;
    qint64 days_left = 0; // whole days from now to not_after, negative once it has expired
    bool expired = false;
    bool not_yet_valid = false;
    QStringList verdicts; // the doctor's faults, in plain words; empty when it finds none
};

// Whole days from now until the moment, rounded down (-1 from the moment it has passed).
qint64 Days_Left(const QDateTime& now, const QDateTime& until);

// The certificates the device will use (the CA certificates of the server authentication, the
// client certificate), with the doctor's verdicts on each: expired, not yet valid, a client key
// that belongs to another certificate or that its password does not open, a CA certificate that
// is not a CA, a client certificate that no configured CA signed. Only certificates are read from
// the texts, and no secret is ever put into a record: the key is only compared.
std::vector<Certificate_Record> Configuration_Certificates(const Par_Gen_Values& values, const String_Table& strings,
                                                           const QDateTime& now);

// The records of the certificates in a PEM text (role and element left to the caller), in order.
std::vector<Certificate_Record> Read_Certificate_Records(const QByteArray& pem, const QDateTime& now);

// The earliest end among the records; none when there are none.
std::optional<QDateTime> Earliest_Expiry(const std::vector<Certificate_Record>& records);

} // namespace kt
