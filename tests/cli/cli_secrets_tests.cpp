// SPDX-License-Identifier: MIT
// Passwords, private keys and key passwords planted in a configuration never appear in any output
// of the command-line tool, the History window or the update dialog's pre-flight lines, unless the
// user asks for them with --show-secrets.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "../update/update_config_files.h"
#include "../update/update_fakes.h"
#include "cli_runner.h"
#include "message_recorder.h"
#include "state/program_state.h"
#include "temp_folder.h"
#include "gui/update/update_dialog.h"
#include "gui/update/history_dialog.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {
namespace {

using test::Run_Cli;
using test::Run_Result;

// One set of secrets: passwords of its own and a fresh key and certificate made by openssl.
struct Planted {
    // Every value is made per tag, so A's secrets and B's can be told apart in the output.
    QString mqtt_password;
    QString wifi_password;
    QString key_password;
    QString key;         // PEM
    QString certificate; // PEM
    // The fingerprint is colon-separated hex, uppercased after parsing.
    QString fingerprint; // SHA-256 of the certificate, as openssl names it

    // What must never be seen: the passwords and every line of the key's body.
    QStringList Marks() const
    {
        // The PEM header and footer lines are skipped because every key shares them. The fixture
        // adds "PRIVATE KEY" as a separate mark. The certificate is not a mark, since the output
        // may show its fingerprint.
        QStringList marks{mqtt_password, wifi_password, key_password};
        for (const QString& line : key.split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(u"-----"))
                marks.append(line);
        }
        return marks;
    }
};

// The function uses EXPECT rather than ASSERT, because ASSERT cannot be used in a function that
// returns a value. A failure is recorded, and the caller gets whatever openssl wrote to standard
// output.
QByteArray Run_Openssl(const QStringList& args)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    EXPECT_TRUE(openssl.waitForFinished(30000)) << args.join(u' ').toStdString();
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return openssl.readAllStandardOutput();
}

// The openssl call makes a self-signed P-256 certificate, valid for 30 days with CN kt-<tag>. Its
// key is written unencrypted because of -nodes.
Planted Make_Planted(const QString& dir, const QString& tag)
{
    const QString key = dir + QStringLiteral("/%1.key").arg(tag);
    const QString certificate = dir + QStringLiteral("/%1.crt").arg(tag);
    Run_Openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-subj"),
                 QStringLiteral("/CN=kt-") + tag, QStringLiteral("-days"), QStringLiteral("30")});
    // "sha256 Fingerprint=AB:CD:..."
    const QByteArray fingerprint =
        Run_Openssl({QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"),
                     QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    QFile k(key);
    QFile c(certificate);
    // Both files are read back whole as Latin-1 text.
    EXPECT_TRUE(k.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
    // Each password ends in the tag, for example "Pl4nted-MQTT-pw-A". The fingerprint keeps only
    // the part after '=', trimmed and uppercased.
    return {QStringLiteral("Pl4nted-MQTT-pw-") + tag,
            QStringLiteral("Pl4nted-WiFi-pw-") + tag,
            QStringLiteral("Pl4nted-key-pw-") + tag,
            QString::fromLatin1(k.readAll()),
            QString::fromLatin1(c.readAll()),
            QString::fromLatin1(fingerprint.mid(fingerprint.indexOf('=') + 1).trimmed()).toUpper()};
}

Par_Gen_Values With_Secrets(const Planted& p)
{
    // The configuration uses port 8883, and turns on TLS with server and client authentication.
    // The same certificate serves both.
    Par_Gen_Values v = test::Sound_Par_Gen(QStringLiteral("8883"));
    v.MQTT_Username = QStringLiteral("gx-user");
    v.MQTT_Password = p.mqtt_password;
    v.WiFi_Type = WiFi_Type_Client;
    v.WiFi_SSID = QStringLiteral("plant-net");
    v.WiFi_PWD = p.wifi_password;
    v.TLS_Enable = true;
    v.TLS_En_Server_Auth = true;
    v.TLS_Server_Auth_Certificate = p.certificate;
    v.TLS_En_Client_Auth = true;
    v.TLS_Client_Auth_Certificate = p.certificate;
    v.TLS_Client_Auth_Key = p.key;
    v.TLS_Client_Auth_Key_Password = p.key_password;
    return v;
}

// A program folder with the firmware and the configuration PROJECTS/Plant, updated twice: first
// with the secrets of A, then with those of B, which the configuration holds now.
struct Secret_Fixture {
    // The constructor archives two updates: one with A's secrets 90 seconds ago, then one with B's
    // 30 seconds ago. First is therefore the older entry, and the configuration is left holding B.
    Secret_Fixture()
    {
        Exe.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        A = Make_Planted(Exe.Path(), QStringLiteral("A"));
        B = Make_Planted(Exe.Path(), QStringLiteral("B"));
        // Set_Exe_Dir must run first, because Projects_Dir and Master_Dir are read from the state
        // after it.
        State.Set_Exe_Dir(Exe.Path());
        State.Conf_Name = QStringLiteral("Plant");
        State.Conf_Dir = State.Projects_Dir + QStringLiteral("/Plant");
        const Update_Job job{QStringLiteral("192.168.0.10"), Update_Option::Configuration, true, State.Master_Dir,
                             State.Conf_Dir};
        test::Write_Configuration(State.Conf_Dir, With_Secrets(A));
        First = Archive_Update(State.Conf_Dir, job, Build_Update_Job(job), QDateTime::currentDateTimeUtc().addSecs(-90))
                    .entry;
        test::Write_Configuration(State.Conf_Dir, With_Secrets(B));
        Second =
            Archive_Update(State.Conf_Dir, job, Build_Update_Job(job), QDateTime::currentDateTimeUtc().addSecs(-30))
                .entry;
        // An empty folder would mean the archive failed, and every comparison below would then
        // fail with it.
        EXPECT_FALSE(First.folder.isEmpty());
        EXPECT_FALSE(Second.folder.isEmpty());
    }
    QString Conf(const QString& name = {}) const
    {
        // With no name, this returns the configuration folder. With a name, it returns that path
        // inside the folder.
        return name.isEmpty() ? State.Conf_Dir : State.Conf_Dir + u'/' + name;
    }
    // Both sets are marks, because history holds A's secrets while the configuration holds B's.
    // "PRIVATE KEY" catches any PEM key header.
    QStringList Marks() const { return A.Marks() + B.Marks() + QStringList{QStringLiteral("PRIVATE KEY")}; }

    test::Temp_Folder Exe;
    Program_State State;
    Planted A, B;
    History_Entry First, Second;
};

// The planted values found in a text.
QStringList Leaks(const QString& text, const QStringList& marks)
{
    QStringList found;
    for (const QString& mark : marks) {
        if (text.contains(mark))
            found.append(mark);
    }
    return found;
}

TEST(Secrets, NeverInTheOutputsOfTheCommandLine)
{
    Secret_Fixture f;
    // Refused compiles: a topic row with a QoS that is no number, and a parameter document cut in
    // the middle of the password.
    test::Write_Configuration(f.Exe.File(QStringLiteral("R")), With_Secrets(f.A));
    QByteArray topics = f.Exe.Read(QStringLiteral("R/MQTT_Set_Topic.xml"));
    topics.replace("QoS=\"0\"", "QoS=\"x\"");
    f.Exe.Write(QStringLiteral("R/MQTT_Set_Topic.xml"), topics);
    test::Write_Configuration(f.Exe.File(QStringLiteral("T")), With_Secrets(f.A));
    QByteArray par_gen = f.Exe.Read(QStringLiteral("T/ParGen.xml"));
    // The document is cut five bytes into the password. "Pl4nted-MQTT-pw-A" keeps only "Pl4nt",
    // which is not a mark by itself.
    par_gen.truncate(par_gen.indexOf(f.A.mqtt_password.toUtf8()) + 5);
    f.Exe.Write(QStringLiteral("T/ParGen.xml"), par_gen);

    const QString first = f.First.folder;
    const QString second = f.Second.folder;
    const QString json = QStringLiteral("--json");
    struct Run {
        const char* what;
        QStringList args;
        int exit_code;
    };
    // An exit code of -1 means the case does not test the exit code. Diffing the parameter blocks
    // exits 0 because bank1 is the same for A and B.
    const Run runs[] = {
        {"compile", {QStringLiteral("compile"), f.Conf()}, 0},
        {"compile refused by a row", {QStringLiteral("compile"), f.Exe.File(QStringLiteral("R"))}, 1},
        {"compile of a cut document", {QStringLiteral("compile"), f.Exe.File(QStringLiteral("T"))}, 1},
        {"dump bank1", {QStringLiteral("dump"), f.Conf(QStringLiteral("bin/bank1.bin"))}, 0},
        {"dump bank1 json", {QStringLiteral("dump"), json, f.Conf(QStringLiteral("bin/bank1.bin"))}, 0},
        {"dump bank2", {QStringLiteral("dump"), f.Conf(QStringLiteral("bin/bank2.bin"))}, 0},
        {"dump bank2 json", {QStringLiteral("dump"), json, f.Conf(QStringLiteral("bin/bank2.bin"))}, 0},
        {"dump an entry's bank2", {QStringLiteral("dump"), f.First.Bank2_Path()}, 0},
        {"diff images", {QStringLiteral("diff"), f.First.Bank2_Path(), f.Second.Bank2_Path()}, 1},
        {"diff images json", {QStringLiteral("diff"), json, f.First.Bank2_Path(), f.Second.Bank2_Path()}, 1},
        {"diff parameter blocks", {QStringLiteral("diff"), f.First.Bank1_Path(), f.Second.Bank1_Path()}, 0},
        {"diff history entries", {QStringLiteral("diff"), first, second}, 1},
        {"diff history entries json", {QStringLiteral("diff"), json, first, second}, 1},
        {"diff entry and configuration", {QStringLiteral("diff"), first, f.Conf()}, 1},
        {"diff with a refused folder", {QStringLiteral("diff"), first, f.Exe.File(QStringLiteral("T"))}, 2},
        {"history", {QStringLiteral("history"), f.Conf()}, 0},
        {"history json", {QStringLiteral("history"), json, f.Conf()}, 0},
        {"check", {QStringLiteral("check"), f.Conf()}, -1},
        {"check json", {QStringLiteral("check"), json, f.Conf()}, -1},
    };
    // Every run is checked for leaks across standard output and error together.
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const Run_Result r = Run_Cli(run.args);
        if (run.exit_code >= 0) {
            EXPECT_EQ(r.exit_code, run.exit_code) << r.err.toStdString();
        }
        const QString all = QString::fromUtf8(r.out + r.err);
        EXPECT_EQ(Leaks(all, f.Marks()), QStringList()) << all.toStdString();
    }

    // What the hidden outputs say instead.
    const Run_Result dump = Run_Cli({QStringLiteral("dump"), f.Conf(QStringLiteral("bin/bank2.bin"))});
    // A hidden field still shows its length, for example "(hidden, 17 characters)" for
    // "Pl4nted-MQTT-pw-B".
    EXPECT_TRUE(dump.out.contains(
        QStringLiteral("  Password = (hidden, %1 characters)\n").arg(f.B.mqtt_password.size()).toUtf8()));
    EXPECT_TRUE(
        dump.out.contains(QStringLiteral("  TLS_Client_Key = (hidden, %1 characters)\n").arg(f.B.key.size()).toUtf8()))
        << dump.out.toStdString();
    const Run_Result diff = Run_Cli({QStringLiteral("diff"), first, second});
    // Secrets only report "changed", while certificates show their before and after fingerprints.
    for (const QString& line :
         {QStringLiteral("bank2: Password: changed\n"), QStringLiteral("bank2: Client Key: changed\n"),
          QStringLiteral("bank2: Client Key Password: changed\n"),
          QStringLiteral("bank2: Server Certificate: SHA-256 %1 -> SHA-256 %2\n").arg(f.A.fingerprint, f.B.fingerprint),
          QStringLiteral("bank2: Client Certificate: SHA-256 %1 -> SHA-256 %2\n")
              .arg(f.A.fingerprint, f.B.fingerprint)})
        EXPECT_TRUE(diff.out.contains(line.toUtf8())) << line.toStdString() << diff.out.toStdString();
    // In JSON, the certificate appears as before and after fingerprint arrays. The password is
    // flagged as hidden with the change "changed".
    const QJsonObject diff_json =
        QJsonDocument::fromJson(Run_Cli({QStringLiteral("diff"), json, first, second}).out).object();
    bool certificate_seen = false;
    for (const QJsonValue& v : diff_json.value(u"bank2").toObject().value(u"fields").toArray()) {
        const QJsonObject field = v.toObject();
        if (field.value(u"name").toString() == u"TLS_Server_Cert") {
            certificate_seen = true;
            EXPECT_EQ(field.value(u"before_sha256").toArray().at(0).toString(), f.A.fingerprint);
            EXPECT_EQ(field.value(u"after_sha256").toArray().at(0).toString(), f.B.fingerprint);
        }
        if (field.value(u"name").toString() == u"Password") {
            EXPECT_TRUE(field.value(u"hidden").toBool());
            EXPECT_EQ(field.value(u"change").toString(), QStringLiteral("changed"));
        }
    }
    EXPECT_TRUE(certificate_seen);

    // With --show-secrets the engineer who asks sees them, in text and JSON.
    const QStringList wanted{f.B.mqtt_password, f.B.key_password, f.B.Marks().last()};
    for (const QStringList& args :
         {QStringList{QStringLiteral("dump"), QStringLiteral("--show-secrets"),
                      f.Conf(QStringLiteral("bin/bank2.bin"))},
          QStringList{QStringLiteral("dump"), QStringLiteral("--show-secrets"), json,
                      f.Conf(QStringLiteral("bin/bank2.bin"))},
          QStringList{QStringLiteral("diff"), QStringLiteral("--show-secrets"), first, second},
          QStringList{QStringLiteral("diff"), QStringLiteral("--show-secrets"), json, f.First.Bank2_Path(),
                      f.Second.Bank2_Path()}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Run_Result r = Run_Cli(args);
        const QString out = QString::fromUtf8(r.out);
        // Leaks returns wanted unchanged only if every value was shown.
        EXPECT_EQ(Leaks(out, wanted), wanted) << out.toStdString();
        // A diff also spans A's entry, so A's password must show too.
        if (args.first() == u"diff") {
            EXPECT_TRUE(out.contains(f.A.mqtt_password));
        }
        // the Wi-Fi password is in no image at all
        EXPECT_FALSE(out.contains(f.B.wifi_password));
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(Secrets, NeverInTheHistoryWindowNorThePreflightLines)
{
    Secret_Fixture f;
    QStringList texts;

    // The update dialog's pre-flight lines for each option, as shown and as reported.
    test::Fake_Clock clock;
    // The clock, echo, launcher and recorder stand in for the dialog's timing, device replies,
    // process launch and message boxes.
    test::Script_Echo echo(clock, QStringLiteral("R"));
    test::Fake_Launcher launcher;
    test::Message_Recorder boxes;
    // The images sent last are A's: the configuration holds B's now.
    ASSERT_TRUE(QDir(f.Second.folder).removeRecursively());
    Update_Dialog boot(f.State, boxes, nullptr, {&echo, &clock, &launcher});
    boot.show();
    bool changes_seen = false;
    // The loop covers each of the three update options, so every option's pre-flight lines are
    // gathered.
    for (int option = 0; option < 3; ++option) {
        boot.findChild<QComboBox*>(QStringLiteral("CB_Update_Options"))->setCurrentIndex(option);
        for (const QLabel* label : boot.findChildren<QLabel*>(QStringLiteral("L_Preflight_Line")))
            texts.append(label->text());
        for (const Preflight_Line& line : boot.Last_Preflight().lines) {
            texts.append(line.text);
            if (line.topic == Preflight_Line::Topic::Changes) {
                changes_seen = true;
                EXPECT_TRUE(line.text.contains(u"Password changed")) << line.text.toStdString();
                EXPECT_TRUE(line.text.contains(u"Client Key changed")) << line.text.toStdString();
            }
        }
    }
    EXPECT_TRUE(changes_seen);

    // Every text of the History window: the list, the comparisons in both directions, the
    // question of "Send again".
    const Update_Job job{QStringLiteral("192.168.0.10"), Update_Option::Configuration, true, f.State.Master_Dir,
                         f.State.Conf_Dir};
    // This third archive, made now, gives the list two entries, First and this one, because the
    // Second folder was removed.
    ASSERT_TRUE(
        Archive_Update(f.State.Conf_Dir, job, Build_Update_Job(job), QDateTime::currentDateTimeUtc()).error.isEmpty());
    History_Dialog history(f.State, boxes, nullptr);
    history.show();
    auto* list = history.findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
    auto* compare = history.findChild<QComboBox*>(QStringLiteral("CB_Compare"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    texts.append(history.windowTitle());
    for (const QLabel* label : history.findChildren<QLabel*>())
        texts.append(label->text());
    // Each row is selected, and every compare target is tried, so the comparison text is collected
    // in both directions.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        list->setCurrentItem(list->topLevelItem(row));
        for (int c = 0; c < 4; ++c)
            texts.append(list->topLevelItem(row)->text(c) + list->topLevelItem(row)->toolTip(c));
        for (int i = 0; i < compare->count(); ++i) {
            compare->setCurrentIndex(i);
            texts.append(compare->itemText(i));
            texts.append(history.Differences_Text());
        }
    }
    // Row 1 compared with target 1 goes from A's entry to B's, which the fingerprint check below
    // relies on.
    list->setCurrentItem(list->topLevelItem(1));
    compare->setCurrentIndex(1);
    EXPECT_TRUE(history.Differences_Text().contains(
        QStringLiteral("Server Certificate SHA-256 %1 → SHA-256 %2").arg(f.A.fingerprint, f.B.fingerprint)))
        << history.Differences_Text().toStdString();
    EXPECT_TRUE(history.Differences_Text().contains(u"Client Key Password changed"));
    // Declining the "Send again" question sends nothing, but its text is still recorded.
    boxes.Answer_Yes = false;
    history.findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click();
    ASSERT_FALSE(boxes.Messages.isEmpty());
    texts += boxes.Texts();

    // All collected texts are scanned at once for any mark.
    const QString all = texts.join(u'\n');
    EXPECT_EQ(Leaks(all, f.Marks()), QStringList()) << all.toStdString();
}

} // namespace
} // namespace kt
