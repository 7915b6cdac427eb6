// SPDX-License-Identifier: MIT
// The certificate doctor on pasted PEM texts: certificates, keys, a key password; and the
// certificate inventory on the same texts (names, fingerprints, dates, signatures).
#include <QDateTime>

#include "certificates/cert_doctor.h"
#include "certificates/certificate_inventory.h"
#include "fuzz_support.h"
#include "params/par_gen_values.h"
#include "text/string_table.h"

KT_FUZZ_INITIALIZE

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const kt::String_Table strings;
    const QByteArray input = kt::fuzz::Input_Bytes(data, size);
    // The first line is the key password, the rest is the text of every box.
    const qsizetype end = input.indexOf('\n');
    const QByteArray password = end < 0 ? QByteArray() : input.left(end);
    const QByteArray pem = end < 0 ? input : input.mid(end + 1);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000);
    const kt::Pem_Verdict server = kt::Examine_Server_Certificate(strings, pem, now);
    const kt::Pem_Verdict client = kt::Examine_Client_Certificate(strings, pem, now);
    const kt::Pem_Verdict key = kt::Examine_Client_Key(strings, pem, password, pem);
    // Every text gets a verdict in words; the password is never repeated in one.
    if (server.Line.isEmpty() || client.Line.isEmpty() || key.Line.isEmpty())
        __builtin_trap();
    if (password.size() >= 8 && key.Line.contains(QString::fromUtf8(password)))
        __builtin_trap();
    // The inventory reads every certificate of the texts, the client one checked against the CA
    // ones and the key; no record repeats the password.
    kt::Par_Gen_Values values;
    values.TLS_Enable = values.TLS_En_Server_Auth = values.TLS_En_Client_Auth = true;
    values.TLS_Server_Auth_Certificate = values.TLS_Client_Auth_Certificate = values.TLS_Client_Auth_Key =
        QString::fromUtf8(pem);
    values.TLS_Client_Auth_Key_Password = QString::fromUtf8(password);
    for (const kt::Certificate_Record& record : kt::Configuration_Certificates(values, strings, now)) {
        if (password.size() >= 8 && record.verdicts.join(QString()).contains(QString::fromUtf8(password)))
            __builtin_trap();
    }
    return 0;
}
