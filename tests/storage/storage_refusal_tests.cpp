// SPDX-License-Identifier: MIT
// Every command and core loader that reads or writes a configuration, each against the same
// faults of the file system: a linked document, a linked folder, a pipe where a document belongs,
// a folder where a file belongs, a file over the size limit. Each refuses with the storage
// layer's reason, never blocks on the pipe, and leaves every byte and time of the tree as it was.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_runner.h"
#include "params/par_gen_document.h"
#include "storage/bounded_file.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "update/preflight.h"
#include "update/update_history.h"

namespace kt {
namespace {

using test::Run_Cli;

enum class Fault { Linked_Document, Linked_Folder, Pipe, Folder, Over_Limit };

const char* Fault_Name(Fault fault)
{
    switch (fault) {
    case Fault::Linked_Document:
        return "linked document";
    case Fault::Linked_Folder:
        return "linked folder";
    case Fault::Pipe:
        return "pipe";
    case Fault::Folder:
        return "folder";
    case Fault::Over_Limit:
        return "over the limit";
    }
    return "";
}

// The storage layer's reason for each fault, as every refusal must carry it.
QString Reason_Of(Fault fault)
{
    switch (fault) {
    case Fault::Linked_Document:
    case Fault::Linked_Folder:
        return Link_Refused_Reason();
    case Fault::Pipe:
        return QStringLiteral("it is not a regular file (a pipe, a device or a socket)");
    case Fault::Folder:
        return QStringLiteral("it is a folder");
    case Fault::Over_Limit:
        return QStringLiteral("more than the limit of %1 bytes").arg(Max_Input_File_Size);
    }
    return {};
}

// Every entry of a tree, the entry itself (links not followed): its type, size, times and, for a
// small regular file, its bytes.
QMap<QString, QString> Snapshot(const QString& root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        QString state = QStringLiteral("%1 %2 %3.%4")
                            .arg(st.st_mode)
                            .arg(st.st_size)
                            .arg(st.st_mtim.tv_sec)
                            .arg(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode) && st.st_size < 1024 * 1024) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state += QString::fromLatin1(file.readAll().toHex());
        }
        entries.insert(QDir(root).relativeFilePath(path), state);
    }
    return entries;
}

// A tree with a sound configuration "conf" (compiled, one history entry, a topic sheet), a copy
// "ref" of it, and one fault put in place of a file or folder of conf.
class Fault_Tree final {
  public:
    Fault_Tree()
    {
        QDir().mkpath(Conf());
        const QDir source(QStringLiteral(KT_TEST_DATA_DIR "/compile_worked_example"));
        for (const QString& name : source.entryList(QDir::Files))
            QFile::copy(source.filePath(name), QDir(Conf()).filePath(name));
        EXPECT_EQ(Run_Cli({QStringLiteral("compile"), Conf()}).exit_code, 0);
        EXPECT_EQ(
            Run_Cli({QStringLiteral("export-topics"), Conf(), QStringLiteral("--csv"), Path("topics.csv")}).exit_code,
            0);
        const QDir conf(Conf());
        for (const QString& name : conf.entryList(QDir::Files))
            Copy_Into(conf.filePath(name), Path(QStringLiteral("ref/") + name));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank1.bin")), Path("ref/bin/bank1.bin"));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank2.bin")), Path("ref/bin/bank2.bin"));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank1.bin")), Path("entry/bin/bank1.bin"));
        Copy_Into(conf.filePath(QStringLiteral("bin/bank2.bin")), Path("entry/bin/bank2.bin"));
        Tree.Write(QStringLiteral("sheet.csv"), "name\ndev1\n");
    }

    QString Path(const QString& relative) const { return Tree.File(relative); }
    QString Path(const char* relative) const { return Tree.File(QString::fromUtf8(relative)); }
    QString Conf() const { return Path(QStringLiteral("conf")); }
    QString Root() const { return Tree.Path(); }

    // Puts the fault in place of relative (below the tree). A linked folder replaces the folder
    // with a link to a copy of it elsewhere in the tree; the path to use is returned.
    QString Break(const QString& relative, Fault fault) const
    {
        const QString path = Path(relative);
        switch (fault) {
        case Fault::Linked_Document: {
            const QString aside = Path(QStringLiteral("aside-") + QFileInfo(path).fileName());
            EXPECT_TRUE(QFile::rename(path, aside));
            EXPECT_TRUE(QFile::link(aside, path));
            break;
        }
        case Fault::Linked_Folder: {
            const QString aside = Path(QStringLiteral("aside-folder"));
            EXPECT_TRUE(QDir().rename(path, aside));
            EXPECT_TRUE(QFile::link(aside, path));
            break;
        }
        case Fault::Pipe:
            QFile::remove(path);
            EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            break;
        case Fault::Folder:
            QFile::remove(path);
            EXPECT_TRUE(QDir().mkpath(path));
            break;
        case Fault::Over_Limit: {
            // Sparse: the size is over the limit without the bytes being written.
            EXPECT_EQ(::truncate(QFile::encodeName(path).constData(), Max_Input_File_Size + 1), 0);
            break;
        }
        }
        return path;
    }

  private:
    void Copy_Into(const QString& from, const QString& to) const
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(from, to)) << to.toStdString();
    }

    test::Temp_Folder Tree;
};

// A command of the command line: the file or folder its fault goes into, and its arguments.
struct Command_Case final {
    const char* name;
    const char* target; // below the tree
    std::vector<Fault> faults;
    std::function<QStringList(const Fault_Tree&)> args;
};

const std::vector<Fault> Document_Faults{Fault::Linked_Document, Fault::Pipe, Fault::Folder, Fault::Over_Limit};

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
            EXPECT_TRUE(err.contains(Reason_Of(fault))) << err.toStdString();
            EXPECT_TRUE(err.contains(QFileInfo(broken).fileName())) << err.toStdString();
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
        bool named = false;
        for (const Preflight_Line& line : report.lines)
            named = named || (line.mark == Preflight_Line::Mark::Error && line.text.contains(Reason_Of(fault)));
        EXPECT_TRUE(named);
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
    EXPECT_TRUE(report.First_Error().contains(Link_Refused_Reason()) ||
                std::any_of(report.lines.begin(), report.lines.end(),
                            [](const Preflight_Line& l) { return l.text.contains(Link_Refused_Reason()); }));
    // Archiving the job reads the entry's images through the same reader, and makes nothing.
    const Archive_Result archived =
        Archive_Update(tree.Conf(), job, QByteArray("<job/>"), QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(archived.error.contains(Link_Refused_Reason())) << archived.error.toStdString();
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
            EXPECT_TRUE(read.Error.contains(Reason_Of(fault))) << read.Error.toStdString();
            EXPECT_EQ(Snapshot(tree.Root()), before);
        }
        {
            const Fault_Tree tree;
            const QString path = tree.Break(QStringLiteral("conf/MQTT_Set_Topic.xml"), fault);
            const QMap<QString, QString> before = Snapshot(tree.Root());
            Topic_Table_Data publish(Topic_Table_Kind::Publish);
            Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
            const Topic_Read_Result read = Load_Topic_File(path, publish, subscribe);
            EXPECT_TRUE(read.unreadable);
            EXPECT_TRUE(read.error.contains(Reason_Of(fault))) << read.error.toStdString();
            EXPECT_EQ(Snapshot(tree.Root()), before);
        }
    }
}

} // namespace
} // namespace kt
