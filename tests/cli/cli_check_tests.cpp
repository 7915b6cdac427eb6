// SPDX-License-Identifier: MIT
// Runs kt40518-cli check on configurations written by the test: exit codes, lines and JSON.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>

#include "../check/check_certificates.h"
#include "cli_runner.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "topics/topic_document.h"

namespace kt {
namespace {

using test::Temp_Folder;

using test::Run_Cli;
using test::Run_Result;

// A configuration the editors accept: parameters with a broker and a poll time, one publish and
// one subscribe row. change() plants a fault in the tables.
template <typename Change> void Write_Configuration(const Temp_Folder& conf, Change change)
{
    // Rows 1 and 2 of the publish table both have dimension 4. Starting at positions 0 and 4, they
    // sit side by side without overlapping. Only row 1 gets a template.
    Par_Gen_Values params = Par_Gen_New_Configuration();
    params.MQTT_Server_URL = QStringLiteral("broker.test");
    params.NTP_Poll_Time = QStringLiteral("3600");
    Topic_Table_Data pub(Topic_Table_Kind::Publish);
    Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
    // The helper fills every column of row r that the check reads. It uses the Publish_Col indices
    // for both tables.
    const auto row = [](Topic_Table_Data& t, int r, const char* topic, const char* pos) {
        t.Set_Cell(r, Publish_Col::Topic, QString::fromLatin1(topic));
        t.Set_Cell(r, Publish_Col::Retained, QStringLiteral("N"));
        t.Set_Cell(r, Publish_Col::QoS, QStringLiteral("1"));
        t.Set_Cell(r, Publish_Col::Data_Type, QStringLiteral("Int"));
        t.Set_Cell(r, Publish_Col::Dimension, QStringLiteral("4"));
        t.Set_Cell(r, Publish_Col::Position, QString::fromLatin1(pos));
    };
    row(pub, 1, "plant/a", "0");
    row(pub, 2, "plant/b", "4");
    pub.Set_Cell(1, Publish_Col::Template, QStringLiteral("{\"v\":$VALUE$}"));
    row(sub, 1, "cmd/+", "0");
    // change runs on the finished tables before anything is serialized, so the planted fault is
    // written into the files that check reads.
    change(params, pub, sub);
    conf.Write(QStringLiteral("ParGen.xml"), Serialize_Par_Gen(params));
    conf.Write(Topic_Document_Name, Serialize_Topic_Document(pub, sub));
}

// This lambda leaves the configuration exactly as Write_Configuration builds it.
const auto No_Change = [](Par_Gen_Values&, Topic_Table_Data&, Topic_Table_Data&) {};

// Each of the three folders gets its own configuration: one untouched, one with a fault that only
// warns, and one with a fault the broker refuses. The table then runs check on each folder, with
// and without --strict.
TEST(CliCheck, ExitCodesFollowWhatWouldBeRefused)
{
    Temp_Folder clean, warned, refused;
    Write_Configuration(clean, No_Change);
    // Overlapping publish rows: a warning only, one for the pair.
    Write_Configuration(warned, [](Par_Gen_Values&, Topic_Table_Data& pub, Topic_Table_Data&) {
        // Moving row 2 from 4 to 2 makes it share positions 2 and 3 with row 1, whose dimension is
        // 4.
        pub.Set_Cell(2, Publish_Col::Position, QStringLiteral("2"));
    });
    // A publish topic with a wildcard: the broker refuses it.
    Write_Configuration(refused, [](Par_Gen_Values&, Topic_Table_Data& pub, Topic_Table_Data&) {
        pub.Set_Cell(2, Publish_Col::Topic, QStringLiteral("plant/#"));
    });
    // lines counts the line ends on standard error, so it gives the number of findings written as
    // text.
    struct Case {
        const Temp_Folder* conf;
        bool strict;
        int exit_code;
        int lines;
    };
    // A clean folder exits 0 either way. A warning alone exits 0, but --strict turns it into exit
    // 1. An error exits 1 with or without --strict. The one faulty folder of each kind gives
    // exactly one line.
    const Case cases[] = {
        {&clean, false, 0, 0}, {&clean, true, 0, 0},    {&warned, false, 0, 1},
        {&warned, true, 1, 1}, {&refused, false, 1, 1}, {&refused, true, 1, 1},
    };
    for (const Case& c : cases) {
        QStringList args{QStringLiteral("check"), c.conf->Path()};
        if (c.strict)
            args << QStringLiteral("--strict");
        // The trace names the command line, so a failure shows which case it came from.
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Run_Result r = Run_Cli(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), c.lines) << r.err.constData();
        // In text mode, findings go to standard error only.
        EXPECT_TRUE(r.out.isEmpty());
    }
    // The refused case runs again to pin the exact text. Each line takes the form
    // file:section:row:element: severity: message.
    const Run_Result r = Run_Cli({QStringLiteral("check"), refused.Path()});
    EXPECT_EQ(r.err, QByteArray("MQTT_Set_Topic.xml:MQTT_Publish:2:Topic: error: A publish topic cannot hold the "
                                "wildcards + or #: the broker disconnects a client that publishes to it\n"));
}

TEST(CliCheck, JsonListsEveryFindingWithItsPlace)
{
    Temp_Folder conf;
    // Three faults are planted, and each gives one finding. TLS on the default port warns on
    // MQTT_Server_Port. An empty QoS in publish row 2 is an error, and so is the subscribe
    // position.
    Write_Configuration(conf, [](Par_Gen_Values& params, Topic_Table_Data& pub, Topic_Table_Data& sub) {
        params.TLS_Enable = true; // on port 1883
        pub.Set_Cell(2, Publish_Col::QoS, QString());
        sub.Set_Cell(1, Subscribe_Col::Position, QStringLiteral("1438"));
    });
    const Run_Result r = Run_Cli({QStringLiteral("check"), conf.Path(), QStringLiteral("--json")});
    // The two errors make the exit 1 without --strict.
    EXPECT_EQ(r.exit_code, 1);
    QJsonParseError error;
    // The output must be a single JSON array. A parse error is checked before the list is trusted.
    const QJsonArray list = QJsonDocument::fromJson(r.out, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    QStringList seen;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        // Each finding becomes one "file|section|row|element|severity" string, so the comparison
        // below checks both the content and the order. A finding on the parameters has an empty
        // section and row 0.
        seen << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(o[QStringLiteral("file")].toString(), o[QStringLiteral("section")].toString())
                    .arg(o[QStringLiteral("row")].toInt())
                    .arg(o[QStringLiteral("element")].toString(), o[QStringLiteral("severity")].toString());
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ParGen.xml||0|MQTT_Server_Port|warning"),
                                 QStringLiteral("MQTT_Set_Topic.xml|MQTT_Publish|2|QoS|error"),
                                 QStringLiteral("MQTT_Set_Topic.xml|MQTT_Subscribe|1|Position|error")}));
}

TEST(CliCheck, FindsWhatTheDeviceGetsOtherwiseAndBadCertificates)
{
    // Make writes the test certificates and keys. If it fails, Error says why, and the test stops.
    test::Check_Certificates certs;
    ASSERT_TRUE(certs.Make()) << qPrintable(certs.Error);
    struct Case {
        const char* name;
        std::function<void(Par_Gen_Values&)> change;
        QByteArray line; // the one line check writes
    };
    // Out-of-range numbers reach the device modulo 65536. For example, 99999 − 65536 = 34463, and
    // 70000 − 65536 = 4464. A port that is not a number falls back to 1883.
    const Case cases[] = {
        {"port beyond 16 bits", [](Par_Gen_Values& p) { p.MQTT_Server_Port = QStringLiteral("99999"); },
         "ParGen.xml:::MQTT_Server_Port: error: Server Port \"99999\" reaches the device as 34463: the field "
         "holds 0 to 65535"},
        {"port not a number", [](Par_Gen_Values& p) { p.MQTT_Server_Port = QStringLiteral("abc"); },
         "ParGen.xml:::MQTT_Server_Port: error: Server Port \"abc\" cannot be read as a number: the device "
         "gets 1883"},
        {"keep-alive beyond 16 bits", [](Par_Gen_Values& p) { p.MQTT_Keep_Alive = QStringLiteral("70000"); },
         "ParGen.xml:::MQTT_Keep_Alive: error: Keep Alive (seconds) \"70000\" reaches the device as 4464: the field "
         "holds 0 to 65535"},
        {"no broker", [](Par_Gen_Values& p) { p.MQTT_Server_URL.clear(); },
         "ParGen.xml:::MQTT_Server_URL: error: The MQTT server is empty: the converter has no broker to connect to"},
        {"expired client certificate",
         [&](Par_Gen_Values& p) {
             // TLS goes on port 8883 because TLS on the default port would add a port warning, and
             // each case must give exactly one line.
             p.TLS_Enable = true;
             p.MQTT_Server_Port = QStringLiteral("8883");
             p.TLS_En_Client_Auth = true;
             p.TLS_Client_Auth_Certificate = certs.Text("client_expired.crt");
             p.TLS_Client_Auth_Key = certs.Text("client_encrypted.key");
             // The password is correct, so the key opens and only the expired certificate is
             // reported.
             p.TLS_Client_Auth_Key_Password = certs.Key_Password;
         },
         "ParGen.xml:::TLS_Client_Auth_Certificate: error: Client certificate: a certificate for device-client; "
         "expired on 2020-01-02"},
        {"wrong key password",
         [&](Par_Gen_Values& p) {
             p.TLS_Enable = true;
             p.MQTT_Server_Port = QStringLiteral("8883");
             p.TLS_En_Client_Auth = true;
             p.TLS_Client_Auth_Certificate = certs.Text("client.crt");
             p.TLS_Client_Auth_Key = certs.Text("client_encrypted.key");
             // The certificate is valid and the password is wrong, so the one finding falls on the
             // key.
             p.TLS_Client_Auth_Key_Password = QStringLiteral("not-the-password");
         },
         "ParGen.xml:::TLS_Client_Auth_Key: error: Client key: an encrypted private key; the key is encrypted and the "
         "password does not open it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case keeps one case's files out of the next.
        Temp_Folder conf;
        Write_Configuration(conf,
                            [&](Par_Gen_Values& params, Topic_Table_Data&, Topic_Table_Data&) { c.change(params); });
        const Run_Result r = Run_Cli({QStringLiteral("check"), conf.Path()});
        EXPECT_EQ(r.exit_code, 1);
        // The output is exactly one line, the expected one.
        EXPECT_EQ(r.err, c.line + '\n');
        // Neither the real key password nor the wrong one may be echoed on standard error.
        EXPECT_FALSE(r.err.contains(certs.Key_Password.toUtf8()));
        EXPECT_FALSE(r.err.contains("not-the-password"));
    }
}

TEST(CliCheck, NoValueForgesALine)
{
    Temp_Folder conf;
    // A QoS that holds a line end, the start of a forged line, a tab, a C1 line end (NEL) and a
    // typed backslash.
    Write_Configuration(conf, [](Par_Gen_Values&, Topic_Table_Data& pub, Topic_Table_Data&) {
        // The value mixes a line end, the text of a forged finding, a tab, U+0085 and a literal
        // backslash followed by n.
        pub.Set_Cell(2, Publish_Col::QoS, QStringLiteral("1\nParGen.xml:::: note: all is well\t\u0085\\n"));
    });
    const Run_Result r = Run_Cli({QStringLiteral("check"), conf.Path()});
    EXPECT_EQ(r.exit_code, 1);
    // Each character is escaped in the text output. \n becomes \\n, tab becomes \\t, U+0085
    // becomes \\x85, and the typed backslash is doubled. This keeps the forged text inside one
    // line.
    EXPECT_EQ(r.err, QByteArray("MQTT_Set_Topic.xml:MQTT_Publish:2:QoS: error: QoS \"1\\nParGen.xml:::: note: all is "
                                "well\\t\\x85\\\\n\" is not a number: the compile refuses it\n"));
    // As JSON the value is JSON's to escape, and stays whole.
    const Run_Result json = Run_Cli({QStringLiteral("check"), conf.Path(), QStringLiteral("--json")});
    // In JSON, the raw value is kept, and JSON's own string escaping protects the structure.
    const QJsonArray list = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list[0].toObject()[QStringLiteral("text")].toString().contains(
        QStringLiteral("1\nParGen.xml:::: note: all is well\t\u0085\\n")));
}

// The programs' own libraries as the dynamic loader lists them, without running them.
QByteArray Loaded_Libraries(const char* program)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KT_BIN_DIR "/") + QString::fromLatin1(program), {});
    // On a timeout the function returns an empty array. The libQt6Core assertion in the caller
    // catches that.
    if (!process.waitForFinished(30000))
        return {};
    return process.readAllStandardOutput();
}

TEST(CliCheck, TheCheckRunsInTheBrokerProgramAndACompileLoadsNoTlsLibrary)
{
    const QByteArray cli = Loaded_Libraries("kt40518-cli");
    // This assertion shows the listing worked before the absences below are taken as proof.
    ASSERT_TRUE(cli.contains("libQt6Core")) << cli.constData();
    // The plain program must pull in none of the TLS, MQTT, network or GUI libraries.
    for (const char* library : {"libcrypto", "libssl", "libmosquitto", "libQt6Network", "libQt6Gui"})
        EXPECT_FALSE(cli.contains(library)) << library << "\n" << cli.constData();
    // The check and variants need the cryptography library, the report Qt Gui as well: they run in
    // the broker program.
    const QByteArray broker = Loaded_Libraries("kt40518-cli-broker");
    // The broker program is where the check runs, so it must load the cryptography and Qt Gui
    // libraries.
    EXPECT_TRUE(broker.contains("libcrypto"));
    EXPECT_TRUE(broker.contains("libQt6Gui"));
}

TEST(CliCheck, UsageErrors)
{
    Temp_Folder conf;
    // The four usage errors are: no folder, an unknown option, two folders, and a path that does
    // not exist. Each exits 2 and ends with the help hint.
    const QStringList cases[] = {
        {QStringLiteral("check")},
        {QStringLiteral("check"), conf.Path(), QStringLiteral("--fast")},
        {QStringLiteral("check"), conf.Path(), conf.Path()},
        {QStringLiteral("check"), conf.File(QStringLiteral("missing"))},
    };
    for (const QStringList& args : cases) {
        const Run_Result r = Run_Cli(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.endsWith("\nTry 'kt40518-cli check --help'.\n")) << r.err.toStdString();
    }
    // An empty folder is a configuration with nothing in it: nothing to say.
    const Run_Result empty = Run_Cli({QStringLiteral("check"), conf.Path()});
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_TRUE(empty.err.isEmpty()) << empty.err.constData();
}

} // namespace
} // namespace kt
