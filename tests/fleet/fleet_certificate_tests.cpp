// SPDX-License-Identifier: MIT
// A fleet's TLS material, made with the openssl command: per-device key, certificate and password
// files that variants reads for "${file:COLUMN}", the certificate inventory of a fleet folder, the
// expiry shown where updates are decided, and a fleet brought up to date in place. The planted
// secrets are looked for in every output.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include <pugixml.hpp>

#include "certificates/certificate_fingerprint.h"
#include "cli_runner.h"
#include "common/xml_document.h"
#include "certificates/certificate_inventory.h"
#include "fleet/variants.h"
#include "fleet_certificates.h"
#include "params/par_gen_document.h"
#include "storage/file_pair.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "update/preflight.h"
#include "update_config_files.h"

namespace kt {
namespace {

// Planted in the sheet's password column; Secrets() lists it, so each output checked by
// Expect_No_Secret must not contain it.
const QByteArray Mqtt_Password = "mq-Planted-Secret-3307";

// The TLS material is made once for the whole suite and kept in the static Certs; every test reads
// from it and none changes it.
class FleetCertificates : public ::testing::Test {
  protected:
    // Runs once, before the suite's first test, so every test can use the same keys and
    // certificates.
    static void SetUpTestSuite()
    {
        Certs = std::make_unique<test::Fleet_Certificates>();
        // Make signals failure by returning false and leaves the reason in Error, which is printed
        // with the failed assertion.
        ASSERT_TRUE(Certs->Make()) << qPrintable(Certs->Error);
    }
    // Releases the shared material after the suite's last test.
    static void TearDownTestSuite() { Certs.reset(); }

    // The template: TLS with both authentications, the fleet's CA, and the client certificate, key
    // and key password taken from the files of the line; the MQTT password from the sheet itself.
    static QByteArray Template_Par_Gen()
    {
        // Begins from the values of a new configuration and overrides only the fields these tests
        // look at.
        Par_Gen_Values v = Par_Gen_New_Configuration();
        v.MQTT_Server_URL = QStringLiteral("broker");
        v.MQTT_Server_Port = QStringLiteral("8883");
        v.NTP_Poll_Time = QStringLiteral("3600");
        v.TLS_Enable = true;
        v.TLS_En_Server_Auth = true;
        // The CA is embedded as literal PEM text, so every variant gets the same CA and only the
        // client fields differ between lines.
        v.TLS_Server_Auth_Certificate = QString::fromUtf8(Certs->Pem(QStringLiteral("ca.crt")));
        v.TLS_En_Client_Auth = true;
        // Each ${file:COLUMN} placeholder is replaced by the contents of the file that the line's
        // COLUMN names, resolved against the sheet folder.
        v.TLS_Client_Auth_Certificate = QStringLiteral("${file:cert}");
        v.TLS_Client_Auth_Key = QStringLiteral("${file:key}");
        v.TLS_Client_Auth_Key_Password = QStringLiteral("${file:key_password}");
        // ${name} and ${password} take the column values themselves; this is why the password
        // column is the one reported as holding secrets in clear.
        v.MQTT_Username = QStringLiteral("${name}");
        v.MQTT_Password = QStringLiteral("${password}");
        // Returns bytes, which callers either place in a Variant_Template or write to
        // template/ParGen.xml.
        return Serialize_Par_Gen(v);
    }

    // A sheet folder with certs/<device>.crt, .key (encrypted) and .pass (with a line end) for
    // each device named.
    static void Write_Device_Files(const test::Temp_Folder& folder, const QStringList& devices)
    {
        for (const QString& device : devices) {
            // The certificate file holds the device's PEM exactly as Certs made it.
            folder.Write(QStringLiteral("certs/%1.crt").arg(device), Certs->Pem(device + QStringLiteral(".crt")));
            // The .key file holds the encrypted form (".enc.key"), so the key is only usable
            // together with the .pass file.
            folder.Write(QStringLiteral("certs/%1.key").arg(device), Certs->Pem(device + QStringLiteral(".enc.key")));
            // The "\r\n" ending tests that the line end is removed when the file is read: dev-1's
            // output must hold the bare password.
            folder.Write(QStringLiteral("certs/%1.pass").arg(device), Certs->Key_Password.toUtf8() + "\r\n");
        }
    }

    // Every planted secret, and the first line of each key's body.
    static QList<QByteArray> Secrets()
    {
        // The two literal secrets; the keys are added below by their content.
        QList<QByteArray> secrets{Certs->Key_Password.toUtf8(), Mqtt_Password};
        // All device names whose keys the tests use, including ones that are only planted and
        // never written by Write_Device_Files.
        for (const char* device : {"expired", "soon", "long", "future", "stranger"}) {
            for (const char* kind : {".key", ".enc.key"}) {
                // lines[0] is the PEM header that every key shares, so it cannot identify a leak;
                // lines[1] is the first line of the key's own body.
                const QList<QByteArray> lines =
                    Certs->Pem(QString::fromLatin1(device) + QLatin1String(kind)).split('\n');
                // Skips a Pem result that has no body line, so no header or empty entry becomes a
                // "secret".
                if (lines.size() > 1)
                    secrets.append(lines[1]);
            }
        }
        return secrets;
    }

    // Rebuilds the list on every call and uses EXPECT, so every leak found in every output is
    // reported; where names the output in the message.
    static void Expect_No_Secret(const QByteArray& output, const char* where)
    {
        for (const QByteArray& secret : Secrets())
            EXPECT_FALSE(output.contains(secret)) << where << " shows a secret";
    }

    // An inline static member, so no definition is needed outside the class.
    static inline std::unique_ptr<test::Fleet_Certificates> Certs;
};

// Returns the text of a direct child of the document root; a missing element gives empty text, so
// an absent field compares equal to an empty string.
QString Element_Text(const QByteArray& par_gen, const char* element)
{
    pugi::xml_document doc;
    // A load failure is recorded without stopping the test; the empty document then yields empty
    // text.
    EXPECT_TRUE(Load_Xml_Bytes(par_gen, doc).ok);
    return To_QString(Document_Root(doc).child(element).text().get());
}

// Nine sheet lines: dev-1 and dev-2 must be written, and dev-3 to dev-9 must each be refused for a
// different file problem.
TEST_F(FleetCertificates, Variants_Reads_Each_Devices_Files_And_Refuses_A_Line_Whose_File_Is_Refused)
{
    test::Temp_Folder sheet_folder;
    // Only long and soon get the full set of crt, key and pass files.
    Write_Device_Files(sheet_folder, {QStringLiteral("long"), QStringLiteral("soon")});
    // soon's unencrypted key, used by dev-2 with an empty password file.
    sheet_folder.Write(QStringLiteral("certs/soon-plain.key"), Certs->Pem(QStringLiteral("soon.key")));
    // An empty password file is accepted: dev-2 is written and its key password is empty.
    sheet_folder.Write(QStringLiteral("certs/empty.pass"), "");
    // 65 KiB of text; dev-5 is refused because of this file.
    sheet_folder.Write(QStringLiteral("certs/big.crt"), QByteArray(65 * 1024, 'A'));
    // A lone 0xE9 byte is not valid UTF-8, so dev-6 is refused as not UTF-8 text.
    sheet_folder.Write(QStringLiteral("certs/latin1.pass"), "pass\xE9");
    // Byte 0x01 is a control character that XML 1.0 cannot carry; dev-7 is refused for it.
    sheet_folder.Write(QStringLiteral("certs/control.pass"), "pa\x01ss");
    // linked.key is a symbolic link to the readable long.key; dev-4 is still refused on reading
    // it.
    ASSERT_TRUE(QFile::link(sheet_folder.File(QStringLiteral("certs/long.key")),
                            sheet_folder.File(QStringLiteral("certs/linked.key"))));
    // dev-1 is the only line with an MQTT password. dev-8 leaves its key column empty. dev-9 pairs
    // long's certificate with soon's encrypted key under the same password, and its refusal must
    // name TLS_Client_Auth_Key.
    const QByteArray sheet = "name,cert,key,key_password,password\n"
                             "dev-1,certs/long.crt,certs/long.key,certs/long.pass," +
                             Mqtt_Password +
                             "\n"
                             "dev-2,certs/soon.crt,certs/soon-plain.key,certs/empty.pass,\n"
                             "dev-3,certs/gone.crt,certs/long.key,certs/long.pass,\n"
                             "dev-4,certs/long.crt,certs/linked.key,certs/long.pass,\n"
                             "dev-5,certs/big.crt,certs/long.key,certs/long.pass,\n"
                             "dev-6,certs/long.crt,certs/long.key,certs/latin1.pass,\n"
                             "dev-7,certs/long.crt,certs/long.key,certs/control.pass,\n"
                             "dev-8,certs/long.crt,,certs/long.pass,\n"
                             "dev-9,certs/long.crt,certs/soon.key,certs/long.pass,\n";
    // The same bytes go to disk for the command-line run below; Make_Variants receives them
    // directly, and sheet_dir resolves their relative paths.
    sheet_folder.Write(QStringLiteral("fleet.csv"), sheet);

    Variant_Template templ;
    templ.par_gen = Template_Par_Gen();
    test::Temp_Folder out;
    Variant_Options options;
    options.out_dir = out.Path();
    options.sheet_dir = sheet_folder.Path();
    // The in-process run; its outputs go to out/<name>.
    const Variant_Run run = Make_Variants(templ, sheet, options, String_Table());
    // There is one entry per data line, the header excluded, so index 0 is dev-1 and index 8 is
    // dev-9.
    ASSERT_EQ(run.lines.size(), 9);
    EXPECT_TRUE(run.lines[0].ok) << run.lines[0].reason.toStdString();
    EXPECT_TRUE(run.lines[1].ok) << run.lines[1].reason.toStdString();
    // soon's certificate ends within 30 days, which warns but does not refuse.
    EXPECT_EQ(run.lines[1].warnings, 1); // the certificate expires within 30 days
    // Builds the absolute path with native separators, which is the form the reasons quote, so the
    // expected text matches on every platform.
    const auto file = [&](const char* name) {
        return QDir::toNativeSeparators(QDir(sheet_folder.Path()).filePath(QString::fromLatin1(name)));
    };
    // Indices 2 to 8 correspond to dev-3 to dev-9. The reasons for linked.key and big.crt stop at
    // ": " because only their prefix is checked; index 8 gives only an element name, so it is
    // matched with contains.
    const struct {
        int line;
        QString reason;
    } refused[] = {
        {2, QStringLiteral("the file of column cert is refused: Cannot read %1: there is no such file")
                .arg(file("certs/gone.crt"))},
        {3, QStringLiteral("the file of column key is refused: Cannot read %1: ").arg(file("certs/linked.key"))},
        {4, QStringLiteral("the file of column cert is refused: Cannot read %1: ").arg(file("certs/big.crt"))},
        {5, QStringLiteral("the file of column key_password is refused: Cannot read %1: it is not UTF-8 text")
                .arg(file("certs/latin1.pass"))},
        {6, QStringLiteral("the file of column key_password is refused: Cannot read %1: it holds a character that "
                           "XML cannot carry")
                .arg(file("certs/control.pass"))},
        {7, QStringLiteral("the column key names no file on this line")},
        {8, QStringLiteral("TLS_Client_Auth_Key")},
    };
    for (const auto& r : refused) {
        const Variant_Line& line = run.lines[r.line];
        SCOPED_TRACE(line.name.toStdString());
        EXPECT_FALSE(line.ok);
        EXPECT_TRUE(line.reason.startsWith(r.reason) || line.reason.contains(r.reason)) << line.reason.toStdString();
        // A refused line writes nothing, so no entry named after the line may exist in out.
        EXPECT_FALSE(QFileInfo::exists(out.File(line.name)));
    }
    // key_password does not appear although the key password reaches the output, because that
    // column holds a file name rather than the secret.
    EXPECT_EQ(run.secret_columns, QStringList{QStringLiteral("password")});

    // The files' contents, the password's line end left out; the key as the file holds it.
    const QByteArray written = out.Read(QStringLiteral("dev-1/ParGen.xml"));
    // The password matches without the "\r\n" that the .pass file ends with.
    EXPECT_EQ(Element_Text(written, "TLS_Client_Auth_Key_Password"), Certs->Key_Password);
    // The key is stored still encrypted, exactly as the file held it.
    EXPECT_EQ(Element_Text(written, "TLS_Client_Auth_Key").toUtf8(), Certs->Pem(QStringLiteral("long.enc.key")));
    EXPECT_EQ(Element_Text(written, "TLS_Client_Auth_Certificate").toUtf8(), Certs->Pem(QStringLiteral("long.crt")));
    EXPECT_EQ(Element_Text(written, "MQTT_Password").toUtf8(), Mqtt_Password);
    const QByteArray plain = out.Read(QStringLiteral("dev-2/ParGen.xml"));
    // dev-2 carries the plain key, and its empty password file gives an empty element.
    EXPECT_EQ(Element_Text(plain, "TLS_Client_Auth_Key").toUtf8(), Certs->Pem(QStringLiteral("soon.key")));
    EXPECT_TRUE(Element_Text(plain, "TLS_Client_Auth_Key_Password").isEmpty());

    // Through the command line: the warning once, naming the column; no secret anywhere.
    test::Temp_Folder template_dir;
    // value() unwraps templ.par_gen to get the bytes that were set above.
    template_dir.Write(QStringLiteral("ParGen.xml"), templ.par_gen.value());
    // Writes into out/cli, apart from the in-process results.
    const test::Run_Result cli =
        test::Run_Cli({QStringLiteral("variants"), template_dir.Path(), sheet_folder.File(QStringLiteral("fleet.csv")),
                       QStringLiteral("--out"), QDir(out.Path()).filePath(QStringLiteral("cli"))});
    // Exit code 1 because seven of the nine lines fail.
    EXPECT_EQ(cli.exit_code, 1) << cli.err.toStdString();
    // The secret-column warning is printed once for the whole run, not once per line.
    EXPECT_EQ(cli.err.count("holds secrets in clear in the column password:"), 1) << cli.err.toStdString();
    EXPECT_TRUE(cli.err.contains("certs/gone.crt")) << cli.err.toStdString();
    // The summary counts the written and failed lines: 2 and 7.
    EXPECT_TRUE(cli.out.contains("2 written, 7 failed")) << cli.out.toStdString();
    Expect_No_Secret(cli.out, "the summary");
    Expect_No_Secret(cli.err, "the progress");
}

// Makes a fleet with variants from the sheet; returns the output folder's path inside folder.
QString Make_Fleet(const test::Temp_Folder& folder, const QByteArray& par_gen, const QByteArray& sheet)
{
    // Lays out template/ParGen.xml and fleet.csv so the command line can read them.
    folder.Write(QStringLiteral("template/ParGen.xml"), par_gen);
    folder.Write(QStringLiteral("fleet.csv"), sheet);
    const QString out = folder.File(QStringLiteral("fleet"));
    const test::Run_Result run =
        test::Run_Cli({QStringLiteral("variants"), folder.File(QStringLiteral("template")),
                       folder.File(QStringLiteral("fleet.csv")), QStringLiteral("--out"), out});
    // Exit code 0 requires every sheet line to pass the checks of variants; whatever they would
    // refuse has to be planted afterwards.
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    // Each device's configuration is then found at fleet/<name>/ParGen.xml.
    return out;
}

TEST_F(FleetCertificates, The_Inventory_Lists_Every_Certificate_Soonest_First_With_The_Doctors_Verdicts)
{
    test::Temp_Folder folder;
    // stranger's certificate has another issuer, which the inventory reports as not signed by the
    // configured CA.
    const QStringList devices{QStringLiteral("long"), QStringLiteral("soon"), QStringLiteral("stranger")};
    Write_Device_Files(folder, devices);
    QByteArray sheet = "name,cert,key,key_password,password\n";
    for (const QString& device : devices)
        sheet += QStringLiteral("%1,certs/%1.crt,certs/%1.key,certs/%1.pass,\n").arg(device).toUtf8();
    const QString fleet = Make_Fleet(folder, Template_Par_Gen(), sheet);
    // The checks of variants refuse what is expired or not yet valid: such configurations are
    // planted as they would stand after time passed, and one with a key of another certificate.
    const auto plant = [&](const QString& name, const char* certificate, const char* key) {
        // Starts from long's written configuration and swaps only the client certificate and key,
        // writing straight into the fleet folder and bypassing the checks of variants.
        Par_Gen_Values v = Parse_Par_Gen(folder.Read(QStringLiteral("fleet/long/ParGen.xml"))).Values;
        v.TLS_Client_Auth_Certificate = QString::fromUtf8(Certs->Pem(QString::fromLatin1(certificate)));
        v.TLS_Client_Auth_Key = QString::fromUtf8(Certs->Pem(QString::fromLatin1(key)));
        folder.Write(QStringLiteral("fleet/%1/ParGen.xml").arg(name), Serialize_Par_Gen(v));
    };
    plant(QStringLiteral("expired"), "expired.crt", "expired.enc.key");
    plant(QStringLiteral("future"), "future.crt", "future.enc.key");
    // long's certificate paired with soon's key.
    plant(QStringLiteral("mismatch"), "long.crt", "soon.enc.key");
    Par_Gen_Values not_a_ca = Parse_Par_Gen(folder.Read(QStringLiteral("fleet/long/ParGen.xml"))).Values;
    // A device certificate stands in the CA field, which the inventory reports as not a CA
    // certificate.
    not_a_ca.TLS_Server_Auth_Certificate = QString::fromUtf8(Certs->Pem(QStringLiteral("long.crt")));
    folder.Write(QStringLiteral("fleet/not-a-ca/ParGen.xml"), Serialize_Par_Gen(not_a_ca));

    // check holds an expired certificate against the configuration (an error, with the date).
    const test::Run_Result expired_check =
        test::Run_Cli({QStringLiteral("check"), QDir(fleet).filePath(QStringLiteral("expired"))});
    // An expired client certificate is an error for check, so the exit code is 1.
    EXPECT_EQ(expired_check.exit_code, 1);
    EXPECT_TRUE(expired_check.err.contains("TLS_Client_Auth_Certificate: error: ")) << expired_check.err.toStdString();
    EXPECT_TRUE(expired_check.err.contains("expired on ")) << expired_check.err.toStdString();
    Expect_No_Secret(expired_check.err, "check");

    // The plain-text inventory exits with 1 because it has verdicts and an expired certificate.
    const test::Run_Result text = test::Run_Cli({QStringLiteral("certificates"), fleet});
    EXPECT_EQ(text.exit_code, 1) << text.err.toStdString();
    // Seven configurations (long, soon, stranger, expired, future, mismatch, not-a-ca), each with
    // a CA and a client certificate, give 14 lines.
    const QList<QByteArray> lines = text.out.trimmed().split('\n');
    // Seven configurations with a CA and a client certificate each.
    ASSERT_EQ(lines.size(), 14) << text.out.toStdString();
    QList<qint64> days;
    for (const QByteArray& line : lines)
        days.append(line.trimmed().split(' ').front().toLongLong());
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end())) << text.out.toStdString();
    // Finds a line by its two fields, which are separated by two spaces. ADD_FAILURE does not stop
    // the test and an empty line is returned, so later checks also fail instead of crashing.
    const auto line_of = [&](const char* configuration, const char* role) -> QByteArray {
        for (const QByteArray& line : lines) {
            if (line.contains(QByteArray("  ") + configuration + "  " + role + "  "))
                return line;
        }
        ADD_FAILURE() << configuration << " " << role << " not listed";
        return {};
    };
    // Each days range admits two adjacent counts. The CA's range of 3649 to 3650 is far above
    // every client's, so the CA lines sort last.
    const struct {
        const char* configuration;
        const char* role;
        const char* contains; // nullptr: no verdict
        int days_low, days_high;
    } cases[] = {
        {"expired", "client", "expired on", -3, -2},
        {"soon", "client", nullptr, 9, 10},
        {"long", "client", nullptr, 399, 400},
        {"future", "client", "not valid yet (valid from", 399, 400},
        {"stranger", "client", "not signed by the configured CA", 299, 300},
        {"mismatch", "client", "the key does not belong to the client certificate", 399, 400},
        {"not-a-ca", "CA", "not a CA certificate", 399, 400},
        {"long", "CA", nullptr, 3649, 3650},
    };
    for (const auto& c : cases) {
        const QByteArray line = line_of(c.configuration, c.role);
        SCOPED_TRACE(line.toStdString());
        // The day count is the line's first field, as in the sort check above.
        const qint64 d = line.trimmed().split(' ').front().toLongLong();
        EXPECT_GE(d, c.days_low);
        EXPECT_LE(d, c.days_high);
        if (c.contains)
            EXPECT_TRUE(line.contains(c.contains));
        else
            EXPECT_EQ(line.mid(line.indexOf("SHA-256 ") + 8).size(), 32 * 3 - 1); // the fingerprint ends it
    }
    EXPECT_TRUE(line_of("stranger", "client").contains("issuer CN=Other CA"));
    EXPECT_TRUE(line_of("soon", "client").contains("subject CN=device-soon"));

    // JSON: the same records, with the fingerprint the openssl command gives.
    const test::Run_Result json = test::Run_Cli({QStringLiteral("certificates"), fleet, QStringLiteral("--json")});
    EXPECT_EQ(json.exit_code, 1);
    const QJsonArray records =
        QJsonDocument::fromJson(json.out).object().value(QStringLiteral("certificates")).toArray();
    ASSERT_EQ(records.size(), 14);
    // The first record must be the expired one, since it has the fewest days left.
    EXPECT_EQ(records.first().toObject().value(QStringLiteral("configuration")).toString(), QStringLiteral("expired"));
    const QString long_crt = QString::fromLatin1(Certs->Pem(QStringLiteral("long.crt")));
    for (const QJsonValue& value : records) {
        const QJsonObject record = value.toObject();
        if (record.value(QStringLiteral("configuration")) == QStringLiteral("long") &&
            record.value(QStringLiteral("role")) == QStringLiteral("client")) {
            // value(0) takes the first fingerprint of the PEM; if none were found it yields an
            // empty string and the comparison fails.
            EXPECT_EQ(record.value(QStringLiteral("sha256")).toString(), Certificate_Fingerprints(long_crt).value(0));
            // A healthy certificate has an empty verdict list.
            EXPECT_TRUE(record.value(QStringLiteral("verdicts")).toArray().isEmpty());
        }
    }

    // CSV: a header and one row per certificate, written through the storage layer.
    const QString csv = folder.File(QStringLiteral("inventory.csv"));
    const test::Run_Result csv_run =
        test::Run_Cli({QStringLiteral("certificates"), fleet, QStringLiteral("--csv"), csv});
    EXPECT_EQ(csv_run.exit_code, 1);
    const QByteArray csv_bytes = folder.Read(QStringLiteral("inventory.csv"));
    // The header names every column, and rows end in "\r\n".
    EXPECT_TRUE(csv_bytes.startsWith("configuration,role,element,subject,issuer,sha256,not_before,not_after,days_left,"
                                     "verdicts\r\n"));
    // One header plus 14 rows gives 15 line ends.
    EXPECT_EQ(csv_bytes.count("\r\n"), 15);

    // Text, JSON and CSV, with both streams of each run, are all checked for planted secrets.
    for (const QByteArray& output : {text.out, text.err, json.out, json.err, csv_run.out, csv_run.err, csv_bytes})
        Expect_No_Secret(output, "the inventory");

    // The exit code follows the warning period: the long-lived device alone passes 30 days, not
    // 500; and the one expiring in 10 days fails 30 but passes 5.
    const struct {
        const char* configuration;
        const char* warn_days;
        int exit_code;
    } exits[] = {{"long", "30", 0}, {"long", "500", 1}, {"soon", "30", 1}, {"soon", "5", 0}, {"expired", "0", 1}};
    for (const auto& e : exits) {
        SCOPED_TRACE(std::string(e.configuration) + " " + e.warn_days);
        EXPECT_EQ(
            test::Run_Cli({QStringLiteral("certificates"), QDir(fleet).filePath(QString::fromLatin1(e.configuration)),
                           QStringLiteral("--warn-days"), QString::fromLatin1(e.warn_days)})
                .exit_code,
            e.exit_code);
    }
    // A period that is not a number gives exit code 2, apart from the 1 that findings give.
    EXPECT_EQ(test::Run_Cli({QStringLiteral("certificates"), fleet, QStringLiteral("--warn-days"), QStringLiteral("x")})
                  .exit_code,
              2);
}

// Where updates are decided: the dry run's table, the report, the pre-flight; each shows the
// expiry of a device whose certificate ends in 10 days, and none for one with 400 days.
TEST_F(FleetCertificates, The_Dry_Run_The_Report_And_The_Preflight_Show_An_Expiry_Within_The_Period)
{
    test::Temp_Folder folder;
    const QStringList devices{QStringLiteral("long"), QStringLiteral("soon")};
    Write_Device_Files(folder, devices);
    QByteArray sheet = "name,cert,key,key_password,password\n";
    // Here every line carries the MQTT password, so the update outputs are also checked against
    // it.
    for (const QString& device : devices)
        sheet += QStringLiteral("%1,certs/%1.crt,certs/%1.key,certs/%1.pass,%2\n")
                     .arg(device, QString::fromLatin1(Mqtt_Password))
                     .toUtf8();
    const QString fleet = Make_Fleet(folder, Template_Par_Gen(), sheet);
    // Taken once, so the expected date and day count come from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto soon_end = [&] {
        // The end date is read from the first certificate in soon's PEM.
        return Read_Certificate_Records(Certs->Pem(QStringLiteral("soon.crt")), now).front().not_after;
    }();
    const QString soon_day = soon_end.toString(QStringLiteral("yyyy-MM-dd"));
    // Computed with the same Days_Left the program uses, so the expected count follows its
    // counting rule.
    const QString soon_days = QString::number(Days_Left(now, soon_end));

    // A dry run sends nothing; it only prints the table with an Earliest expiry column.
    const test::Run_Result dry = test::Run_Cli({QStringLiteral("fleet-update"), fleet, QStringLiteral("--dry-run")});
    EXPECT_EQ(dry.exit_code, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("Earliest expiry")) << dry.out.toStdString();
    const QList<QByteArray> rows = dry.out.split('\n');
    // Finds a device's row by its name followed by a space; a missing row gives empty bytes, so
    // the checks on it fail.
    const auto row = [&](const char* name) {
        for (const QByteArray& r : rows) {
            if (r.startsWith(QByteArray(name) + ' '))
                return r;
        }
        return QByteArray();
    };
    // soon's row shows the date, the days left and the word "soon", as in "2030-01-10 (9 days
    // left, soon)".
    EXPECT_TRUE(row("soon").contains(QStringLiteral("%1 (%2 days left, soon)").arg(soon_day, soon_days).toUtf8()))
        << dry.out.toStdString();
    EXPECT_TRUE(row("long").contains(" days left)")) << dry.out.toStdString();
    // long's row shows its days left but is not marked soon.
    EXPECT_FALSE(row("long").contains("soon")) << dry.out.toStdString();

    const QString html = folder.File(QStringLiteral("soon.html"));
    const test::Run_Result report = test::Run_Cli(
        {QStringLiteral("report"), QDir(fleet).filePath(QStringLiteral("soon")), QStringLiteral("--html"), html});
    ASSERT_EQ(report.exit_code, 0) << report.err.toStdString();
    const QByteArray report_html = folder.Read(QStringLiteral("soon.html"));
    // The report shows the full ISO date and time with the days left.
    EXPECT_TRUE(report_html.contains(
        QStringLiteral("Valid until: %1 (%2 days left)").arg(soon_end.toString(Qt::ISODate), soon_days).toUtf8()))
        << report_html.toStdString();
    EXPECT_TRUE(report_html.contains(" days left)")); // the CA's too

    // check: a warning with the date for the certificate that expires within 30 days.
    const test::Run_Result check =
        test::Run_Cli({QStringLiteral("check"), QDir(fleet).filePath(QStringLiteral("soon"))});
    // An expiry within 30 days is only a warning, so check still exits with 0.
    EXPECT_EQ(check.exit_code, 0) << check.err.toStdString();
    EXPECT_TRUE(check.err.contains(QStringLiteral("TLS_Client_Auth_Certificate: warning: ").toUtf8()))
        << check.err.toStdString();
    EXPECT_TRUE(check.err.contains(QStringLiteral("expires within 30 days (%1)").arg(soon_day).toUtf8()))
        << check.err.toStdString();
    const test::Run_Result strict = test::Run_Cli(
        {QStringLiteral("check"), QDir(fleet).filePath(QStringLiteral("soon")), QStringLiteral("--strict")});
    // --strict makes the same warning fail with exit code 1.
    EXPECT_EQ(strict.exit_code, 1);
    const test::Run_Result quiet = test::Run_Cli(
        {QStringLiteral("check"), QDir(fleet).filePath(QStringLiteral("long")), QStringLiteral("--strict")});
    // long has no warning, so --strict still passes.
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err.toStdString();

    for (const QByteArray& output : {dry.out, dry.err, report.out, report.err, report_html, check.out, check.err})
        Expect_No_Secret(output, "where updates are decided");

    // The pre-flight runs in-process against each device folder.
    const String_Table strings;
    for (const char* device : {"soon", "long"}) {
        SCOPED_TRACE(device);
        Preflight_Input input;
        input.option = Update_Option::Configuration;
        // A loopback target address.
        input.target_ip = QStringLiteral("127.0.0.1");
        input.source_dir = QDir(fleet).filePath(QString::fromLatin1(device));
        const Preflight_Report preflight = Run_Preflight(input, strings);
        QStringList expiring;
        for (const Preflight_Line& line : preflight.lines) {
            // Only lines about an expiring certificate are collected.
            if (line.text.startsWith(QStringLiteral("The certificate ")))
                expiring.append(line.text);
        }
        if (QByteArrayView(device) == "soon") {
            // soon's CA has about 3650 days left, so only its client certificate is named.
            ASSERT_EQ(expiring.size(), 1);
            EXPECT_EQ(expiring[0],
                      QStringLiteral("The certificate CN=device-soon expires on %1 (%2 days left): renew it "
                                     "before the device stops connecting.")
                          .arg(soon_day, soon_days));
        } else {
            EXPECT_TRUE(expiring.isEmpty()) << expiring.join(u'\n').toStdString();
        }
    }
}

// Every file below a folder with its bytes, by path.
QMap<QString, QByteArray> Tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Recursive and including hidden entries, so leftover .pair- folders inside a tree would also
    // show up. Only files are listed, so an empty folder is invisible.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are paths relative to folder; a file that cannot be opened is recorded as "?" so it
        // still appears in comparisons.
        files.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return files;
}

#ifndef _WIN32
// A folder brought up to date in place: the entries named are replaced (or removed), every other
// one kept; and what a kill leaves at either side of the exchange is cleared by the next reader,
// the folder whole, old or new.
TEST(FolderUpdate, Replaces_The_Named_Entries_And_A_Killed_Update_Leaves_A_Whole_Folder)
{
    test::Temp_Folder root;
    // Resets dev to a fixed layout: named entries, a history folder and a file of the device's
    // own.
    const auto old_device = [&] {
        QDir(root.File(QStringLiteral("dev"))).removeRecursively();
        root.Write(QStringLiteral("dev/ParGen.xml"), "old");
        root.Write(QStringLiteral("dev/MQTT_Set_Topic.xml"), "old topics");
        root.Write(QStringLiteral("dev/bin/bank2.bin"), "old image");
        root.Write(QStringLiteral("dev/history/e1/ParGen.xml"), "sent");
        root.Write(QStringLiteral("dev/notes.txt"), "mine");
    };
    old_device();
    // The stage holds no MQTT_Set_Topic.xml, so that named entry has to disappear.
    root.Write(QStringLiteral(".stage/dev/ParGen.xml"), "new");
    root.Write(QStringLiteral(".stage/dev/bin/bank2.bin"), "new image");
    const QString dev = root.File(QStringLiteral("dev"));
    // Replaces only the three named entries; history and notes.txt are not named and must survive.
    const Pair_Write_Error error = Replace_Folder_Entries(
        dev, root.File(QStringLiteral(".stage/dev")),
        {QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml"), QStringLiteral("bin")}, false);
    ASSERT_FALSE(error) << error.detail.toStdString();
    const QMap<QString, QByteArray> updated = Tree(dev);
    // ParGen.xml and bin come from the stage, MQTT_Set_Topic.xml is removed because it is named
    // but not staged, and the unnamed entries stay as they were.
    EXPECT_EQ(updated, (QMap<QString, QByteArray>{{QStringLiteral("ParGen.xml"), "new"},
                                                  {QStringLiteral("bin/bank2.bin"), "new image"},
                                                  {QStringLiteral("history/e1/ParGen.xml"), "sent"},
                                                  {QStringLiteral("notes.txt"), "mine"}}));
    // The stage folder is used up by the update.
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral(".stage/dev"))));

    // Killed before the exchange: the staged leftover goes whole, nothing of it enters the folder.
    old_device();
    // The .pair-staged marker in the sibling leftover means the exchange never happened, so the
    // leftover is thrown away whole.
    root.Write(QStringLiteral(".dev.pair-0badf00d/.pair-staged"), "");
    root.Write(QStringLiteral(".dev.pair-0badf00d/ParGen.xml"), "new");
    root.Write(QStringLiteral(".dev.pair-0badf00d/spare/x"), "new folder");
    // The expected result of Complete_File_Pair is empty.
    EXPECT_TRUE(Complete_File_Pair(dev).isEmpty());
    EXPECT_EQ(Tree(dev).value(QStringLiteral("ParGen.xml")), "old");
    // The leftover's spare folder must not enter dev.
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral("dev/spare"))));
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral(".dev.pair-0badf00d"))));

    // Killed after it, before the kept folders moved over: they return from the old folder.
    QDir(root.File(QStringLiteral("dev"))).removeRecursively();
    root.Write(QStringLiteral("dev/ParGen.xml"), "new");
    root.Write(QStringLiteral("dev/bin/bank2.bin"), "new image");
    // The old ParGen.xml and bin in the leftover are discarded; only history, which dev lacks, is
    // moved back.
    root.Write(QStringLiteral(".dev.pair-0badf00d/ParGen.xml"), "old");
    root.Write(QStringLiteral(".dev.pair-0badf00d/bin/bank2.bin"), "old image");
    root.Write(QStringLiteral(".dev.pair-0badf00d/history/e1/ParGen.xml"), "sent");
    EXPECT_TRUE(Complete_File_Pair(dev).isEmpty());
    EXPECT_EQ(Tree(dev), (QMap<QString, QByteArray>{{QStringLiteral("ParGen.xml"), "new"},
                                                    {QStringLiteral("bin/bank2.bin"), "new image"},
                                                    {QStringLiteral("history/e1/ParGen.xml"), "sent"}}));
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral(".dev.pair-0badf00d"))));
}
#endif

// A fleet of three updated through the stand-in updater; one device's certificate files are
// replaced and variants runs again into the same folder: exactly that device's documents and
// images change (its history and own files kept), the others are not written, a configuration no
// longer in the sheet is left alone and named, and fleet-update --only-changed sends exactly the
// rotated device.
TEST_F(FleetCertificates, Rotation_Updates_Exactly_The_Rotated_Device_And_Only_It_Is_Sent)
{
    // The CLI and Ethernet_Update are copied into one temporary folder and run from there.
    test::Temp_Folder program, folder, records;
    for (const char* name : {"kt40518-cli-broker", "Ethernet_Update"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KT_BIN_DIR "/") + QString::fromLatin1(name),
                                program.File(QString::fromLatin1(name))));
    // The folder named by KT40518_UPDATER_RECORD, where each start leaves a .start file that
    // sent() reads.
    QDir().mkpath(records.Path());
    Par_Gen_Values v = test::Sound_Par_Gen();
    // The last octet comes from the sheet; for example i=1 gives octet 51 and address 127.0.0.51.
    v.Ethernet_IP = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("${octet}")};
    v.TLS_Enable = true;
    v.TLS_En_Client_Auth = true;
    v.TLS_Client_Auth_Certificate = QStringLiteral("${file:cert}");
    v.TLS_Client_Auth_Key = QStringLiteral("${file:key}");
    v.TLS_Client_Auth_Key_Password = QStringLiteral("${file:key_password}");
    test::Write_Configuration(folder.File(QStringLiteral("template")), v);
    // A sheet with "\r\n" line ends.
    QByteArray sheet = "name,address,octet,cert,key,key_password\r\n";
    for (int i = 1; i <= 3; ++i) {
        const QString device = QStringLiteral("dev-%1").arg(i);
        // All three devices start with long's certificate, key and password.
        folder.Write(QStringLiteral("certs/%1.crt").arg(device), Certs->Pem(QStringLiteral("long.crt")));
        folder.Write(QStringLiteral("certs/%1.key").arg(device), Certs->Pem(QStringLiteral("long.enc.key")));
        folder.Write(QStringLiteral("certs/%1.pass").arg(device), Certs->Key_Password.toUtf8() + "\n");
        sheet += QStringLiteral("%1,127.0.0.%2,%2,certs/%1.crt,certs/%1.key,certs/%1.pass\r\n")
                     .arg(device)
                     .arg(50 + i)
                     .toUtf8();
    }
    folder.Write(QStringLiteral("sheet.csv"), sheet);
    const QString fleet = folder.File(QStringLiteral("fleet"));
    // Merges both channels so that one output is checked for secrets. A run may take up to 180 s;
    // if it times out, the failure is recorded and the exit code is still read.
    const auto run = [&](const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KT40518_UPDATER_RECORD"), records.Path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program.File(QStringLiteral("kt40518-cli-broker")), args);
        EXPECT_TRUE(process.waitForFinished(180000));
        const QByteArray output = process.readAll();
        Expect_No_Secret(output, args.front().toUtf8().constData());
        return std::pair{process.exitCode(), output};
    };
    const QStringList variants{QStringLiteral("variants"), folder.File(QStringLiteral("template")),
                               folder.File(QStringLiteral("sheet.csv")), QStringLiteral("--out"), fleet};
    // --only-changed limits sending to configurations changed since their last send; --yes and
    // --answer-within 5 keep the run unattended.
    const QStringList update{QStringLiteral("fleet-update"),
                             fleet,
                             QStringLiteral("--sheet"),
                             folder.File(QStringLiteral("sheet.csv")),
                             QStringLiteral("--yes"),
                             QStringLiteral("--answer-within"),
                             QStringLiteral("5"),
                             QStringLiteral("--only-changed")};
    // The first field of each .start file is the address sent to; the list is sorted so it can be
    // compared in a fixed order.
    const auto sent = [&] {
        QStringList addresses;
        for (const QString& name : QDir(records.Path()).entryList({QStringLiteral("*.start")}, QDir::Files))
            addresses.append(QString::fromUtf8(records.Read(name).trimmed().split(' ').value(0)));
        addresses.sort();
        return addresses;
    };

    auto [code, output] = run(variants);
    ASSERT_EQ(code, 0) << output.toStdString();
    // The first update has nothing sent before, so all three devices are sent.
    std::tie(code, output) = run(update);
    ASSERT_EQ(code, 0) << output.toStdString();
    ASSERT_EQ(sent(),
              (QStringList{QStringLiteral("127.0.0.51"), QStringLiteral("127.0.0.52"), QStringLiteral("127.0.0.53")}));
    // A file of the device's own, which the next variants run must keep.
    folder.Write(QStringLiteral("fleet/dev-2/notes.txt"), "the device's own file");
    // A configuration no longer in the sheet.
    test::Write_Configuration(folder.File(QStringLiteral("fleet/retired")), test::Sound_Par_Gen());
    // The snapshot of the fleet before rotation.
    const QMap<QString, QByteArray> before = Tree(fleet);

    // dev-2's certificate, key and password are rotated.
    folder.Write(QStringLiteral("certs/dev-2.crt"), Certs->Pem(QStringLiteral("soon.crt")));
    folder.Write(QStringLiteral("certs/dev-2.key"), Certs->Pem(QStringLiteral("soon.enc.key")));
    std::tie(code, output) = run(variants);
    ASSERT_EQ(code, 0) << output.toStdString();
    // variants names the configuration that is missing from the sheet and does not touch it.
    EXPECT_TRUE(output.contains("not in the sheet, left as they are: retired")) << output.toStdString();
    EXPECT_TRUE(output.contains("3 written, 0 failed")) << output.toStdString();
    // Two spaces separate each name from its result.
    for (const char* result : {"dev-1  unchanged", "dev-2  updated", "dev-3  unchanged"})
        EXPECT_TRUE(output.contains(result)) << result << "\n" << output.toStdString();
    const QMap<QString, QByteArray> after = Tree(fleet);
    // Collects files that are new or changed, and files that are gone, marked " (gone)".
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            changed.append(it.key());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changed.append(it.key() + QStringLiteral(" (gone)"));
    }
    changed.sort();
    // fleet-report.csv and the progress of the fleet run are not the devices'.
    changed.removeIf([](const QString& path) { return !path.startsWith(QStringLiteral("dev-")); });
    // The TLS material lies in the second image; the first is rewritten byte for byte as it was.
    EXPECT_EQ(changed, (QStringList{QStringLiteral("dev-2/ParGen.xml"), QStringLiteral("dev-2/bin/bank2.bin")}));
    EXPECT_EQ(Element_Text(after.value(QStringLiteral("dev-2/ParGen.xml")), "TLS_Client_Auth_Certificate").toUtf8(),
              Certs->Pem(QStringLiteral("soon.crt")));
    EXPECT_EQ(after.value(QStringLiteral("dev-2/notes.txt")), "the device's own file");
    // No .pair- leftover may remain in the fleet folder.
    EXPECT_TRUE(
        QDir(fleet).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(u".pair-").isEmpty());

    // Empties the records so that sent() reports only the coming update.
    QDir(records.Path()).removeRecursively();
    QDir().mkpath(records.Path());
    std::tie(code, output) = run(update);
    EXPECT_EQ(code, 0) << output.toStdString();
    EXPECT_EQ(sent(), QStringList{QStringLiteral("127.0.0.52")}) << output.toStdString();
    const QMap<QString, QByteArray> sent_after = Tree(fleet);
    // For dev-1 and dev-3, every file keeps its bytes and the number of files stays the same, so
    // the update wrote nothing under them.
    for (const char* device : {"dev-1/", "dev-3/"}) {
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (it.key().startsWith(QLatin1String(device))) {
                EXPECT_EQ(sent_after.value(it.key()), it.value()) << it.key().toStdString();
            }
        }
        EXPECT_EQ(std::count_if(sent_after.keyBegin(), sent_after.keyEnd(),
                                [&](const QString& path) { return path.startsWith(QLatin1String(device)); }),
                  std::count_if(after.keyBegin(), after.keyEnd(),
                                [&](const QString& path) { return path.startsWith(QLatin1String(device)); }));
    }
}

} // namespace
} // namespace kt
