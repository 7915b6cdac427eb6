// SPDX-License-Identifier: MIT
// The certificate doctor on certificates and keys made with the openssl command.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "broker/broker_texts.h"
#include "certificates/cert_doctor.h"
#include "test_broker.h"
#include "text/string_table.h"

namespace kt {
namespace {

using namespace text;
using Level = Pem_Verdict::Level;

// Fixture: the certificates and keys are made once per suite with openssl in a temporary folder.
// Each test gets its own string table and a UTC now fixed when the test is built.
class Cert_Doctor : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        Folder = std::make_unique<QTemporaryDir>();
        Certs = std::make_unique<test::Test_Certificates>();
        // If making the certificates fails, setup stops and reports the maker's Error text.
        ASSERT_TRUE(Certs->Make(Folder->path())) << qPrintable(Certs->Error);
    }
    static void TearDownTestSuite()
    {
        Certs.reset();
        Folder.reset();
    }
    // Returns the named PEM file from the certificate set that was made.
    static QByteArray Pem(const char* name) { return Certs->Pem(QString::fromLatin1(name)); }

    String_Table Strings;
    // One instant for the whole test, so that every case and the details checks share the same
    // clock.
    const QDateTime Now = QDateTime::currentDateTimeUtc();
    static inline std::unique_ptr<QTemporaryDir> Folder;
    static inline std::unique_ptr<test::Test_Certificates> Certs;
};

TEST_F(Cert_Doctor, ServerCertificateBox)
{
    const QByteArray ca = Pem("ca.crt");
    // Keeps the first half of the CA's PEM text and adds the end line. The block is closed, but
    // its content is cut short, which must give Pem_Damaged.
    const QByteArray cut = ca.left(ca.size() / 2) + "\n-----END CERTIFICATE-----\n";
    // Now.addDays(365 - 10) puts the clock ten days before the end of the CA's year, inside the
    // 30-day warning. Now.addYears(-1) puts it before the CA starts. For expiry, only the part of
    // Cert_Expiring that does not depend on the date is compared: the placeholder is left empty
    // and the last character is dropped.
    const struct {
        const char* name;
        QByteArray pem;
        QDateTime now;
        Level level;
        QStringList words;
    } cases[] = {
        {"a CA",
         ca,
         Now,
         Level::Good,
         {QStringLiteral("a certificate for Test CA"), Strings[Cert_Is_Ca], QStringLiteral("valid until ")}},
        {"a CA ending within 30 days",
         ca,
         Now.addDays(365 - 10),
         Level::Warning,
         {Strings[Cert_Expiring].arg(QString()).chopped(1)}},
        {"a CA not valid yet", ca, Now.addYears(-1), Level::Bad, {QStringLiteral("not valid yet (valid from ")}},
        {"a server certificate instead of a CA",
         Pem("server.crt"),
         Now,
         Level::Bad,
         {QStringLiteral("a certificate for 127.0.0.1"), Strings[Cert_Not_Ca]}},
        {"an expired certificate",
         Pem("expired.crt"),
         Now,
         Level::Bad,
         {Strings[Cert_Expired].arg(QStringLiteral("2020-01-02"))}},
        {"two CAs",
         ca + Pem("other_ca.crt"),
         Now,
         Level::Good,
         {QStringLiteral("2 certificates, the first for Test CA")}},
        {"a key", Pem("ca.key"), Now, Level::Bad, {Strings[Key_In_Cert_Box]}},
        {"no PEM at all", "hello", Now, Level::Bad, {Strings[Pem_Nothing]}},
        {"a certificate cut short", cut, Now, Level::Bad, {Strings[Pem_Damaged].arg(QString())}},
        {"empty", " \r\n", Now, Level::Empty, {Strings[Pem_Empty]}},
    };
    // Each case checks the level and that every expected phrase is in the verdict line. The line
    // is printed when a check fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pem_Verdict v = Examine_Server_Certificate(Strings, c.pem, c.now);
        EXPECT_EQ(v.Verdict, c.level) << v.Line.toStdString();
        for (const QString& word : c.words)
            EXPECT_TRUE(v.Line.contains(word)) << v.Line.toStdString() << " lacks " << word.toStdString();
    }
    // With two certificates, the details describe each one. The second is an EC 256-bit CA that
    // signed itself.
    const Pem_Verdict two = Examine_Server_Certificate(Strings, ca + Pem("other_ca.crt"), Now);
    EXPECT_TRUE(two.Details.contains(QStringLiteral("Certificate 2 of 2")));
    EXPECT_TRUE(two.Details.contains(QStringLiteral("Subject: CN=Other CA")));
    EXPECT_TRUE(two.Details.contains(QStringLiteral("Key: EC, 256 bits")));
    EXPECT_TRUE(two.Details.contains(Strings[Cert_Is_Ca] + QStringLiteral(", ") + Strings[Self_Signed]));

    // The client box accepts a client certificate that the first CA issued, with an RSA 2048-bit
    // key.
    const Pem_Verdict client = Examine_Client_Certificate(Strings, Pem("client.crt"), Now);
    EXPECT_EQ(client.Verdict, Level::Good) << client.Line.toStdString();
    EXPECT_TRUE(client.Details.contains(QStringLiteral("Issuer: CN=Test CA")));
    EXPECT_TRUE(client.Details.contains(QStringLiteral("Key: RSA, 2048 bits")));
}

TEST_F(Cert_Doctor, ClientKeyBox)
{
    // A verdict line joins its parts with "; ".
    const QString Sep = QStringLiteral("; ");
    const QByteArray client = Pem("client.crt");
    const QByteArray password = Certs->Key_Password.toUtf8();
    // Each line is compared exactly, part by part: the key's type and size (or that it is
    // encrypted), whether the password opens it, and whether it matches the certificate. A missing
    // certificate gives only a warning.
    const struct {
        const char* name;
        QByteArray key;
        QByteArray password;
        QByteArray cert;
        Level level;
        QString line;
    } cases[] = {
        {"plain key of the certificate", Pem("client.key"), "", client, Level::Good,
         Strings[Pem_Key].arg(QStringLiteral("RSA")).arg(2048) + Sep + Strings[Key_Not_Encrypted] + Sep +
             Strings[Key_Matches]},
        {"encrypted, the password opens it", Pem("client_encrypted.key"), password, client, Level::Good,
         Strings[Pem_Key].arg(QStringLiteral("RSA")).arg(2048) + Sep + Strings[Key_Password_Opens] + Sep +
             Strings[Key_Matches]},
        {"encrypted, wrong password", Pem("client_encrypted.key"), "nope", client, Level::Bad,
         Strings[Pem_Encrypted_Key] + Sep + Strings[Key_Password_Wrong]},
        {"encrypted, no password", Pem("client_encrypted.key"), "", client, Level::Bad,
         Strings[Pem_Encrypted_Key] + Sep + Strings[Key_Password_Missing]},
        {"key of another certificate", Pem("unrelated.key"), "", client, Level::Bad,
         Strings[Pem_Key].arg(QStringLiteral("EC")).arg(256) + Sep + Strings[Key_Not_Encrypted] + Sep +
             Strings[Key_Mismatch]},
        {"no certificate to compare with", Pem("client.key"), "", "", Level::Warning,
         Strings[Pem_Key].arg(QStringLiteral("RSA")).arg(2048) + Sep + Strings[Key_Not_Encrypted] + Sep +
             Strings[Key_No_Cert]},
        {"a certificate in the key box", client, "", client, Level::Bad, Strings[Cert_In_Key_Box]},
        {"empty", "", "", client, Level::Empty, Strings[Pem_Empty]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pem_Verdict v = Examine_Client_Key(Strings, c.key, c.password, c.cert);
        EXPECT_EQ(v.Verdict, c.level);
        EXPECT_EQ(v.Line, c.line);
        // The key password never appears in a verdict line, in any case.
        EXPECT_FALSE(v.Line.contains(Certs->Key_Password));
    }
}

} // namespace
} // namespace kt
