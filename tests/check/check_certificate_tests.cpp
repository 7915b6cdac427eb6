// SPDX-License-Identifier: MIT
// The certificate doctor's verdicts as findings of the check, on certificates and keys made with
// the openssl command.
#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "certificates/cert_doctor.h"
#include "check/configuration_check.h"
#include "check_certificates.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "update/preflight.h"

namespace kt {
namespace {

// Runs the configuration check on parameter documents whose TLS fields hold certificates and keys
// made once per suite by Check_Certificates, and compares the TLS findings with what the
// certificate doctor's Examine functions say of the same text. SetUpTestSuite must make the
// material before any test reads it through Certs, which all tests of the suite share until
// TearDownTestSuite drops it. Sound gives a configuration with no finding. Each test changes one
// thing in it and passes it through Check, which gives the check only the parameter document and
// the fixture's Now. The last test writes a configuration to a folder and runs the preflight on
// it, to see the same findings counted there.
class CertificateFindings : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        Certs = std::make_unique<test::Check_Certificates>();
        // Make stops at the first failing openssl step, so the message names that command and its
        // standard error.
        ASSERT_TRUE(Certs->Make()) << qPrintable(Certs->Error);
    }
    static void TearDownTestSuite() { Certs.reset(); }

    // TLS with both authentications, the CA, the client certificate and its plain key: the
    // doctor finds nothing to say.
    static Par_Gen_Values Sound()
    {
        // Starts from the new-configuration defaults and fills what they leave refused: the new
        // configuration's NTP poll time is empty, which the parameter editor's OK refuses, and
        // port 8883 keeps the port in line with TLS on, where TLS on the default port draws a port
        // finding.
        Par_Gen_Values v = Par_Gen_New_Configuration();
        v.MQTT_Server_URL = QStringLiteral("broker");
        v.MQTT_Server_Port = QStringLiteral("8883");
        v.NTP_Poll_Time = QStringLiteral("3600");
        v.TLS_Enable = true;
        v.TLS_En_Server_Auth = true;
        v.TLS_Server_Auth_Certificate = Certs->Text("ca.crt");
        v.TLS_En_Client_Auth = true;
        v.TLS_Client_Auth_Certificate = Certs->Text("client.crt");
        v.TLS_Client_Auth_Key = Certs->Text("client.key");
        return v;
    }

    // Only the parameter document is given and no topic document, so the findings are those of the
    // parameters alone.
    Findings Check(const Par_Gen_Values& values) const
    {
        Compile_Documents documents;
        documents.par_gen = Serialize_Par_Gen(values);
        return Check_Documents(documents, Strings, Now);
    }

    String_Table Strings;
    // Taken once per test object, so the check and the expected verdicts computed in the same test
    // judge the dates at the same instant.
    const QDateTime Now = QDateTime::currentDateTimeUtc();
    // Static inline so the static SetUpTestSuite and Sound can reach it.
    static inline std::unique_ptr<test::Check_Certificates> Certs;
};

TEST_F(CertificateFindings, TheDoctorsVerdictsAreFindingsWithItsWords)
{
    using Level = Pem_Verdict::Level;
    // The valid client certificate. The key cases compare the key with it, just as the check
    // compares the key with the client certificate in the configuration, which stays client.crt in
    // those cases.
    const QByteArray client = Certs->Pem(QStringLiteral("client.crt"));
    struct Case {
        const char* name;
        void (*change)(Par_Gen_Values&);
        const char* element; // nullptr: no finding on the TLS material
        Finding_Severity severity;
        // Index in the string table of the expected finding's text, which is filled with the
        // verdict's Line.
        int text;
        Pem_Verdict verdict; // what the parameter editor's TLS panel says of the same box
    };
    // The expected verdicts come from the doctor's own functions on the same files, so the check
    // is held to the doctor's words rather than to fixed texts.
    const auto server = [&](const char* file) {
        return Examine_Server_Certificate(Strings, Certs->Pem(QString::fromLatin1(file)), Now);
    };
    const auto client_cert = [&](const char* file) {
        return Examine_Client_Certificate(Strings, Certs->Pem(QString::fromLatin1(file)), Now);
    };
    const auto key = [&](const char* file, const QByteArray& password) {
        return Examine_Client_Key(Strings, Certs->Pem(QString::fromLatin1(file)), password, client);
    };
    // Each fault must be told: expired, not yet valid, a non-CA where the CA belongs, an unrelated
    // key, a key that cannot be decrypted, and text with no PEM. Nothing may be told when the
    // material is sound or not used.
    const Case cases[] = {
        {"sound material", [](Par_Gen_Values&) {}, nullptr, {}, 0, {}},
        {"client certificate expired",
         [](Par_Gen_Values& v) { v.TLS_Client_Auth_Certificate = Certs->Text("client_expired.crt"); },
         "TLS_Client_Auth_Certificate", Finding_Severity::Error, 1144, client_cert("client_expired.crt")},
        {"client certificate not valid yet",
         [](Par_Gen_Values& v) { v.TLS_Client_Auth_Certificate = Certs->Text("client_future.crt"); },
         "TLS_Client_Auth_Certificate", Finding_Severity::Error, 1144, client_cert("client_future.crt")},
        {"CA expired", [](Par_Gen_Values& v) { v.TLS_Server_Auth_Certificate = Certs->Text("ca_expired.crt"); },
         "TLS_Server_Auth_Certificate", Finding_Severity::Error, 1143, server("ca_expired.crt")},
        {"a client certificate where the CA belongs",
         [](Par_Gen_Values& v) { v.TLS_Server_Auth_Certificate = Certs->Text("client.crt"); },
         "TLS_Server_Auth_Certificate", Finding_Severity::Error, 1143, server("client.crt")},
        {"key of another certificate", [](Par_Gen_Values& v) { v.TLS_Client_Auth_Key = Certs->Text("unrelated.key"); },
         "TLS_Client_Auth_Key", Finding_Severity::Error, 1145, key("unrelated.key", {})},
        {"encrypted key without its password",
         [](Par_Gen_Values& v) { v.TLS_Client_Auth_Key = Certs->Text("client_encrypted.key"); }, "TLS_Client_Auth_Key",
         Finding_Severity::Error, 1145, key("client_encrypted.key", {})},
        {"encrypted key with a wrong password",
         [](Par_Gen_Values& v) {
             v.TLS_Client_Auth_Key = Certs->Text("client_encrypted.key");
             v.TLS_Client_Auth_Key_Password = QStringLiteral("wrong-pw");
         },
         "TLS_Client_Auth_Key", Finding_Severity::Error, 1145, key("client_encrypted.key", "wrong-pw")},
        {"encrypted key with its password",
         [](Par_Gen_Values& v) {
             v.TLS_Client_Auth_Key = Certs->Text("client_encrypted.key");
             // The right password: the key decrypts and matches client.crt, so there is no
             // finding.
             v.TLS_Client_Auth_Key_Password = Certs->Key_Password;
         },
         nullptr,
         {},
         0,
         {}},
        {"no PEM text", [](Par_Gen_Values& v) { v.TLS_Client_Auth_Certificate = QStringLiteral("MIIB..."); },
         "TLS_Client_Auth_Certificate", Finding_Severity::Error, 1144,
         Examine_Client_Certificate(Strings, "MIIB...", Now)},
        {"TLS off: the material is not used",
         [](Par_Gen_Values& v) {
             v.TLS_Enable = false;
             // Port 1883 goes with TLS off, because TLS off on 8883 draws a port finding, and this
             // case expects no finding at all.
             v.MQTT_Server_Port = QStringLiteral("1883");
             // An expired client certificate, which would be an error with TLS on.
             v.TLS_Client_Auth_Certificate = Certs->Text("client_expired.crt");
         },
         nullptr,
         {},
         0,
         {}},
        {"client authentication off: its material is not used",
         [](Par_Gen_Values& v) {
             v.TLS_En_Client_Auth = false;
             // A key of no certificate here, which would be an error if client authentication were
             // on.
             v.TLS_Client_Auth_Key = Certs->Text("unrelated.key");
         },
         nullptr,
         {},
         0,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh Sound configuration, so one case's change never leaks into
        // the next.
        Par_Gen_Values values = Sound();
        c.change(values);
        const Findings found = Check(values);
        // Only the TLS findings are compared below. For the no-finding cases the whole list must
        // be empty.
        std::vector<const Finding*> tls;
        for (const Finding& f : found) {
            if (f.element.startsWith(QStringLiteral("TLS_")))
                tls.push_back(&f);
        }
        if (!c.element) {
            // The text after << is built only when the expectation fails, so front() is never
            // reached on an empty list.
            EXPECT_TRUE(found.empty()) << found.size() << " " << qPrintable(found.front().Text(Strings));
            continue;
        }
        // A faulty certificate or key gives exactly one TLS finding, not one per consequence.
        ASSERT_EQ(tls.size(), 1u);
        EXPECT_EQ(tls[0]->element, QLatin1StringView(c.element));
        EXPECT_EQ(tls[0]->severity, c.severity);
        // A Good verdict has no fault line to compare, so a fault case whose verdict were Good
        // would prove nothing.
        ASSERT_NE(c.verdict.Verdict, Level::Good);
        // The finding's text is the string-table entry filled with the doctor's Line, the same
        // words the TLS panel shows for that box.
        EXPECT_EQ(tls[0]->Text(Strings), Strings[c.text].arg(c.verdict.Line));
        // The key password never shows.
        EXPECT_FALSE(tls[0]->Text(Strings).contains(Certs->Key_Password));
        // Neither the right password nor the wrong one may appear in the text of any finding.
        EXPECT_FALSE(tls[0]->Text(Strings).contains(QStringLiteral("wrong-pw")));
    }
}

TEST_F(CertificateFindings, OneCauseOneFindingAroundTheClientCertificate)
{
    // An empty client certificate is told as empty; the key, which then has nothing to be compared
    // with, says nothing more.
    Par_Gen_Values values = Sound();
    values.TLS_Client_Auth_Certificate.clear();
    Findings found = Check(values);
    ASSERT_EQ(found.size(), 1u) << qPrintable(found.front().Text(Strings));
    // 1134 is the text the parameter findings give for an empty client certificate.
    EXPECT_EQ(found[0].text, 1134);

    // A client certificate text that holds no certificate: one error, on the certificate.
    values.TLS_Client_Auth_Certificate =
        QStringLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    // The PEM markers wrap no decodable certificate. The key, still client.key, draws no second
    // finding.
    found = Check(values);
    ASSERT_EQ(found.size(), 1u) << qPrintable(found.back().Text(Strings));
    EXPECT_EQ(found[0].element, QStringLiteral("TLS_Client_Auth_Certificate"));

    // A certificate that ends within 30 days is a warning, as the doctor has it: the check passes.
    EXPECT_TRUE(Check_Documents(Compile_Documents{Serialize_Par_Gen(Sound()), std::nullopt}, Strings,
                                Now.addDays(350))
                    .size() == 2u); // the CA and the client certificate end within 30 days
    // ca.crt and client.crt were made for 365 days, so 350 days on each has about 15 left. Every
    // finding must be a warning, and none an error.
    for (const Finding& f :
         Check_Documents(Compile_Documents{Serialize_Par_Gen(Sound()), std::nullopt}, Strings, Now.addDays(350)))
        EXPECT_EQ(f.severity, Finding_Severity::Warning);
}

TEST_F(CertificateFindings, ThePreflightCountsThemThroughTheSameCheck)
{
    // The preflight reads the configuration from a folder, so ParGen.xml is written into a
    // temporary one.
    test::Temp_Folder conf;
    Par_Gen_Values values = Sound();
    values.TLS_Client_Auth_Certificate = Certs->Text("client_expired.crt");
    // Two errors of different kinds: the doctor's verdict on the expired certificate, and a
    // keep-alive of 70000 that a 2-byte field narrows (finding 1146 in the number tests).
    values.MQTT_Keep_Alive = QStringLiteral("70000");
    conf.Write(QStringLiteral("ParGen.xml"), Serialize_Par_Gen(values));
    Preflight_Input input;
    input.option = Update_Option::Configuration;
    input.target_ip = QStringLiteral("192.168.2.205");
    input.source_dir = conf.Path();
    const Preflight_Report report = Run_Preflight(input, Strings);
    QStringList findings;
    // Only lines of the Findings topic are kept. The report's other lines are not checked here.
    for (const Preflight_Line& line : report.lines) {
        if (line.topic == Preflight_Line::Topic::Findings)
            findings << line.text;
    }
    // Exactly one Findings line is expected: text 1095 filled with the counts the check gives for
    // these two errors.
    EXPECT_EQ(findings, QStringList{Strings[1095].arg(QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0"),
                                                      QStringLiteral("0"))});
}

} // namespace
} // namespace kt
