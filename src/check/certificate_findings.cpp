// SPDX-License-Identifier: MIT
#include "check/certificate_findings.h"

#include "certificates/cert_doctor.h"
#include "text/text_ids.h"
#include "topics/topic_tables.h"

namespace kt {

namespace {

void Add_Verdict(Findings& out, const Pem_Verdict& verdict, const char* element, int text)
{
    // Any other level of the doctor adds nothing, so a certificate it finds in order leaves no
    // trace among the findings.
    if (verdict.Verdict != Pem_Verdict::Level::Bad && verdict.Verdict != Pem_Verdict::Level::Warning)
        return;
    Finding f;
    // Bad becomes an error and Warning becomes a warning. The doctor's own Line is the only
    // argument of the finding's text.
    f.severity = verdict.Verdict == Pem_Verdict::Level::Bad ? Finding_Severity::Error : Finding_Severity::Warning;
    f.document = Finding_Document::Par_Gen;
    f.element = QString::fromLatin1(element);
    f.text = text;
    f.args = {verdict.Line};
    out.push_back(std::move(f));
}

} // namespace

Findings Check_Certificate_Findings(const Par_Gen_Values& v, const String_Table& strings, const QDateTime& now)
{
    Findings out;
    // With TLS off, none of the material reaches the device, so nothing is judged.
    if (!v.TLS_Enable)
        return out;
    // A blank server certificate is skipped here because Check_Parameter_Findings already reports
    // it as empty.
    if (v.TLS_En_Server_Auth && !Topic_Blank(v.TLS_Server_Auth_Certificate)) {
        Add_Verdict(out, Examine_Server_Certificate(strings, v.TLS_Server_Auth_Certificate.toUtf8(), now),
                    "TLS_Server_Auth_Certificate", text::Check_Server_Certificate);
    }
    if (!v.TLS_En_Client_Auth)
        return out;
    const QByteArray certificate = v.TLS_Client_Auth_Certificate.toUtf8();
    // certificate_told is true when the client certificate already has a finding of its own: the
    // empty finding of Check_Parameter_Findings, or a Bad verdict below. A Warning on the
    // certificate does not set it.
    bool certificate_told = Topic_Blank(v.TLS_Client_Auth_Certificate); // its empty finding tells it
    if (!certificate_told) {
        const Pem_Verdict verdict = Examine_Client_Certificate(strings, certificate, now);
        Add_Verdict(out, verdict, "TLS_Client_Auth_Certificate", text::Check_Client_Certificate);
        certificate_told = verdict.Verdict == Pem_Verdict::Level::Bad;
    }
    if (!Topic_Blank(v.TLS_Client_Auth_Key)) {
        // The key is examined against the certificate's bytes even when the certificate is blank,
        // in which case those bytes are empty.
        const Pem_Verdict verdict = Examine_Client_Key(strings, v.TLS_Client_Auth_Key.toUtf8(),
                                                       v.TLS_Client_Auth_Key_Password.toUtf8(), certificate);
        // A key warns only when there is no certificate to compare it with: a fault of the
        // certificate, which its own finding already tells.
        if (!(certificate_told && verdict.Verdict == Pem_Verdict::Level::Warning))
            Add_Verdict(out, verdict, "TLS_Client_Auth_Key", text::Check_Client_Key);
    }
    return out;
}

} // namespace kt
