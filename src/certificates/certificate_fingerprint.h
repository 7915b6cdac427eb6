// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

// The SHA-256 fingerprints of the certificates a PEM text holds, in order, as upper-case hexadecimal
// bytes joined by colons ("AB:CD:..."); empty when the text holds no certificate. Only certificates
// are read: a key in the text is neither parsed nor hashed.
QStringList Certificate_Fingerprints(const QString& pem);

} // namespace kt
