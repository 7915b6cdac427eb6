// SPDX-License-Identifier: MIT
// Kills a process in the middle of saving a document or writing the images and checks that the
// files on disk are always one whole version, never a truncated file, and that the two images
// are always a pair of the same version.
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "crash_versions.h"
#include "storage/bounded_file.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "update/update_history.h"

namespace kt {
namespace {

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Kill_Case {
    const char* mode;
    QStringList files;                 // below the folder, read together as one set
    QList<QList<QByteArray>> versions; // per file: the bytes of version 0 and version 1
};

// The version every file of the set holds, or -1 when the set is torn or mixed: a truncated file,
// or files of different versions side by side (a new bank1.bin beside the old bank2.bin).
int Version_Of_Set(const Kill_Case& c, const QString& folder)
{
    QList<QByteArray> bytes;
    for (const QString& file : c.files)
        bytes.append(Read(QDir(folder).filePath(file)));
    for (int version = 0; version < 2; ++version) {
        bool all = true;
        for (qsizetype f = 0; f < c.files.size(); ++f)
            all = all && bytes[f] == c.versions[f][version];
        if (all)
            return version;
    }
    return -1;
}

// The moments of the kills come from one seed per run, printed at the start and named by every
// failure; KT_CRASH_SEED=N gives it, to kill a writer again after the same delays (the writer's
// own pace still varies from run to run, so a repeat aims at the same spots, not the same bytes).
quint32 Kill_Seed()
{
    static const quint32 seed = [] {
        bool given = false;
        const quint32 value = qEnvironmentVariable("KT_CRASH_SEED").toUInt(&given);
        const quint32 s = given ? value : QRandomGenerator::system()->generate();
        std::printf("kill times from seed %u (KT_CRASH_SEED=%u repeats them)\n", s, s);
        std::fflush(stdout);
        return s;
    }();
    return seed;
}

// Each test draws its kill delays from a generator of its own, seeded with the run's seed, so a
// test repeated alone with KT_CRASH_SEED gets the delays it had in the whole run.
class CrashSafety : public ::testing::Test {
  protected:
    int Kill_Delay_Ms(int low, int high) { return int(Kill_Times.bounded(low, high)); }

    QRandomGenerator Kill_Times{Kill_Seed()};
    ::testing::ScopedTrace Seed_Trace{__FILE__, __LINE__,
                                      "kill times from seed " + std::to_string(Kill_Seed()) + " (KT_CRASH_SEED)"};
};

// Starts the writer, lets it save for a random moment and kills it; the set of files must then be
// one whole version. The writer does nothing but save, so the kills land inside saves. Returns
// the number of rounds that found a torn or mixed set.
int Kill_Rounds(const Kill_Case& c, int rounds, QRandomGenerator& kill_times)
{
    test::Temp_Folder dir;
    bool seen[2] = {false, false};
    int mixed = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(KT_BIN_DIR "/crash_writer"), {QString::fromUtf8(c.mode), dir.Path()});
        // A writer that never saved (or is already gone) is not killed: its id would be 0, and
        // kill(0) reaches the whole process group, this test included.
        if (!writer.waitForStarted(10000) || !writer.waitForReadyRead(60000) || writer.processId() <= 0) {
            ADD_FAILURE() << c.mode << ": the writer never saved its first version";
            return rounds;
        }
        QThread::msleep(kill_times.bounded(5, 400));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);

        const int version = Version_Of_Set(c, dir.Path());
        if (version < 0) {
            ++mixed;
            ADD_FAILURE() << c.mode << " round " << round << ": " << c.files.join(u' ').toStdString()
                          << " are not one whole version";
        } else {
            seen[version] = true;
        }
    }
    // Both versions were found on disk at some kill: the writer got past its first save.
    EXPECT_TRUE(seen[0] && seen[1]) << c.mode;
    return mixed;
}

// KT_CRASH_ROUNDS sets the kills per case (16 unless given); the count of mixed sets is printed.
TEST_F(CrashSafety, KilledWhileSavingLeavesWholeFilesAndWholePairs)
{
    const Bank_Images images[2] = {test::Images_Version(0), test::Images_Version(1)};
    ASSERT_FALSE(images[0].bank2.isEmpty());
    ASSERT_NE(images[0].bank1, images[1].bank1);
    ASSERT_NE(images[0].bank2, images[1].bank2);
    const Kill_Case cases[] = {
        {"pargen",
         {QStringLiteral("ParGen.xml")},
         {{Serialize_Par_Gen(test::Par_Gen_Version(0)), Serialize_Par_Gen(test::Par_Gen_Version(1))}}},
        {"topics", {QStringLiteral("MQTT_Set_Topic.xml")}, {{test::Topic_Version(0), test::Topic_Version(1)}}},
        {"images",
         {QStringLiteral("bin/bank1.bin"), QStringLiteral("bin/bank2.bin")},
         {{images[0].bank1, images[1].bank1}, {images[0].bank2, images[1].bank2}}},
    };
    const int rounds =
        qEnvironmentVariableIsSet("KT_CRASH_ROUNDS") ? qEnvironmentVariableIntValue("KT_CRASH_ROUNDS") : 16;
    for (const Kill_Case& c : cases) {
        const int mixed = Kill_Rounds(c, rounds, Kill_Times);
        std::printf("%s: %d kills, %d torn or mixed\n", c.mode, rounds, mixed);
        EXPECT_EQ(mixed, 0) << c.mode;
    }
}

// After a kill at any moment the next write clears what the killed one left beside bin.
TEST_F(CrashSafety, NextWriteClearsTheLeftoversOfAKilledOne)
{
    test::Temp_Folder dir;
    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(KT_BIN_DIR "/crash_writer"), {QStringLiteral("images"), dir.Path()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(60000));
        ASSERT_GT(writer.processId(), 0);
        QThread::msleep(Kill_Delay_Ms(5, 100));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);
    }
    const Bank_Images images = test::Images_Version(0);
    ASSERT_FALSE(Write_Bank_Files(dir.File(QStringLiteral("bin")), images));
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("bin")});
    EXPECT_EQ(QDir(dir.File(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("bank1.bin"), QStringLiteral("bank2.bin")}));
    EXPECT_EQ(dir.Read(QStringLiteral("bin/bank1.bin")), images.bank1);
}

// Kills the pair writer of a bin that keeps a sub-folder: a kill after the exchange leaves the
// sub-folder in the old folder beside bin, and the next reader of bin through the storage layer
// puts it back before reading. After every kill and one read, bin holds a whole pair and its
// sub-folder, and nothing of the write is left beside it.
TEST_F(CrashSafety, ReaderOfBinCompletesAKilledWritesSubFolders)
{
    const Bank_Images images[2] = {test::Images_Version(0), test::Images_Version(1)};
    test::Temp_Folder dir;
    int away = 0; // kills that left the sub-folder outside bin: the reader had something to do
    const int rounds =
        qEnvironmentVariableIsSet("KT_CRASH_ROUNDS") ? qEnvironmentVariableIntValue("KT_CRASH_ROUNDS") : 16;
    for (int round = 0; round < rounds; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(KT_BIN_DIR "/crash_writer"), {QStringLiteral("images-kept"), dir.Path()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never wrote its first pair";
        ASSERT_GT(writer.processId(), 0);
        QThread::msleep(Kill_Delay_Ms(5, 200));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);

        SCOPED_TRACE("round " + std::to_string(round));
        if (!QFileInfo::exists(dir.File(QStringLiteral("bin/kept"))))
            ++away;
        const File_Read bank1 = Read_Bounded_File(dir.File(QStringLiteral("bin/bank1.bin")));
        ASSERT_EQ(bank1.status, File_Read_Status::Ok) << bank1.error.toStdString();
        const File_Read bank2 = Read_Bounded_File(dir.File(QStringLiteral("bin/bank2.bin")));
        ASSERT_EQ(bank2.status, File_Read_Status::Ok) << bank2.error.toStdString();
        EXPECT_TRUE((bank1.bytes == images[0].bank1 && bank2.bytes == images[0].bank2) ||
                    (bank1.bytes == images[1].bank1 && bank2.bytes == images[1].bank2));
        EXPECT_EQ(dir.Read(QStringLiteral("bin/kept/firmware.hex")), QByteArray("kept"));
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("bin")});
        if (HasFailure())
            return;
    }
    std::printf("images with a kept sub-folder: %d kills, %d left it outside bin\n", rounds, away);
}

// Kills the writer while it archives updates: every entry in the history is then one whole
// update (all its files of one version, its entry readable), never a part of one.
TEST_F(CrashSafety, KilledWhileArchivingLeavesWholeEntries)
{
    const test::History_Version versions[2] = {test::History_Files_Version(0), test::History_Files_Version(1)};
    int entries_seen = 0;
    bool seen[2] = {false, false};
    for (int round = 0; round < 12; ++round) {
        test::Temp_Folder dir; // a fresh folder each round keeps the history small
        QProcess writer;
        writer.start(QStringLiteral(KT_BIN_DIR "/crash_writer"), {QStringLiteral("history"), dir.Path()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never archived its first updates";
        QThread::msleep(Kill_Delay_Ms(5, 300));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);

        const QString conf = dir.File(QStringLiteral("conf"));
        const QDir history(History_Dir(conf));
        const QStringList folders = history.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        const QList<History_Entry> listed = List_History(conf);
        ASSERT_EQ(listed.size(), folders.size()) << "round " << round << ": a folder without a readable entry";
        for (const History_Entry& e : listed) {
            SCOPED_TRACE(e.id.toStdString());
            const int v = e.ip_address == u"127.0.0.1" ? 0 : 1;
            seen[v] = true;
            ++entries_seen;
            const QString src = dir.File(QStringLiteral("src%1").arg(v));
            EXPECT_EQ(Read(e.Bank1_Path()), versions[v].images.bank1);
            EXPECT_EQ(Read(e.Bank2_Path()), versions[v].images.bank2);
            EXPECT_EQ(Read(QDir(e.folder).filePath(QStringLiteral("ParGen.xml"))), versions[v].par_gen);
            EXPECT_EQ(Read(QDir(e.folder).filePath(QStringLiteral("MQTT_Set_Topic.xml"))), versions[v].topics);
            EXPECT_EQ(Read(QDir(e.folder).filePath(QStringLiteral("Ethernet_Update.xml"))),
                      Build_Update_Job(test::History_Job(v, src)));
            EXPECT_TRUE(e.result == History_Entry::Result::Pending ||
                        (e.result == History_Entry::Result::Ended && e.exit_code == 0));
        }
        if (HasFatalFailure() || HasFailure())
            return;
    }
    EXPECT_GE(entries_seen, 24); // at least the two announced per round
    EXPECT_TRUE(seen[0] && seen[1]);
}

// Kills the maker of a fleet at random moments: a device's folder either stands whole, its
// documents and images those of an uninterrupted run, or is not there under its name at all.
TEST_F(CrashSafety, KilledWhileMakingVariantsLeavesOnlyWholeDevices)
{
    test::Temp_Folder reference;
    Variant_Options options;
    options.out_dir = reference.Path();
    const Variant_Run made = Make_Variants(test::Fleet_Template(), test::Fleet_Sheet(40), options, String_Table());
    ASSERT_TRUE(made.Ok()) << made.sheet_problems.size() << " sheet problems; "
                           << (made.lines.isEmpty() ? std::string() : made.lines.front().reason.toStdString());
    const QStringList files = {QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml"),
                               QStringLiteral("bin/bank1.bin"), QStringLiteral("bin/bank2.bin")};
    int whole = 0;
    for (int round = 0; round < 6; ++round) {
        test::Temp_Folder dir;
        QProcess writer;
        writer.start(QStringLiteral(KT_BIN_DIR "/crash_writer"), {QStringLiteral("variants"), dir.Path()});
        ASSERT_TRUE(writer.waitForStarted(10000));
        ASSERT_TRUE(writer.waitForReadyRead(60000)) << "the writer never made its first fleet";
        ASSERT_GT(writer.processId(), 0);
        QThread::msleep(Kill_Delay_Ms(5, 300));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(10000);

        for (const QString& run : QDir(dir.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir out(dir.File(run));
            // Only the staging folder of the killed run may be left beside the devices.
            for (const QString& hidden : out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                EXPECT_TRUE(!hidden.startsWith(u'.') || hidden.startsWith(QStringLiteral(".variants-")))
                    << hidden.toStdString();
            for (const QString& device : out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                SCOPED_TRACE((run + u'/' + device).toStdString());
                EXPECT_EQ(QDir(out.filePath(device)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                          (QStringList{QStringLiteral("bin"), QStringLiteral("MQTT_Set_Topic.xml"),
                                       QStringLiteral("ParGen.xml")}));
                for (const QString& file : files) // compared whole, not printed: a document is large
                    EXPECT_TRUE(Read(QDir(out.filePath(device)).filePath(file)) ==
                                Read(QDir(reference.File(device)).filePath(file)))
                        << file.toStdString() << " differs from an uninterrupted run's";
                ++whole;
            }
        }
        if (HasFailure())
            return;
    }
    EXPECT_GE(whole, 6 * 40); // at least the first fleet of every round
}

} // namespace
} // namespace kt
