// SPDX-License-Identifier: MIT
// The pre-flight lines, the update history and the updater's outcome, without windows.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

#include "temp_folder.h"
#include "test_platform.h"
#include "text/string_table.h"
#include "update/preflight.h"
#include "update/update_history.h"
#include "update/update_job.h"
#include "update_config_files.h"
#include "update_fakes.h"

namespace kt {
namespace {

using Mark = Preflight_Line::Mark;

QDateTime At(const char* utc)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(utc), Qt::ISODate);
    t.setTimeZone(QTimeZone::utc());
    return t;
}

// A program folder with MASTER and a configuration P compiled from sound parameters.
struct Program_Folder {
    Program_Folder()
    {
        Dir.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        test::Write_Configuration(Conf(), test::Sound_Par_Gen());
    }
    QString Master() const { return Dir.File(QStringLiteral("MASTER")); }
    QString Conf() const { return Dir.File(QStringLiteral("P")); }
    Update_Job Job(Update_Option option = Update_Option::Firmware_And_Configuration) const
    {
        return {QStringLiteral("192.168.0.10"), option, true, Master(), QDir::toNativeSeparators(Conf())};
    }
    Preflight_Report Preflight(Update_Option option, const QString& target = QStringLiteral("192.168.0.10")) const
    {
        const QList<History_Entry> history = List_History(Conf());
        return Run_Preflight({option, target, Master(), Conf(), Last_Sent_Configuration(history), {}, false}, Strings);
    }
    test::Temp_Folder Dir;
    String_Table Strings;
};

QString Texts(const Preflight_Report& report)
{
    QStringList out;
    for (const Preflight_Line& line : report.lines)
        out.append(QString::number(int(line.mark)) + u' ' + line.text);
    return out.join(u'\n');
}

const Preflight_Line* Line_Of(const Preflight_Report& report, Preflight_Line::Topic topic, Mark mark)
{
    for (const Preflight_Line& line : report.lines) {
        if (line.topic == topic && line.mark == mark)
            return &line;
    }
    return nullptr;
}

TEST(Preflight, LinesForTheStateOfTheFiles)
{
    struct Case {
        const char* what;
        std::function<void(Program_Folder&)> prepare;
        Update_Option option;
        const char* target;
        Preflight_Line::Topic topic;
        Mark mark;
        const char* text; // a part of the expected line
        bool blocks;
    };
    using T = Preflight_Line::Topic;
    const auto no_firmware = [](Program_Folder& p) { QFile::remove(p.Master() + QStringLiteral("/Sim40518.sim")); };
    const Case cases[] = {
        {"sound, first update", [](Program_Folder&) {}, Update_Option::Firmware_And_Configuration, "192.168.0.10",
         T::Changes, Mark::Ok, "First update of this configuration", false},
        {"sound documents", [](Program_Folder&) {}, Update_Option::Configuration, "192.168.0.10", T::Documents,
         Mark::Ok, "Both documents pass their validation", false},
        {"empty MASTER, option 0", no_firmware, Update_Option::Firmware_And_Configuration, "192.168.0.10", T::Files,
         Mark::Error, "Sim40518.sim is missing: put the firmware file Sim40518.sim into the folder ", true},
        {"empty MASTER, option 1", no_firmware, Update_Option::Firmware, "192.168.0.10", T::Files, Mark::Error,
         "Sim40518.sim is missing", true},
        {"empty MASTER does not matter for option 2", no_firmware, Update_Option::Configuration, "192.168.0.10",
         T::Files, Mark::Ok, "The images bank1.bin and bank2.bin are sound", false},
        {"empty firmware file", [](Program_Folder& p) { p.Dir.Write(QStringLiteral("MASTER/Sim40518.sim"), {}); },
         Update_Option::Firmware, "192.168.0.10", T::Files, Mark::Error, "Sim40518.sim is empty", true},
        {"bad bank1 checksum",
         [](Program_Folder& p) {
             QByteArray b = p.Dir.Read(QStringLiteral("P/bin/bank1.bin"));
             b[0x40] = char(b[0x40] + 1);
             p.Dir.Write(QStringLiteral("P/bin/bank1.bin"), b);
         },
         Update_Option::Configuration, "192.168.0.10", T::Files, Mark::Error,
         "bank1.bin is not a sound parameter block", true},
        {"bank2 missing", [](Program_Folder& p) { QFile::remove(p.Conf() + QStringLiteral("/bin/bank2.bin")); },
         Update_Option::Firmware_And_Configuration, "192.168.0.10", T::Files, Mark::Error, "bank2.bin is missing",
         true},
        {"the images are not needed for option 1",
         [](Program_Folder& p) { QDir(p.Conf() + QStringLiteral("/bin")).removeRecursively(); },
         Update_Option::Firmware, "192.168.0.10", T::Files, Mark::Ok, "Sim40518.sim is present", false},
        {"address change: the Ethernet address only, the Wi-Fi settings never reach the images", [](Program_Folder&) {},
         Update_Option::Configuration, "127.0.0.1", T::Address, Mark::Warning,
         "After the update the device will answer at 192.168.0.10", false},
        {"address change, Wi-Fi client with an automatic address",
         [](Program_Folder& p) {
             Par_Gen_Values v = test::Sound_Par_Gen();
             v.WiFi_Type = WiFi_Type_Client;
             v.WiFi_IP_Auto = true;
             test::Write_Configuration(p.Conf(), v);
         },
         Update_Option::Configuration, "127.0.0.1", T::Address, Mark::Warning,
         "After the update the device will answer at 192.168.0.10", false},
        {"same address, written differently", [](Program_Folder&) {}, Update_Option::Configuration, "192.168.000.010",
         T::Address, Mark::Ok, "The device keeps the address 192.168.0.10", false},
        {"the document's Wi-Fi address is not where the device answers", [](Program_Folder&) {},
         Update_Option::Configuration, "192.168.0.11", T::Address, Mark::Warning,
         "After the update the device will answer at 192.168.0.10", false},
        {"no findings", [](Program_Folder&) {}, Update_Option::Configuration, "192.168.0.10", T::Findings, Mark::Ok,
         "No findings on what the device will do", false},
        {"two publish rows read the same bytes: counted, never blocking",
         [](Program_Folder& p) {
             test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(), {10, 10});
         },
         Update_Option::Configuration, "192.168.0.10", T::Findings, Mark::Warning,
         "findings on what the device will do remain (0 errors, ", false},
        {"findings do not concern a firmware-only update",
         [](Program_Folder& p) {
             test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(), {10, 10});
         },
         Update_Option::Firmware, "192.168.0.10", T::Files, Mark::Ok, "Sim40518.sim is present", false},
        {"a document breaks a rule",
         [](Program_Folder& p) {
             Par_Gen_Values v = test::Sound_Par_Gen();
             v.NTP_Poll_Time.clear();
             ASSERT_TRUE(Write_Par_Gen(p.Conf() + QStringLiteral("/ParGen.xml"), v).isEmpty());
         },
         Update_Option::Configuration, "192.168.0.10", T::Documents, Mark::Warning,
         "ParGen.xml does not pass its validation: ", true}, // check calls the empty poll time an error
        {"a ParGen.xml the compile refuses (an XML declaration first) stops the update",
         [](Program_Folder& p) {
             const QString file = QStringLiteral("P/ParGen.xml");
             p.Dir.Write(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + p.Dir.Read(file));
         },
         Update_Option::Configuration, "192.168.0.10", T::Documents, Mark::Error,
         "ParGen.xml does not pass its validation: ", true},
        {"a finding check calls an error (port 99999) stops the update",
         [](Program_Folder& p) { test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(QStringLiteral("99999"))); },
         Update_Option::Configuration, "192.168.0.10", T::Findings, Mark::Error,
         "findings on what the device will do remain (1 errors, ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program_Folder p;
        c.prepare(p);
        const Preflight_Report report = p.Preflight(c.option, QString::fromLatin1(c.target));
        const Preflight_Line* line = Line_Of(report, c.topic, c.mark);
        ASSERT_NE(line, nullptr) << Texts(report).toStdString();
        EXPECT_TRUE(line->text.contains(QString::fromLatin1(c.text))) << line->text.toStdString();
        EXPECT_EQ(report.Blocks(), c.blocks) << Texts(report).toStdString();
        EXPECT_EQ(report.First_Error().isEmpty(), !c.blocks);
        EXPECT_FALSE(Texts(report).contains(QStringLiteral("Wi-Fi"))) << Texts(report).toStdString();
    }
}

TEST(Preflight, ChangesAgainstTheImagesLastSent)
{
    Program_Folder p;
    // an update with port 1883 and three rows, then a firmware-only one, which sent no images
    const auto first = Archive_Update(p.Conf(), p.Job(), QByteArray("<job/>"), At("2026-12-12T10:31:05Z"));
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_TRUE(Line_Of(p.Preflight(Update_Option::Configuration), Preflight_Line::Topic::Changes, Mark::Ok)
                    ->text.startsWith(u"No change since the update of 2026-12-12"));
    test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(QStringLiteral("8883")), {10, 20, 12, 40, 50, 60, 70});
    ASSERT_TRUE(
        Archive_Update(p.Conf(), p.Job(Update_Option::Firmware), {}, At("2026-12-12T11:00:00Z")).error.isEmpty());

    const Preflight_Report report = p.Preflight(Update_Option::Configuration);
    const Preflight_Line* line = Line_Of(report, Preflight_Line::Topic::Changes, Mark::Ok);
    ASSERT_NE(line, nullptr) << Texts(report).toStdString();
    const QString when = first.entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(line->text, QStringLiteral("Changes since the update of %1: Server Port 1883 → 8883; "
                                         "publish row 3 Position 30 → 12; 4 publish rows added")
                              .arg(when));
}

// Every field with a control in the editors is named by its caption, in the language in use; two
// fields of one caption are told apart by their panels.
TEST(Preflight, FieldsAreNamedByTheEditorsCaptions)
{
    const String_Table english;
    struct Case {
        const char* field;
        std::optional<Row_Change::List> list;
        const char* caption;
    };
    using L = Row_Change::List;
    const Case cases[] = {
        {"DNet_ID_Device", std::nullopt, "ID Device"},
        {"DNet_Baudrate", std::nullopt, "Baudrate"},
        {"Eth_IP_Address", std::nullopt, "IP Address"},
        {"Server_Port", std::nullopt, "Server Port"},
        {"ClientID", std::nullopt, "Client ID"},
        {"Time_Poll", std::nullopt, "Send Time (seconds)"},
        {"Password", std::nullopt, "Password"},
        {"TLS_Client_Key_Pass", std::nullopt, "Client Key Password"},
        {"Server_Address", std::nullopt, "MQTT Server URL"},
        {"NTP_Server_Address", std::nullopt, "NTP (Network Time Protocol) Server URL"},
        {"Mode", std::nullopt, "Mode"}, // no control: its own name
        {"Position", L::Publish, "Position"},
        {"Length", L::Publish, "Dimension"},
        {"Timer", L::Publish, "Time(ms)"},
        {"Output_Template", L::Publish, "Template"},
        {"Desc", L::Publish, "Mnemonic"},
        {"Topic_Filter", L::Subscribe, "Topic"},
        {"Input_Template", L::Subscribe, "Template"},
        {"Type_SubData", L::Subscribe, "Data Type"},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const QString caption = c.list ? Row_Field_Caption(*c.list, field, english) : Field_Caption(field, english);
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.field;
    }
    // The captions follow the language; where the two no longer share a caption, none needs its panel.
    String_Table other;
    other.Set(1860, QStringLiteral("ID dispositivo (MAC ID)"));
    other.Set(570, QStringLiteral("Server NTP"));
    EXPECT_EQ(Field_Caption(QStringLiteral("DNet_ID_Device"), other), QStringLiteral("ID dispositivo (MAC ID)"));
    EXPECT_EQ(Field_Caption(QStringLiteral("NTP_Server_Address"), other), QStringLiteral("Server NTP"));
    EXPECT_EQ(Field_Caption(QStringLiteral("Server_Address"), other), QStringLiteral("Server URL"));

    // One name in the lines too: the caption, never a second name.
    Par_Gen_Values values = test::Sound_Par_Gen();
    Program_Folder p;
    const QByteArray bank1_before = p.Dir.Read(QStringLiteral("P/bin/bank1.bin"));
    values.DNETS_ID_DEV = QStringLiteral("12");
    test::Write_Configuration(p.Conf(), values);
    const QStringList changes =
        Describe_Changes(Diff_Bank1(bank1_before, p.Dir.Read(QStringLiteral("P/bin/bank1.bin"))), english);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes[0].startsWith(u"ID Device ")) << changes[0].toStdString();
    EXPECT_TRUE(changes[0].endsWith(u" → 12")) << changes[0].toStdString();
}

// A secret in the changes only says that it changed; a certificate is named by the fingerprints the
// caller reads; a value with a line end cannot break the line.
TEST(Preflight, ChangesHideSecretsAndEscapeValues)
{
    Program_Folder p;
    const String_Table s;
    Par_Gen_Values before = test::Sound_Par_Gen();
    before.MQTT_Password = QStringLiteral("topsecret12");
    before.TLS_Server_Auth_Certificate = QStringLiteral("cert-one");
    test::Write_Configuration(p.Conf(), before);
    const QByteArray old_bank2 = p.Dir.Read(QStringLiteral("P/bin/bank2.bin"));
    Par_Gen_Values after = before;
    after.MQTT_Password = QStringLiteral("newsecret99");
    after.TLS_Client_Auth_Key =
        QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIIplantedKEYbytes\n-----END PRIVATE KEY-----\n");
    after.TLS_Client_Auth_Key_Password = QStringLiteral("keypass-77");
    after.TLS_Server_Auth_Certificate = QStringLiteral("cert-two");
    after.MQTT_Will_Message = QStringLiteral("gone\nforged line");
    test::Write_Configuration(p.Conf(), after);
    const auto fingerprints = [](const QString& pem) {
        return pem.contains(u"cert-one") ? QStringList{QStringLiteral("AA:01")} : QStringList{QStringLiteral("BB:02")};
    };
    const QStringList changes =
        Describe_Changes(Diff_Bank2(old_bank2, p.Dir.Read(QStringLiteral("P/bin/bank2.bin"))), s, fingerprints);
    EXPECT_TRUE(changes.contains(QStringLiteral("Password changed"))) << changes.join(u'|').toStdString();
    EXPECT_TRUE(changes.contains(QStringLiteral("Client Key changed")));
    EXPECT_TRUE(changes.contains(QStringLiteral("Client Key Password changed")));
    EXPECT_TRUE(changes.contains(QStringLiteral("Server Certificate SHA-256 AA:01 → SHA-256 BB:02")));
    EXPECT_TRUE(changes.contains(QStringLiteral("Message Will - → gone\\nforged line")));
    const QString all = changes.join(u'|');
    for (const char* planted : {"topsecret12", "newsecret99", "MIIplanted", "keypass-77"})
        EXPECT_FALSE(all.contains(QString::fromLatin1(planted))) << planted;
    EXPECT_FALSE(all.contains(u'\n'));
}

// An image the storage layer refuses is named as what it is, in the files line of an update and of
// a resend, and in the changes line when it is one of the images last sent.
TEST(Preflight, RefusedImagesAreNamedAsWhatTheyAre)
{
    struct Case {
        const char* what;
        std::function<bool(const QString&)> make; // at the place of bin/bank1.bin; false: not on this system
        const char* text;
    };
    const Case cases[] = {
        {"absent", [](const QString&) { return true; }, "bank1.bin is missing: the update cannot start"},
        {"a link to a sound image",
         [](const QString& path) { return test::Place_Link(path + QStringLiteral(".real"), path); },
         "bank1.bin: it is a symbolic link, which is never followed"},
        {"a pipe", [](const QString& path) { return test::Place_Fifo(path); },
         "bank1.bin: it is not a regular file (a pipe, a device or a socket)"},
        {"a folder", [](const QString& path) { return QDir().mkpath(path); }, "bank1.bin: it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Program_Folder p;
        const auto sent = Archive_Update(p.Conf(), p.Job(), {}, At("2026-12-12T10:31:05Z"));
        ASSERT_TRUE(sent.error.isEmpty());
        // the configuration's own image, and the same image of the entry sent again
        bool made = true;
        for (const QString& folder : {p.Conf(), sent.entry.folder}) {
            const QString bank1 = folder + QStringLiteral("/bin/bank1.bin");
            ASSERT_TRUE(QFile::rename(bank1, bank1 + QStringLiteral(".real")));
            made = c.make(bank1) && made;
        }
        if (!made)
            continue;
        const Preflight_Report own = p.Preflight(Update_Option::Configuration);
        const Preflight_Line* line = Line_Of(own, Preflight_Line::Topic::Files, Mark::Error);
        ASSERT_NE(line, nullptr) << Texts(own).toStdString();
        EXPECT_TRUE(line->text.endsWith(QString::fromUtf8(c.text))) << line->text.toStdString();
        const Preflight_Report resend = Run_Preflight({Update_Option::Configuration,
                                                       QStringLiteral("192.168.0.10"),
                                                       p.Master(),
                                                       sent.entry.folder,
                                                       sent.entry,
                                                       {},
                                                       true},
                                                      p.Strings);
        line = Line_Of(resend, Preflight_Line::Topic::Files, Mark::Error);
        ASSERT_NE(line, nullptr) << Texts(resend).toStdString();
        EXPECT_TRUE(line->text.endsWith(QString::fromUtf8(c.text))) << line->text.toStdString();
        // the sound images of the configuration against a refused image last sent
        const QString own_bank1 = p.Conf() + QStringLiteral("/bin/bank1.bin");
        if (QFileInfo(own_bank1).isDir() && !QFileInfo(own_bank1).isSymLink())
            QDir(own_bank1).removeRecursively();
        else
            QFile::remove(own_bank1);
        ASSERT_TRUE(QFile::rename(p.Conf() + QStringLiteral("/bin/bank1.bin.real"),
                                  p.Conf() + QStringLiteral("/bin/bank1.bin")));
        const Preflight_Report changes = p.Preflight(Update_Option::Configuration);
        line = Line_Of(changes, Preflight_Line::Topic::Changes, Mark::Warning);
        ASSERT_NE(line, nullptr) << Texts(changes).toStdString();
        EXPECT_TRUE(line->text.startsWith(u"The changes since the update of ")) << line->text.toStdString();
        const QString reason = QString::fromUtf8(c.text).remove(QStringLiteral(": the update cannot start"));
        EXPECT_TRUE(line->text.endsWith(reason)) << line->text.toStdString();
        EXPECT_FALSE(changes.Blocks());
    }
}

// "Send again" asks first, naming the entry's time and what the device gets against its last
// update; an entry whose images cannot be read is not asked about (the pre-flight refuses it).
TEST(SendAgain, QuestionNamesTheEntryAndWhatTheDeviceGets)
{
    Program_Folder p;
    const auto first = Archive_Update(p.Conf(), p.Job(), {}, At("2026-12-12T10:31:05Z"));
    test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(QStringLiteral("8883")));
    const auto second = Archive_Update(p.Conf(), p.Job(), {}, At("2026-12-12T11:00:00Z"));
    ASSERT_TRUE(first.error.isEmpty() && second.error.isEmpty());
    // a later update that never reached the device
    test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(QStringLiteral("9999")));
    auto third = Archive_Update(p.Conf(), p.Job(), {}, At("2026-12-12T12:00:00Z"));
    ASSERT_TRUE(Record_Outcome(third.entry, {Program_Wait::Not_Started, std::nullopt, 0}).isEmpty());
    const QList<History_Entry> history = List_History(p.Conf());
    const std::optional<History_Entry> last = Last_Sent_Configuration(history);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->id, second.entry.id);

    const String_Table s;
    EXPECT_EQ(Send_Again_Question(first.entry, last, s),
              QStringLiteral("Send the images of the update of %1 again? Changes since the update of %2: "
                             "Server Port 8883 → 1883")
                  .arg(Local_Time_Text(first.entry), Local_Time_Text(second.entry)));
    EXPECT_EQ(Send_Again_Question(second.entry, last, s),
              QStringLiteral("Send the images of the update of %1 again? No change since the update of %1")
                  .arg(Local_Time_Text(second.entry)));
    QFile::remove(first.entry.Bank2_Path());
    EXPECT_EQ(Send_Again_Question(first.entry, last, s), std::nullopt);
}

TEST(UpdateHistory, ArchiveListOutcomeAndResend)
{
    Program_Folder p;
    const QByteArray job_bytes = Build_Update_Job(p.Job());
    const auto a = Archive_Update(p.Conf(), p.Job(), job_bytes, At("2026-12-12T10:31:05Z"));
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    EXPECT_EQ(a.entry.id, QStringLiteral("2026-12-12T10-31-05Z"));
    for (const char* name : {"bin/bank1.bin", "bin/bank2.bin", "ParGen.xml", "MQTT_Set_Topic.xml"})
        EXPECT_EQ(p.Dir.Read(QStringLiteral("P/history/2026-12-12T10-31-05Z/") + QString::fromLatin1(name)),
                  p.Dir.Read(QStringLiteral("P/") + QString::fromLatin1(name)))
            << name;
    EXPECT_EQ(p.Dir.Read(QStringLiteral("P/history/2026-12-12T10-31-05Z/Ethernet_Update.xml")), job_bytes);

    // the same second again, and a crash's leftover that is never an entry
    const auto b = Archive_Update(p.Conf(), p.Job(Update_Option::Configuration), job_bytes, At("2026-12-12T10:31:05Z"));
    ASSERT_TRUE(b.error.isEmpty());
    EXPECT_EQ(b.entry.id, QStringLiteral("2026-12-12T10-31-05Z-2"));
    p.Dir.Write(QStringLiteral("P/history/.partial-dead/entry.xml"), QByteArray("<History_Entry>"));
    QList<History_Entry> list = List_History(p.Conf());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, b.entry.id); // newest first
    EXPECT_EQ(list[1].result, History_Entry::Result::Pending);
    EXPECT_EQ(list[1].ip_address, QStringLiteral("192.168.0.10"));
    EXPECT_EQ(list[0].option, Update_Option::Configuration);

    // outcomes survive a reading back
    struct Outcome {
        Program_Run run;
        History_Entry::Result result;
        std::optional<int> code;
    };
    const Outcome outcomes[] = {
        {{Program_Wait::Ended, 3, 4200}, History_Entry::Result::Ended, 3},
        {{Program_Wait::Time_Limit, std::nullopt, 150000}, History_Entry::Result::Time_Limit, std::nullopt},
        {{Program_Wait::Not_Started, std::nullopt, 0}, History_Entry::Result::Not_Started, std::nullopt},
    };
    for (const Outcome& o : outcomes) {
        History_Entry e = a.entry;
        ASSERT_TRUE(Record_Outcome(e, o.run).isEmpty());
        const std::optional<History_Entry> back = Read_History_Entry(a.entry.folder);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->result, o.result);
        EXPECT_EQ(back->exit_code, o.code);
        EXPECT_EQ(back->duration_ms, o.run.waited_ms);
        EXPECT_EQ(back->time, a.entry.time);
    }
    // the old leftover went with the next archive
    ASSERT_TRUE(Archive_Update(p.Conf(), p.Job(), job_bytes, At("2026-12-12T12:00:00Z")).error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(p.Dir.File(QStringLiteral("P/history/.partial-dead"))));

    // sending the first entry again names its images, not the configuration's
    const Update_Job again = Resend_Job(list[1], QStringLiteral("127.0.0.1"), false, p.Master());
    const QByteArray resend = Build_Update_Job(again);
    EXPECT_TRUE(resend.contains(QDir::toNativeSeparators(a.entry.folder + QStringLiteral("/bin/bank1.bin")).toUtf8()));
    EXPECT_TRUE(resend.contains(QDir::toNativeSeparators(a.entry.folder + QStringLiteral("/bin/bank2.bin")).toUtf8()));
    EXPECT_FALSE(resend.contains("Sim40518.sim"));
    // and its archive copies the entry's images and documents
    test::Write_Configuration(p.Conf(), test::Sound_Par_Gen(QStringLiteral("8883")));
    const auto c = Archive_Update(p.Conf(), again, resend, At("2026-12-12T13:00:00Z"), list[1].id);
    ASSERT_TRUE(c.error.isEmpty());
    EXPECT_EQ(p.Dir.Read(QStringLiteral("P/history/2026-12-12T13-00-00Z/bin/bank1.bin")),
              p.Dir.Read(QStringLiteral("P/history/2026-12-12T10-31-05Z/bin/bank1.bin")));
    EXPECT_NE(p.Dir.Read(QStringLiteral("P/history/2026-12-12T13-00-00Z/bin/bank2.bin")),
              p.Dir.Read(QStringLiteral("P/bin/bank2.bin")));
    EXPECT_EQ(Read_History_Entry(c.entry.folder)->sent_again_from, list[1].id);
}

TEST(UpdateHistory, ArchiveRefusesWhatItCannotRead)
{
    Program_Folder p;
    // a folder where an image should be: nothing is archived and nothing is left behind
    QFile::remove(p.Conf() + QStringLiteral("/bin/bank2.bin"));
    QDir().mkpath(p.Conf() + QStringLiteral("/bin/bank2.bin"));
    const auto r = Archive_Update(p.Conf(), p.Job(), {}, At("2026-12-12T10:31:05Z"));
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(List_History(p.Conf()).isEmpty());
    EXPECT_TRUE(QDir(History_Dir(p.Conf())).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(UpdateHistory, RelativeConfigurationFolder)
{
    Program_Folder p;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(p.Dir.Path()));
    Update_Job job = p.Job();
    job.conf_dir = QStringLiteral("P");
    const auto r = Archive_Update(QStringLiteral("P"), job, {}, At("2026-12-12T10:31:05Z"));
    QDir::setCurrent(before);
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(List_History(p.Conf()).size(), 1);
}

TEST(UpdaterOutcome, ExitCodeAndTimeWaited)
{
    struct Case {
        const char* what;
        bool startable;
        int ends_after;
        std::optional<int> code;
        Program_Wait wait;
        qint64 waited_ms;
    };
    const Case cases[] = {
        {"exits 0", true, 30, 0, Program_Wait::Ended, 300},
        {"exits 3", true, 5, 3, Program_Wait::Ended, 50},
        {"never ends", true, -1, std::nullopt, Program_Wait::Time_Limit, Updater_Time_Limit_Ms},
        {"cannot be started", false, 0, std::nullopt, Program_Wait::Not_Started, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Fake_Clock clock;
        test::Fake_Launcher launcher;
        launcher.Startable = c.startable;
        launcher.Ends_After = c.ends_after;
        launcher.Exit_Code = c.code;
        const Program_Run run = Run_Program(QStringLiteral("updater"), launcher, clock);
        EXPECT_EQ(run.wait, c.wait);
        EXPECT_EQ(run.exit_code, c.code);
        EXPECT_EQ(run.waited_ms, c.waited_ms);
    }
}

// An entry written before the post-flight existed reads as not run; the new fields survive a
// reading back; the last images that passed a post-flight are those of the newest passed entry
// that sent images.
TEST(UpdateHistory, PostFlightFieldsOldAndNew)
{
    const QByteArray old_entry = "<?xml version=\"1.0\"?><History_Entry><Time>2026-01-02T03:04:05Z</Time>"
                                 "<IP_Address_Dev>10.0.0.7</IP_Address_Dev><Update_Option>0</Update_Option>"
                                 "<Read_Back>1</Read_Back><Result>ended</Result><Exit_Code>0</Exit_Code>"
                                 "<Duration_Ms>1200</Duration_Ms></History_Entry>";
    const std::optional<History_Entry> old = Parse_History_Entry(old_entry);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->ip_address, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(old->exit_code, 0);
    EXPECT_TRUE(old->answers_at.isEmpty());
    EXPECT_EQ(old->post_flight, History_Entry::Post_Flight::Not_Run);

    Program_Folder p;
    struct Step {
        const char* time;
        Update_Option option;
        History_Entry::Post_Flight post_flight;
    };
    const Step steps[] = {
        {"2026-12-12T10:00:00Z", Update_Option::Firmware_And_Configuration, History_Entry::Post_Flight::Passed},
        {"2026-12-12T11:00:00Z", Update_Option::Configuration, History_Entry::Post_Flight::Passed},
        {"2026-12-12T12:00:00Z", Update_Option::Firmware, History_Entry::Post_Flight::Passed}, // sent no images
        {"2026-12-12T13:00:00Z", Update_Option::Configuration, History_Entry::Post_Flight::Failed},
        {"2026-12-12T14:00:00Z", Update_Option::Configuration, History_Entry::Post_Flight::Not_Run},
    };
    QList<Archive_Result> made;
    for (const Step& step : steps) {
        Archive_Result a =
            Archive_Update(p.Conf(), p.Job(step.option), {}, At(step.time), {}, QStringLiteral("10.0.0.9"));
        ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
        ASSERT_TRUE(
            Record_Post_Flight(a.entry, step.post_flight, QStringLiteral("text of ") + QLatin1StringView(step.time))
                .isEmpty());
        made.append(a);
    }
    const QList<History_Entry> history = List_History(p.Conf());
    ASSERT_EQ(history.size(), 5);
    for (qsizetype i = 0; i < history.size(); ++i) {
        const Step& step = steps[4 - i];
        EXPECT_EQ(history[i].answers_at, QStringLiteral("10.0.0.9"));
        EXPECT_EQ(history[i].post_flight, step.post_flight);
        EXPECT_EQ(history[i].post_flight_text, QStringLiteral("text of ") + QLatin1StringView(step.time));
    }
    const std::optional<History_Entry> good = Last_Passed_Post_Flight(history);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->id, made[1].entry.id);
}

} // namespace
} // namespace kt
