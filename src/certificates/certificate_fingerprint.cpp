// SPDX-License-Identifier: MIT
#include "certificates/certificate_fingerprint.h"

#include <QCryptographicHash>
#include <QSslCertificate>

namespace kt {

QStringList Certificate_Fingerprints(const QString& pem)
{
    QStringList out;
    // Text that is empty or only whitespace returns an empty list at once, without calling the PEM
    // parser.
    if (pem.trimmed().isEmpty())
        return out;
    for (const QSslCertificate& certificate : QSslCertificate::fromData(pem.toUtf8(), QSsl::Pem)) {
        // Null certificates from the parser are skipped, so the list can hold fewer entries than
        // the text has PEM blocks.
        if (!certificate.isNull())
            out.append(QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':')).toUpper());
    }
    return out;
}

} // namespace kt
