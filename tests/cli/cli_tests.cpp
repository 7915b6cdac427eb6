// SPDX-License-Identifier: MIT
// Runs the built kt40518-cli and checks its exit codes, outputs and files.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "storage/bounded_file.h"
#include "compiler/compile_pipeline.h"
#include "state/language_list.h"
#include "cli_runner.h"
#include "temp_folder.h"
#include "test_platform.h"
#include "languages/language_file.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {
namespace {

using test::Temp_Folder;

using test::Run_Cli;
using test::Run_Result;

// A copy of a fixture configuration in a temporary folder, so that compiling writes nothing into
// the source tree.
void Copy_Fixture(const QString& name, const Temp_Folder& into)
{
    // Only plain files are copied (QDir::Files), so a fixture's subfolders are skipped;
    // ASSERT_TRUE returns from this void helper at the first file that cannot be opened, leaving a
    // partial copy.
    const QDir fixture(QStringLiteral(KT_TEST_DATA_DIR "/") + name);
    for (const QString& file : fixture.entryList(QDir::Files)) {
        QFile f(fixture.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        into.Write(file, f.readAll());
    }
}

// Builds the expected images in this process from the same two documents the CLI reads, so each
// compile test compares the program's files against the library's own result.
Bank_Images Built_From(const Temp_Folder& conf)
{
    // A document absent from the folder is left at its default in Compile_Documents, matching a
    // folder that holds only one of the two files.
    Compile_Documents documents;
    if (QFile::exists(conf.File(QStringLiteral("ParGen.xml"))))
        documents.par_gen = conf.Read(QStringLiteral("ParGen.xml"));
    if (QFile::exists(conf.File(QStringLiteral("MQTT_Set_Topic.xml"))))
        documents.topics = conf.Read(QStringLiteral("MQTT_Set_Topic.xml"));
    const Build_Outcome built = Build_Bank_Images(documents);
    // EXPECT rather than ASSERT, so a failed build still returns whatever images it holds and the
    // caller's size and byte checks report the difference.
    EXPECT_TRUE(built.ok);
    return built.images;
}

TEST(Cli, UsageErrorsAndInformationTableOfCases)
{
    Temp_Folder conf;
    const QString dir = conf.Path();
    struct Case {
        QStringList args;
        int exit_code;
        const char* out_contains; // on standard output for 0, on standard error otherwise
    };
    // Each row is run as its own process; the temporary folder stays empty, so "missing" below it
    // never exists and a second copy of dir counts as an extra folder, not an option.
    const Case cases[] = {
        {{}, 2, "a command is needed"},
        {{QStringLiteral("--help")}, 0, "kt40518-cli compile CONFIG_DIR [--out DIR]"},
        {{QStringLiteral("--version")}, 0, "kt40518-cli 1.000"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command frobnicate"},
        {{QStringLiteral("compile")}, 2, "needs a configuration folder"},
        {{QStringLiteral("compile"), dir + QStringLiteral("/missing")}, 2, "is not a folder"},
        {{QStringLiteral("compile"), dir, QStringLiteral("--out")}, 2, "--out needs a folder"},
        {{QStringLiteral("compile"), dir, dir}, 2, "one configuration folder only"},
        {{QStringLiteral("compile"), dir, QStringLiteral("--force")}, 2, "unknown option --force"},
        {{QStringLiteral("dump")}, 2, "dump needs a file"},
        {{QStringLiteral("dump"), QStringLiteral("--xml"), QStringLiteral("f")}, 2, "unknown option --xml"},
        {{QStringLiteral("dump"), QStringLiteral("--bank1"), QStringLiteral("--bank2"), QStringLiteral("f")},
         2,
         "--bank1 and --bank2 exclude each other"},
        {{QStringLiteral("dump"), QStringLiteral("f"), QStringLiteral("--bank2"), QStringLiteral("--bank1")},
         2,
         "--bank1 and --bank2 exclude each other"},
        {{QStringLiteral("lng-template"), QStringLiteral("x")}, 2, "takes no arguments"},
    };
    for (const Case& c : cases) {
        const Run_Result r = Run_Cli(c.args);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.exit_code, c.exit_code) << what;
        // The expected text is looked for on standard output when the case exits 0 and on standard
        // error otherwise, as the field comment says.
        EXPECT_TRUE((c.exit_code == 0 ? r.out : r.err).contains(c.out_contains)) << what << "\n" << r.err.toStdString();
        if (c.exit_code == 0) {
            EXPECT_TRUE(r.err.isEmpty()) << what;
        } else {
            // One line saying what is wrong, then where the help is: never the whole usage.
            const QList<QByteArray> lines = r.err.split('\n');
            // Exactly two newline-terminated lines split into three parts, the last empty; for
            // example "...: unknown command frobnicate\nTry '... --help'.\n" gives the message,
            // the hint and "".
            ASSERT_EQ(lines.size(), 3) << what << "\n" << r.err.toStdString();
            EXPECT_TRUE(lines[0].startsWith("kt40518-cli: ")) << what;
            // The hint names the command when one was recognised: "compile" gives "Try
            // 'kt40518-cli compile --help'.". An empty line or an unknown command gets the general
            // hint with no command.
            const QByteArray command =
                c.args.isEmpty() || c.args[0] == u"frobnicate" ? QByteArray() : c.args[0].toUtf8() + ' ';
            EXPECT_EQ(lines[1], "Try 'kt40518-cli " + command + "--help'.") << what;
            EXPECT_TRUE(r.out.isEmpty()) << what;
        }
    }
    // Usage errors write nothing.
    EXPECT_TRUE(QDir(dir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Every command prints its own help on --help (or -h, or as "help COMMAND") and exits 0, whatever
// else stands on the line, and runs nothing.
TEST(Cli, EveryCommandHasItsHelp)
{
    Temp_Folder conf;
    const char* const commands[] = {"compile",       "check",         "dump",        "diff",
                                    "history",       "lng-template",  "test-broker", "monitor",
                                    "export-topics", "import-topics", "variants"};
    // The whole usage, against which each command's own help is matched below.
    const Run_Result all = Run_Cli({QStringLiteral("--help")});
    ASSERT_EQ(all.exit_code, 0);
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const QString name = QString::fromUtf8(command);
        // The command name must be followed by a space or a newline, so that one command name does
        // not pass as a prefix of a longer one.
        const QByteArray head = QByteArray("Usage:\n  kt40518-cli ") + command;
        const Run_Result help = Run_Cli({name, QStringLiteral("--help")});
        EXPECT_EQ(help.exit_code, 0);
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(head + ' ') || help.out.startsWith(head + '\n')) << help.out.toStdString();
        // The command's part of the whole usage, and nothing of the other commands.
        EXPECT_TRUE(all.out.contains(help.out.mid(7))) << help.out.toStdString();
        // Exactly one invocation line, so one command's help does not carry another command's
        // synopsis.
        EXPECT_EQ(help.out.count("  kt40518-cli "), 1) << help.out.toStdString();
        // Four other spellings must give byte-identical help: -h after a path, --help after an
        // unknown option (help wins over the usage error), "help COMMAND" and "--help COMMAND".
        for (const QStringList& args :
             {QStringList{name, conf.Path(), QStringLiteral("-h")},
              QStringList{name, QStringLiteral("--unknown"), QStringLiteral("--help")},
              QStringList{QStringLiteral("help"), name}, QStringList{QStringLiteral("--help"), name}}) {
            const Run_Result again = Run_Cli(args);
            EXPECT_EQ(again.exit_code, 0) << args.join(u' ').toStdString();
            EXPECT_EQ(again.out, help.out) << args.join(u' ').toStdString();
        }
    }
    // The folder handed to every "COMMAND path -h" run is still empty, so asking for help executed
    // nothing.
    EXPECT_TRUE(QDir(conf.Path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // An unknown command after "help" is a usage error with the general hint, not a help page.
    const Run_Result unknown = Run_Cli({QStringLiteral("help"), QStringLiteral("frobnicate")});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.err, "kt40518-cli: unknown command frobnicate\nTry 'kt40518-cli --help'.\n");
}

TEST(Cli, CompileWritesTheSameImagesAsTheConfigurator)
{
    Temp_Folder conf;
    Copy_Fixture(QStringLiteral("compile_worked_example"), conf);
    // The reference images come from the library before the CLI runs; 239 bytes is this fixture's
    // second bank, and the first bank is reported below as 2048 bytes.
    const Bank_Images expected = Built_From(conf);
    ASSERT_EQ(expected.bank2.size(), 239);

    // Without --out the images land in bin/ below the configuration folder.
    const Run_Result r = Run_Cli({QStringLiteral("compile"), conf.Path()});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());
    EXPECT_TRUE(r.out.contains("bank1.bin (2048 bytes)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("bank2.bin (239 bytes)")) << r.out.toStdString();
    EXPECT_EQ(conf.Read(QStringLiteral("bin/bank1.bin")), expected.bank1);
    EXPECT_EQ(conf.Read(QStringLiteral("bin/bank2.bin")), expected.bank2);

    Temp_Folder out;
    const QString elsewhere = out.File(QStringLiteral("images"));
    // --out may stand before the configuration folder, and the target "images" does not exist
    // beforehand, so compile must create it.
    EXPECT_EQ(Run_Cli({QStringLiteral("compile"), QStringLiteral("--out"), elsewhere, conf.Path()}).exit_code, 0);
    EXPECT_EQ(out.Read(QStringLiteral("images/bank2.bin")), expected.bank2);
}

TEST(Cli, RefusedCompileSaysWhyOnOneLineAndWritesNothing)
{
    Temp_Folder conf;
    // This fixture's publish row has an empty QoS attribute, which makes the build refuse.
    Copy_Fixture(QStringLiteral("compile_topics_row_with_empty_qos"), conf);
    Temp_Folder out;
    // The refusal is checked both for the default output folder and for an explicit --out target.
    for (const QStringList& args : {QStringList{QStringLiteral("compile"), conf.Path()},
                                    QStringList{QStringLiteral("compile"), conf.Path(), QStringLiteral("--out"),
                                                out.File(QStringLiteral("x"))}}) {
        const Run_Result r = Run_Cli(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.isEmpty());
        // One line only: the single newline must be the final byte.
        EXPECT_EQ(r.err.count('\n'), 1);
        EXPECT_TRUE(r.err.endsWith('\n'));
        const QString line = QString::fromUtf8(r.err);
        // The message names the file, the section, the 1-based row, the attribute and the
        // offending value in quotes, here the empty string shown as "".
        EXPECT_TRUE(line.contains(QStringLiteral("MQTT_Set_Topic.xml, section MQTT_Publish, row 1: the attribute QoS "
                                                 "is not an integer (\"\")")))
            << r.err.toStdString();
    }
    // Neither the default bin folder nor the --out folder was created, so a refused build leaves
    // nothing behind.
    EXPECT_FALSE(QFileInfo::exists(conf.File(QStringLiteral("bin"))));
    EXPECT_FALSE(QFileInfo::exists(out.File(QStringLiteral("x"))));
}

// A document that begins with a declaration, a comment, a processing instruction or a document
// type would be read as empty (every default, no topics): compile, check and export-topics refuse
// it with one line naming the file and what stands before the root, exit 1 and write nothing.
TEST(Cli, DocumentsThatDoNotBeginWithTheirRootAreRefusedEverywhere)
{
    const struct {
        const char* before;
        const char* words;
    } kinds[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", "an XML declaration"},
        {"<!-- saved by an editor -->", "a comment"},
        {"<?editor x?>", "a processing instruction"},
        {"<!DOCTYPE R>", "a document type declaration"},
    };
    // Both documents are valid when they begin with their root element, so the only fault in each
    // run is the prolog placed before one of them.
    const QByteArray par_gen = "<Par_Gen><MQTT_Server_URL>broker</MQTT_Server_URL><NTP_Poll_Time>60</NTP_Poll_Time>"
                               "</Par_Gen>";
    const QByteArray topics = R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="N" QoS="1" Mnemonic="m"/>)"
                              R"(</MQTT_Publish></MQTT_Set_Topic>)";
    for (const auto& kind : kinds) {
        // Each prolog is put before one document at a time while the other stays clean, giving
        // eight runs in all.
        for (const bool topic_document : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.before << (topic_document ? " in the topics" : " in ParGen"));
            Temp_Folder conf;
            conf.Write(QStringLiteral("ParGen.xml"), topic_document ? par_gen : kind.before + par_gen);
            conf.Write(QStringLiteral("MQTT_Set_Topic.xml"), topic_document ? kind.before + topics : topics);
            const QString name = topic_document ? QStringLiteral("MQTT_Set_Topic.xml") : QStringLiteral("ParGen.xml");
            const QString root = topic_document ? QStringLiteral("MQTT_Set_Topic") : QStringLiteral("Par_Gen");
            // The same reason text is expected from all three commands; only the framing around it
            // differs.
            const QString reason =
                QStringLiteral("line 1, column 1: %1 stands before the root element <%2>; only a document that "
                               "begins with its root element is read (remove what stands before <%2>)")
                    .arg(QString::fromUtf8(kind.words), root);
            // A listing taken before any command runs, compared afterwards to prove that nothing
            // was created or removed.
            const QStringList files_before = QDir(conf.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

            const Run_Result compiled = Run_Cli({QStringLiteral("compile"), conf.Path()});
            EXPECT_EQ(compiled.exit_code, 1);
            EXPECT_TRUE(compiled.out.isEmpty());
            // compile frames the reason with the full path in native separators.
            EXPECT_EQ(QString::fromUtf8(compiled.err),
                      QStringLiteral("kt40518-cli: Error! The document %1 cannot be read: %2\n")
                          .arg(QDir::toNativeSeparators(conf.File(name)), reason));

            const Run_Result checked = Run_Cli({QStringLiteral("check"), conf.Path()});
            EXPECT_EQ(checked.exit_code, 1);
            // check prints "name:::: error: reason" with the bare file name; it may use either
            // stream, so both are searched.
            EXPECT_TRUE(QString::fromUtf8(checked.out + checked.err)
                            .contains(QStringLiteral("%1:::: error: %2").arg(name, reason)))
                << checked.out.toStdString() << checked.err.toStdString();

            // export-topics reads the topic document only.
            const QString csv = conf.File(QStringLiteral("out.csv"));
            const Run_Result exported =
                Run_Cli({QStringLiteral("export-topics"), conf.Path(), QStringLiteral("--csv"), csv});
            // Only a prolog in the topic document stops export-topics; with the prolog in ParGen
            // the export succeeds and its CSV is deleted, so the listing still matches.
            if (topic_document) {
                EXPECT_EQ(exported.exit_code, 1);
                EXPECT_TRUE(exported.out.isEmpty());
                EXPECT_EQ(
                    QString::fromUtf8(exported.err),
                    QStringLiteral("kt40518-cli: %1: %2\n").arg(QDir::toNativeSeparators(conf.File(name)), reason));
                EXPECT_EQ(QDir(conf.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files_before);
            } else {
                EXPECT_EQ(exported.exit_code, 0) << exported.err.toStdString();
                QFile::remove(csv);
            }
            EXPECT_EQ(QDir(conf.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files_before);
            // The refused document keeps its prolog, so no command rewrote the file it could not
            // read.
            EXPECT_EQ(conf.Read(name).left(static_cast<qsizetype>(std::strlen(kind.before))), QByteArray(kind.before));
        }
    }
}

TEST(Cli, DumpNamesTheFieldsWithTheirOffsets)
{
    Temp_Folder conf;
    Copy_Fixture(QStringLiteral("compile_worked_example"), conf);
    // The images to dump are produced by the CLI itself first.
    ASSERT_EQ(Run_Cli({QStringLiteral("compile"), conf.Path()}).exit_code, 0);

    const Run_Result bank1 = Run_Cli({QStringLiteral("dump"), conf.File(QStringLiteral("bin/bank1.bin"))});
    EXPECT_EQ(bank1.exit_code, 0);
    // The first line gives the kind, the size and how the kind was chosen; here "bank1" in the
    // file name decides.
    EXPECT_TRUE(bank1.out.startsWith("bank1, 2048 bytes (kind chosen by the file name)\n")) << bank1.out.toStdString();
    // Each field line is hex offset, size, name and value; the checksum at 0x7FC with size 4 ends
    // at 0x800 = 2048, the last bytes of the block.
    for (const char* line : {"0x000    4  DNet_Baudrate = 500000\n", "0x028    4  Eth_IP_Address = \"192.168.0.10\"\n",
                             "0x590    4  MQTT_Area_Address = 0x80000\n", "0x7FC    4  Checksum = 4544\n"})
        EXPECT_TRUE(bank1.out.contains(line)) << line << "\n" << bank1.out.toStdString();
    EXPECT_FALSE(bank1.out.contains("problem"));

    // The kind comes from the content when the name does not tell; JSON on request.
    QFile::copy(conf.File(QStringLiteral("bin/bank2.bin")), conf.File(QStringLiteral("area.img")));
    const Run_Result bank2 =
        Run_Cli({QStringLiteral("dump"), QStringLiteral("--json"), conf.File(QStringLiteral("area.img"))});
    EXPECT_EQ(bank2.exit_code, 0);
    const QJsonObject root = QJsonDocument::fromJson(bank2.out).object();
    EXPECT_EQ(root.value(QStringLiteral("kind")).toString(), QStringLiteral("bank2"));
    EXPECT_EQ(root.value(QStringLiteral("chosen_by")).toString(), QStringLiteral("content"));
    EXPECT_EQ(root.value(QStringLiteral("size")).toInteger(), 239);
    EXPECT_TRUE(root.value(QStringLiteral("problems")).toArray().isEmpty());
    QJsonObject output;
    // The field is found by name; if it is absent, output stays empty and the three checks below
    // fail.
    for (const QJsonValue& field : root.value(QStringLiteral("fields")).toArray()) {
        if (field.toObject().value(QStringLiteral("name")).toString() == u"Publish_Data[0].Output_Template")
            output = field.toObject();
    }
    // Offset 231 plus size 8 is 239, the image size, so this template is the last field of the
    // second bank.
    EXPECT_EQ(output.value(QStringLiteral("offset")).toInteger(), 231);
    EXPECT_EQ(output.value(QStringLiteral("size")).toInteger(), 8);
    EXPECT_EQ(output.value(QStringLiteral("value")).toString(), QStringLiteral("$VALUE$"));

    // Garbage is decoded as far as it goes, with its problems listed, and the exit says so.
    conf.Write(QStringLiteral("junk.bin"), QByteArray(300, '\xFF'));
    const Run_Result junk =
        Run_Cli({QStringLiteral("dump"), QStringLiteral("--bank2"), conf.File(QStringLiteral("junk.bin"))});
    EXPECT_EQ(junk.exit_code, 1);
    EXPECT_TRUE(junk.out.startsWith("bank2, 300 bytes (kind chosen by the option)\n")) << junk.out.toStdString();
    EXPECT_TRUE(junk.out.contains("problem: ")) << junk.out.toStdString();

    // A missing file gives exit 1 with a one-line message.
    const Run_Result missing = Run_Cli({QStringLiteral("dump"), conf.File(QStringLiteral("none.bin"))});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err.count('\n'), 1);
}

TEST(Cli, DumpChoosesTheKindByNameThenContentAndFailsOnProblems)
{
    Temp_Folder conf;
    Copy_Fixture(QStringLiteral("compile_worked_example"), conf);
    const Bank_Images images = Built_From(conf);
    // Flipping the low bit of the first checksum byte breaks the checksum while the size stays
    // 2048.
    QByteArray bad_sum = images.bank1;
    bad_sum[0x7FC] = static_cast<char>(bad_sum[0x7FC] ^ 1);
    QByteArray short_block = images.bank1;
    // One byte short: 2047 bytes, which the content rule cannot take as a block.
    short_block.chop(1);

    struct Case {
        const char* file;
        QByteArray bytes;
        const char* kind;
        const char* chosen_by;
        int exit_code;
    };
    // A name with exactly one bank word decides the kind whatever the bytes hold, case ignored;
    // otherwise the content decides, bank1 only for 2048 bytes with a holding checksum, else
    // bank2.
    const Case cases[] = {
        {"bank1.bin", images.bank1, "bank1", "name", 0},
        {"BANK2.BIN", images.bank2, "bank2", "name", 0},
        {"old_bank1_copy.bin", images.bank1, "bank1", "name", 0},
        {"bank1.bin", images.bank2, "bank1", "name", 1},    // the name wins; the size is a problem
        {"block.img", images.bank1, "bank1", "content", 0}, // 2048 bytes, checksum holds
        {"block.img", bad_sum, "bank2", "content", 1},      // the checksum fails: not a block
        {"block.img", short_block, "bank2", "content", 1},  // 2047 bytes
        {"area.img", images.bank2, "bank2", "content", 0},
        {"bank1_vs_bank2.bin", images.bank1, "bank1", "content", 0}, // both names: the content decides
        {"bank1.bin", bad_sum, "bank1", "name", 1},                  // a damaged block: checksum problem
    };
    for (const Case& c : cases) {
        const QString file = conf.File(QStringLiteral("d/") + QString::fromUtf8(c.file));
        QDir().mkpath(QFileInfo(file).path());
        // Names repeat across rows, so the old file is removed and each case starts from its own
        // bytes.
        QFile::remove(file);
        conf.Write(QStringLiteral("d/") + QString::fromUtf8(c.file), c.bytes);
        const Run_Result r = Run_Cli({QStringLiteral("dump"), QStringLiteral("--json"), file});
        const std::string what = std::string(c.file) + " " + std::to_string(c.bytes.size());
        EXPECT_EQ(r.exit_code, c.exit_code) << what << "\n" << r.out.toStdString();
        const QJsonObject root = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(root.value(QStringLiteral("kind")).toString(), QString::fromUtf8(c.kind)) << what;
        EXPECT_EQ(root.value(QStringLiteral("chosen_by")).toString(), QString::fromUtf8(c.chosen_by)) << what;
        // Problems are listed exactly when the exit is nonzero.
        EXPECT_EQ(root.value(QStringLiteral("problems")).toArray().isEmpty(), c.exit_code == 0) << what;
        // The text form gives the same exit and names the choice in its first line.
        const Run_Result text = Run_Cli({QStringLiteral("dump"), file});
        EXPECT_EQ(text.exit_code, c.exit_code) << what;
        // If the output has no newline, indexOf gives -1 and left(-1) returns all of it.
        const QByteArray first = text.out.left(text.out.indexOf('\n'));
        EXPECT_TRUE(first.startsWith(c.kind)) << what << " " << first.toStdString();
        EXPECT_TRUE(
            first.contains(c.chosen_by == std::string("name") ? "chosen by the file name" : "chosen by the content"))
            << what << " " << first.toStdString();
    }
}

// Pipes, devices, links and oversized files given to the CLI: refused at once, one line each,
// never waiting on a pipe nor reading a device, and nothing written outside the configuration.
TEST(Cli, HostileFilesAreRefusedWithoutWaitingOrGrowing)
{
    Temp_Folder conf;
    Temp_Folder outside;
    outside.Write(QStringLiteral("victim.bin"), "outside");
    // Where the system cannot make a pipe or a link, its rows are left out.
    const auto fifo = [](const QString& path) { return test::Place_Fifo(path); };
    struct Case {
        const char* entry; // below the configuration
        std::function<bool(const QString&)> make;
        QStringList args; // the path of the entry is appended
        const char* reason;
    };
    // Returns a maker bound to one target, so each row can link its own entry to a different
    // place.
    const auto link_to = [](const QString& target) {
        return [target](const QString& path) { return test::Place_Link(target, path); };
    };
    // Resizing an empty file to one byte over the input limit creates a large file without writing
    // its content; the row expects the limit printed as 67108864 bytes. It returns true even when
    // resize fails, leaving the failure to the EXPECT.
    const auto sparse = [](const QString& path) {
        QFile big(path);
        EXPECT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(Max_Input_File_Size + 1));
        return true;
    };
    const Case cases[] = {
        {"ParGen.xml", fifo, {QStringLiteral("compile")}, "it is not a regular file"},
        {"ParGen.xml", link_to(test::Device_Path()), {QStringLiteral("compile")}, "symbolic link"},
        {"MQTT_Set_Topic.xml", sparse, {QStringLiteral("compile")}, "more than the limit of 67108864 bytes"},
        {"bin/bank1.bin",
         link_to(outside.File(QStringLiteral("victim.bin"))),
         {QStringLiteral("compile")},
         "symbolic link"},
        {"pipe.bin", fifo, {QStringLiteral("dump")}, "it is not a regular file"},
        {"zero.bin", link_to(test::Device_Path()), {QStringLiteral("dump")}, "symbolic link"},
        {"big.bin",
         sparse,
         {QStringLiteral("dump"), QStringLiteral("--bank2")},
         "more than the limit of 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // The configuration is wiped and bin recreated for each row, so an entry from an earlier
        // row cannot affect the next.
        QDir(conf.Path()).removeRecursively();
        QDir().mkpath(conf.File(QStringLiteral("bin")));
        const QString entry = conf.File(QString::fromLatin1(c.entry));
        if (!c.make(entry))
            continue;
        const bool compile = c.args.first() == u"compile";
        // compile is given the configuration folder and meets the entry while reading or writing;
        // dump is given the entry itself.
        const Run_Result r = Run_Cli(c.args + QStringList{compile ? conf.Path() : entry});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        // The one-line message must name the offending path in native separators.
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(entry).toUtf8())) << r.err.toStdString();
        EXPECT_EQ(outside.Read(QStringLiteral("victim.bin")), "outside");
        if (compile) {
            // A refused compile stops before writing the second image.
            EXPECT_FALSE(QFileInfo::exists(conf.File(QStringLiteral("bin/bank2.bin"))));
        }
    }
}

TEST(Cli, LanguageTemplateReadsBackToTheDefaultTable)
{
    const Run_Result r = Run_Cli({QStringLiteral("lng-template")});
    ASSERT_EQ(r.exit_code, 0);
    Temp_Folder folder;
    folder.Write(QStringLiteral("Template.lng"), r.out);
    // Every string is first set to "-", so a text the template leaves out would stay "-" and be
    // counted as differing below.
    String_Table loaded;
    for (int i = 0; i < loaded.String_Count(); ++i)
        loaded.Set(i, QStringLiteral("-"));
    ASSERT_TRUE(Load_Language_File(loaded, folder.File(QStringLiteral("Template.lng"))));
    const String_Table defaults;
    int differing = 0;
    for (int i = 0; i < defaults.String_Count(); ++i)
        differing += loaded[i] != defaults[i] ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(loaded[73], defaults[73]);
}

TEST(Cli, BuildWritesEnglishFromTheTemplateAndListsItWithItsFlag)
{
    // English.lng beside the programs is the template itself (behind the byte-order mark that every
    // shipped language file has), so choosing English brings back exactly the default texts.
    const QString language_dir = QStringLiteral(KT_BIN_DIR "/LANGUAGE");
    QFile english(language_dir + QStringLiteral("/English.lng"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly)) << english.fileName().toStdString();
    const Run_Result r = Run_Cli({QStringLiteral("lng-template")});
    ASSERT_EQ(r.exit_code, 0);
    // The shipped English file must equal the UTF-8 byte-order mark followed by the template's
    // bytes.
    EXPECT_EQ(english.readAll(), QByteArray("\xEF\xBB\xBF") + r.out);

    const QStringList files = Language_Files(language_dir);
    EXPECT_TRUE(files.contains(QStringLiteral("English.lng"))) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(QStringLiteral("Italiano.lng")));
    const Language_Page page = Make_Language_Page(files, 1, language_dir);
    // Names and Pictures are parallel lists, so the index of "English" also selects its picture,
    // which must exist and load as an image.
    const qsizetype slot = page.Names.indexOf(QStringLiteral("English"));
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(page.Pictures.at(slot).endsWith(QStringLiteral("English.bmp")));
    EXPECT_FALSE(QImage(page.Pictures.at(slot)).isNull());

    // Back from Italian to English.
    String_Table table;
    QString name = QStringLiteral("Italiano");
    // Init_Language takes the name as a modifiable string; the check below confirms that a known
    // language leaves it unchanged.
    Init_Language(table, language_dir, name);
    // Italian must change string 15 away from its default, so that switching back to English is
    // observable.
    ASSERT_NE(table[15], String_Table()[15]);
    name = QStringLiteral("English");
    Init_Language(table, language_dir, name);
    EXPECT_EQ(name, QStringLiteral("English"));
    const String_Table defaults;
    // After switching back, every string equals its default, so nothing from Italian remains.
    for (int i = 0; i < defaults.String_Count(); ++i)
        ASSERT_EQ(table[i], defaults[i]) << i;
}

// Two configurations that differ in the server port and one publish row; their folders and
// their images compared, in text and JSON, and the exit codes.
TEST(Cli, DiffOfImagesAndFolders)
{
    Temp_Folder dir;
    // Builds a topic document with one publish row; the two configurations differ only in its
    // Position cell.
    const auto topics = [](const char* position) {
        Topic_Table_Data publish(Topic_Table_Kind::Publish);
        Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
        publish.Set_Cell(1, Publish_Col::Topic, QStringLiteral("a/1"));
        publish.Set_Cell(1, Publish_Col::Retained, QStringLiteral("N"));
        publish.Set_Cell(1, Publish_Col::QoS, QStringLiteral("0"));
        publish.Set_Cell(1, Publish_Col::Data_Type, QStringLiteral("INT"));
        publish.Set_Cell(1, Publish_Col::Dimension, QStringLiteral("1"));
        publish.Set_Cell(1, Publish_Col::Position, QString::fromLatin1(position));
        return Serialize_Topic_Document(publish, subscribe);
    };
    const QByteArray topics_a = topics("10");
    const QByteArray topics_b = topics("12");
    // The two ParGen documents differ only in the server port.
    dir.Write(QStringLiteral("A/ParGen.xml"), "<Par_Gen><MQTT_Server_Port>1883</MQTT_Server_Port></Par_Gen>");
    dir.Write(QStringLiteral("A/MQTT_Set_Topic.xml"), topics_a);
    dir.Write(QStringLiteral("B/ParGen.xml"), "<Par_Gen><MQTT_Server_Port>8883</MQTT_Server_Port></Par_Gen>");
    dir.Write(QStringLiteral("B/MQTT_Set_Topic.xml"), topics_b);
    const QString a = dir.File(QStringLiteral("A"));
    const QString b = dir.File(QStringLiteral("B"));

    Run_Result r = Run_Cli({QStringLiteral("diff"), a, b});
    EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
    // One line per difference, prefixed with the bank; any difference gives exit 1.
    EXPECT_EQ(r.out, QByteArray("bank2: Server Port: 1883 -> 8883\nbank2: publish row 1 Position: 10 -> 12\n"));
    // Comparing folders builds in memory only; no bin folder appears.
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("A/bin")))); // nothing written

    r = Run_Cli({QStringLiteral("diff"), QStringLiteral("--json"), a, b});
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    EXPECT_FALSE(json.value(u"equal").toBool());
    EXPECT_TRUE(json.value(u"bank1").toObject().value(u"equal").toBool());
    const QJsonObject row = json.value(u"bank2").toObject().value(u"rows").toArray().at(0).toObject();
    EXPECT_EQ(row.value(u"row").toInt(), 1);
    // The first changed field of row 1 reports its new position, 12, as an integer.
    EXPECT_EQ(row.value(u"fields").toArray().at(0).toObject().value(u"after").toInt(), 12);

    // A folder compared with itself is equal: exit 0.
    EXPECT_EQ(Run_Cli({QStringLiteral("diff"), a, a}).exit_code, 0);

    // the images themselves
    ASSERT_EQ(Run_Cli({QStringLiteral("compile"), a}).exit_code, 0);
    ASSERT_EQ(Run_Cli({QStringLiteral("compile"), b}).exit_code, 0);
    r = Run_Cli({QStringLiteral("diff"), dir.File(QStringLiteral("A/bin/bank2.bin")),
                 dir.File(QStringLiteral("B/bin/bank2.bin"))});
    // The port and the publish row live in the second bank only, so comparing the compiled second
    // banks shows the same lines.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.startsWith("bank2: Server Port: 1883 -> 8883\n"));
    r = Run_Cli({QStringLiteral("diff"), dir.File(QStringLiteral("A/bin/bank1.bin")),
                 dir.File(QStringLiteral("B/bin/bank1.bin"))});
    // The first banks are equal: exit 0 and no output.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.isEmpty());

    // usage errors and files that cannot be compared
    struct Case {
        QStringList args;
        const char* err_contains;
    };
    // Wrong argument counts, a folder paired with an image, images of two kinds and unknown
    // options are all usage errors with exit 2.
    const Case errors[] = {
        {{QStringLiteral("diff"), a}, "two images or two configuration folders"},
        {{QStringLiteral("diff"), a, dir.File(QStringLiteral("B/bin/bank1.bin"))}, "not one of each"},
        {{QStringLiteral("diff"), dir.File(QStringLiteral("A/bin/bank1.bin")),
          dir.File(QStringLiteral("B/bin/bank2.bin"))},
         "not images of one kind"},
        {{QStringLiteral("diff"), QStringLiteral("--what"), a, b}, "unknown option --what"},
    };
    for (const Case& c : errors) {
        r = Run_Cli(c.args);
        EXPECT_EQ(r.exit_code, 2) << c.err_contains;
        EXPECT_TRUE(r.err.contains(c.err_contains)) << r.err.toStdString();
    }
    // An unterminated ParGen makes the folder unreadable; diff treats this as exit 2 with one
    // line, whereas a refused compile above exits 1.
    dir.Write(QStringLiteral("C/ParGen.xml"), "<Par_Gen");
    r = Run_Cli({QStringLiteral("diff"), a, dir.File(QStringLiteral("C"))});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

TEST(Cli, HistoryListsTheArchiveNewestFirst)
{
    Temp_Folder dir;
    // A minimal ParGen compiled first, so the folder holds images to archive.
    dir.Write(QStringLiteral("P/ParGen.xml"), "<Par_Gen/>");
    ASSERT_EQ(Run_Cli({QStringLiteral("compile"), dir.File(QStringLiteral("P"))}).exit_code, 0);
    const QString conf = dir.File(QStringLiteral("P"));
    const Update_Job job{QStringLiteral("192.168.0.10"), Update_Option::Configuration, true,
                         dir.File(QStringLiteral("MASTER")), conf};
    // Archive time is fixed in UTC, so the printed times and the entry id are known in advance.
    const auto first = Archive_Update(conf, job, Build_Update_Job(job),
                                      QDateTime(QDate(2026, 12, 12), QTime(10, 31, 5), QTimeZone::utc()));
    ASSERT_TRUE(first.error.isEmpty());
    History_Entry e = first.entry;
    // The first update is given an outcome: ended with exit code 3 after 4200 ms, printed as "4.2
    // s". The second gets none, so it reads as interrupted.
    ASSERT_TRUE(Record_Outcome(e, {Program_Wait::Ended, 3, 4200}).isEmpty());
    ASSERT_TRUE(Archive_Update(conf, job, Build_Update_Job(job),
                               QDateTime(QDate(2026, 12, 12), QTime(11, 0, 0), QTimeZone::utc()))
                    .error.isEmpty());

    Run_Result r = Run_Cli({QStringLiteral("history"), conf});
    EXPECT_EQ(r.exit_code, 0);
    // Newest first: the later archive, with no recorded outcome, is listed before the earlier one.
    EXPECT_EQ(r.out,
              QByteArray("2026-12-12T11:00:00Z  192.168.0.10  configuration  interrupted: not known whether the "
                         "device got the images\n"
                         "2026-12-12T10:31:05Z  192.168.0.10  configuration  ended (exit code 3) after 4.2 s\n"));
    r = Run_Cli({QStringLiteral("history"), QStringLiteral("--json"), conf});
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toObject().value(u"exit_code").toInt(), 3);
    // The id is the archive time in the same form as the printed time, with hyphens in place of
    // the colons.
    EXPECT_EQ(list[1].toObject().value(u"id").toString(), QStringLiteral("2026-12-12T10-31-05Z"));
    // A folder with no archive exits 1; a missing folder argument is a usage error, exit 2.
    EXPECT_EQ(Run_Cli({QStringLiteral("history"), dir.File(QStringLiteral("none"))}).exit_code, 1);
    EXPECT_EQ(Run_Cli({QStringLiteral("history")}).exit_code, 2);
}

} // namespace
} // namespace kt
