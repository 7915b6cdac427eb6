// SPDX-License-Identifier: MIT
// Every command and core loader that reads or writes a configuration, each against the same
// faults of the file system: a linked document, a linked folder, a pipe where a document belongs,
// a folder where a file belongs, a file over the size limit. Each refuses with one and the same
// message, the storage layer's refusal of that path for that reason, never blocks on the pipe, and
// leaves every byte and time of the tree as it was.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "fault_tree.h"
#include "params/par_gen_document.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "update/preflight.h"
#include "update/update_history.h"

namespace kt {
namespace {

using test::Document_Faults;
using test::Fault;
using test::Fault_Name;
using test::Fault_Tree;
using test::Reason_Of;
using test::Run_Cli;
using test::Snapshot;

// A command of the command line: the file or folder its fault goes into, and its arguments.
struct Command_Case final {
    const char* name;
    const char* target; // below the tree
    std::vector<Fault> faults;
    std::function<QStringList(const Fault_Tree&)> args;
};

std::vector<Command_Case> Command_Cases()
{
    const auto conf_args = [](const char* command) {
        return [command](const Fault_Tree& t) { return QStringList{QString::fromLatin1(command), t.Conf()}; };
    };
    const auto variants = [](const Fault_Tree& t) {
        return QStringList{QStringLiteral("variants"), t.Conf(), t.Path(QStringLiteral("sheet.csv")),
                           QStringLiteral("--out"), t.Path(QStringLiteral("out"))};
    };
    const auto export_topics = [](const Fault_Tree& t) {
        return QStringList{QStringLiteral("export-topics"), t.Conf(), QStringLiteral("--csv"),
                           t.Path(QStringLiteral("exported.csv"))};
    };
    const auto import_topics = [](const Fault_Tree& t) {
        return QStringList{QStringLiteral("import-topics"), t.Conf(), QStringLiteral("--csv"),
                           t.Path(QStringLiteral("topics.csv"))};
    };
    const auto diff = [](const Fault_Tree& t) {
        return QStringList{QStringLiteral("diff"), t.Path(QStringLiteral("ref")), t.Conf()};
    };
    const auto dump = [](const Fault_Tree& t) {
        return QStringList{QStringLiteral("dump"), t.Path(QStringLiteral("conf/bin/bank1.bin"))};
    };
    const std::vector<Fault> folder{Fault::Linked_Folder};
    // The commands that talk to a broker refuse before they try one: no broker is needed.
    const auto test_broker = conf_args("test-broker");
    const auto monitor = [](const Fault_Tree& t) {
        return QStringList{QStringLiteral("monitor"), t.Conf(), QStringLiteral("--timeout"), QStringLiteral("1")};
    };
    return {
        {"compile", "conf/ParGen.xml", Document_Faults, conf_args("compile")},
        {"compile", "conf", folder, conf_args("compile")},
        {"check", "conf/ParGen.xml", Document_Faults, conf_args("check")},
        {"check", "conf", folder, conf_args("check")},
        {"diff", "conf/MQTT_Set_Topic.xml", Document_Faults, diff},
        {"diff", "conf", folder, diff},
        {"history", "conf", folder, conf_args("history")},
        {"dump", "conf/bin/bank1.bin", Document_Faults, dump},
        {"export-topics", "conf/MQTT_Set_Topic.xml", Document_Faults, export_topics},
        {"export-topics", "conf", folder, export_topics},
        {"import-topics", "conf/MQTT_Set_Topic.xml", Document_Faults, import_topics},
        {"import-topics", "topics.csv", Document_Faults, import_topics},
        {"import-topics", "conf", folder, import_topics},
        {"variants", "conf/ParGen.xml", Document_Faults, variants},
        {"variants", "conf", folder, variants},
        {"variants", "sheet.csv", Document_Faults, variants},
        {"variants --out", "out", folder, variants},
        {"test-broker", "conf/ParGen.xml", Document_Faults, test_broker},
        {"test-broker", "conf/MQTT_Set_Topic.xml", Document_Faults, test_broker},
        {"test-broker", "conf", folder, test_broker},
        {"monitor", "conf/ParGen.xml", Document_Faults, monitor},
        {"monitor", "conf/MQTT_Set_Topic.xml", Document_Faults, monitor},
        {"monitor", "conf", folder, monitor},
    };
}

TEST(Storage_Refusal, EveryCommandRefusesEveryFaultAlikeAndTouchesNothing)
{
    for (const Command_Case& c : Command_Cases()) {
        for (const Fault fault : c.faults) {
            SCOPED_TRACE(std::string(c.name) + " / " + c.target + " / " + Fault_Name(fault));
            const Fault_Tree tree;
            if (std::string(c.target) == "out")
                QDir().mkpath(tree.Path(QStringLiteral("out")));
            const QString broken = tree.Break(QString::fromLatin1(c.target), fault);
            const QMap<QString, QString> before = Snapshot(tree.Root());
            // A pipe that were opened for reading would block this run until the limit.
            const test::Run_Result run = Run_Cli(c.args(tree), 20000);
            const QString err = QString::fromUtf8(run.err);
            EXPECT_NE(run.exit_code, 0);
            // The one refusal line, word for word: nothing before it, nothing after it.
            const QString refusal = std::string(c.target) == "out" ? Write_Refusal(broken, Reason_Of(fault))
                                                                   : Read_Refusal(broken, Reason_Of(fault));
            EXPECT_TRUE(err.split(u'\n').contains(QStringLiteral("kt40518-cli: ") + refusal))
                << "expected: " << refusal.toStdString() << "\nseen: " << err.toStdString();
            EXPECT_EQ(Snapshot(tree.Root()), before);
        }
    }
}

// The update's pre-flight reading the images it would send.
TEST(Storage_Refusal, PreflightRefusesEveryFaultOfTheImages)
{
    const String_Table strings;
    for (const Fault fault :
         {Fault::Linked_Document, Fault::Linked_Folder, Fault::Pipe, Fault::Folder, Fault::Over_Limit}) {
        SCOPED_TRACE(Fault_Name(fault));
        const Fault_Tree tree;
        tree.Break(fault == Fault::Linked_Folder ? QStringLiteral("conf/bin") : QStringLiteral("conf/bin/bank1.bin"),
                   fault);
        const QMap<QString, QString> before = Snapshot(tree.Root());
        Preflight_Input input;
        input.option = Update_Option::Configuration;
        input.target_ip = QStringLiteral("127.0.0.1");
        input.source_dir = tree.Conf();
        const Preflight_Report report = Run_Preflight(input, strings);
        EXPECT_TRUE(report.Blocks());
        // The file read below the linked folder is named, for the link on its way.
        const QString refusal = Read_Refusal(tree.Path("conf/bin/bank1.bin"), Reason_Of(fault));
        EXPECT_TRUE(std::any_of(report.lines.begin(), report.lines.end(), [&](const Preflight_Line& line) {
            return line.mark == Preflight_Line::Mark::Error && line.text == refusal;
        })) << refusal.toStdString();
        EXPECT_EQ(Snapshot(tree.Root()), before);
    }
}

// Send again: a history entry whose bin folder is a link is never sent, however its images look.
TEST(Storage_Refusal, SendAgainRefusesAnEntryWhoseBinIsALink)
{
    const String_Table strings;
    const Fault_Tree tree;
    tree.Break(QStringLiteral("entry/bin"), Fault::Linked_Folder);
    const QMap<QString, QString> before = Snapshot(tree.Root());
    History_Entry entry;
    entry.folder = tree.Path(QStringLiteral("entry"));
    const Update_Job job = Resend_Job(entry, QStringLiteral("127.0.0.1"), false, tree.Root());
    Preflight_Input input;
    input.option = job.option;
    input.target_ip = job.ip_address;
    input.source_dir = job.conf_dir;
    const Preflight_Report report = Run_Preflight(input, strings);
    EXPECT_TRUE(report.Blocks());
    // The first image read through the linked folder is named, in the words of every refusal.
    const QString refusal = Read_Refusal(tree.Path("entry/bin/bank1.bin"), Link_Refused_Reason());
    EXPECT_EQ(report.First_Error(), refusal);
    // Archiving the job reads the entry's images through the same reader, and makes nothing.
    const Archive_Result archived =
        Archive_Update(tree.Conf(), job, QByteArray("<job/>"), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(archived.error, refusal);
    EXPECT_EQ(Snapshot(tree.Root()), before);
}

// The two editors' document loaders.
TEST(Storage_Refusal, EditorLoadersRefuseEveryFaultOfTheirDocument)
{
    for (const Fault fault : Document_Faults) {
        SCOPED_TRACE(Fault_Name(fault));
        {
            const Fault_Tree tree;
            const QString path = tree.Break(QStringLiteral("conf/ParGen.xml"), fault);
            const QMap<QString, QString> before = Snapshot(tree.Root());
            const Par_Gen_Read_Result read = Read_Par_Gen(path);
            EXPECT_EQ(read.Error, Read_Refusal(path, Reason_Of(fault)));
            EXPECT_EQ(Snapshot(tree.Root()), before);
        }
        {
            const Fault_Tree tree;
            const QString path = tree.Break(QStringLiteral("conf/MQTT_Set_Topic.xml"), fault);
            const QMap<QString, QString> before = Snapshot(tree.Root());
            Topic_Table_Data publish(Topic_Table_Kind::Publish);
            Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
            const Topic_Read_Result read = Load_Topic_File(path, publish, subscribe);
            EXPECT_TRUE(read.unreadable && read.refused);
            EXPECT_EQ(read.error, Read_Refusal(path, Reason_Of(fault)));
            EXPECT_EQ(Snapshot(tree.Root()), before);
        }
    }
}

} // namespace
} // namespace kt
