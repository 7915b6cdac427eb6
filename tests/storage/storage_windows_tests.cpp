// SPDX-License-Identifier: MIT
// The storage layer in Windows' own terms: reparse points refused, pipes refused, the image pair
// committed by its marker and completed by every reader, whole pairs after hard kills.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <windows.h>

#include "compiler/compile_pipeline.h"
#include "crash_versions.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "storage/file_pair.h"
#include "storage/os_error.h"
#include "storage/staged_folder.h"
#include "temp_folder.h"

namespace kt {
namespace {

// Converts a Qt path to backslash separators and a UTF-16 wide string, the form the W-suffixed
// Win32 calls below take.
std::wstring Wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Reads straight through QFile, not through the storage layer, so the check sees the bytes on
// disk; a file that cannot be opened gives an empty array.
QByteArray Bytes_Of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// gtest makes a new fixture for each test, so each test has its own temp folder; Path joins a
// relative name below it.
class Storage_Windows : public ::testing::Test {
  protected:
    test::Temp_Folder temp;
    QString Path(const QString& name) const { return QDir(temp.Path()).filePath(name); }
};

TEST_F(Storage_Windows, ReparsePointsAreRefusedByEveryReaderAndWriter)
{
    ASSERT_TRUE(Atomic_Save(Path(QStringLiteral("real.xml")), "<a/>").isEmpty());
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("real_folder"))));
    // A flag of 0 makes a file link. Making links can need a privilege the run lacks, so a failure
    // skips the test instead of failing it.
    const bool file_link = ::CreateSymbolicLinkW(Wide(Path(QStringLiteral("link.xml"))).c_str(),
                                                 Wide(Path(QStringLiteral("real.xml"))).c_str(), 0);
    const bool folder_link =
        ::CreateSymbolicLinkW(Wide(Path(QStringLiteral("linked_folder"))).c_str(),
                              Wide(Path(QStringLiteral("real_folder"))).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    // Wine answers CreateSymbolicLinkW with success and makes nothing.
    const auto made = [this](const char* name) {
        const DWORD attributes = ::GetFileAttributesW(Wide(Path(QLatin1String(name))).c_str());
        // INVALID_FILE_ATTRIBUTES means nothing exists at the path; otherwise the reparse-point
        // bit must be set for the link to count as made.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (!file_link || !folder_link || !made("link.xml") || !made("linked_folder"))
        GTEST_SKIP() << "symbolic links cannot be made here";
    // Written through the real folder, not the link, so the linked folder has a real file to lead
    // to.
    ASSERT_TRUE(Atomic_Save(Path(QStringLiteral("real_folder/inside.xml")), "<b/>").isEmpty());

    EXPECT_TRUE(Is_Link(Path(QStringLiteral("link.xml"))));
    // With a trailing separator the path must still be judged as the link itself.
    EXPECT_TRUE(Is_Link(Path(QStringLiteral("linked_folder\\"))));
    EXPECT_FALSE(Is_Link(Path(QStringLiteral("real.xml"))));

    const File_Read read = Read_Bounded_File(Path(QStringLiteral("link.xml")));
    EXPECT_EQ(read.status, File_Read_Status::Failed);
    // The reason is compared word for word with the one text every link refusal carries.
    EXPECT_EQ(read.error, Link_Refused_Reason());
    // The file itself is ordinary; the read is refused because the folder on its way is a link.
    const File_Read below = Read_Bounded_File_Below(Path(QStringLiteral("linked_folder")),
                                                    Path(QStringLiteral("linked_folder/inside.xml")));
    EXPECT_EQ(below.status, File_Read_Status::Failed);
    EXPECT_FALSE(Linked_Folder_Refusal(Path(QStringLiteral("linked_folder"))).isEmpty());

    // Nothing is written through the link: the file it leads to keeps its bytes.
    EXPECT_FALSE(Atomic_Save(Path(QStringLiteral("link.xml")), "<changed/>").isEmpty());
    // The link's target is read directly, so a write that followed the link would show up here.
    EXPECT_EQ(Bytes_Of(Path(QStringLiteral("real.xml"))), "<a/>");
    const QByteArray image("x");
    // A pair written into a linked folder must be refused as a folder, and no image may appear in
    // the real folder it leads to.
    const Pair_Write_Error pair =
        Write_File_Pair(Path(QStringLiteral("linked_folder")), {"bank1.bin", &image}, {"bank2.bin", &image});
    EXPECT_EQ(pair.kind, Pair_Write_Error::Kind::Folder_Refused);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("real_folder/bank1.bin"))));
}

TEST_F(Storage_Windows, ReadsRefuseFoldersPipesAndDevicesWithoutWaiting)
{
    // The process id makes the pipe name unique, so parallel test runs do not collide.
    const QString pipe = QStringLiteral("\\\\.\\pipe\\kt40518-storage-test-%1").arg(::GetCurrentProcessId());
    // Nothing is ever written to this pipe, so a reader that opened it and waited for data would
    // hang the test.
    const HANDLE server =
        ::CreateNamedPipeW(Wide(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    // Folder, pipe and the NUL device fail; a missing file, even below a missing folder, is
    // Absent, a separate status.
    const struct {
        QString path;
        File_Read_Status status;
    } cases[] = {
        {temp.Path(), File_Read_Status::Failed},
        {pipe, File_Read_Status::Failed},
        {QStringLiteral("NUL"), File_Read_Status::Failed},
        {Path(QStringLiteral("absent.xml")), File_Read_Status::Absent},
        {Path(QStringLiteral("absent_folder/absent.xml")), File_Read_Status::Absent},
    };
    for (const auto& c : cases) {
        const File_Read read = Read_Bounded_File(c.path);
        EXPECT_EQ(read.status, c.status) << c.path.toStdString();
        // No case may return any bytes, not even the refused ones.
        EXPECT_TRUE(read.bytes.isEmpty()) << c.path.toStdString();
    }
    ::CloseHandle(server);
}

TEST_F(Storage_Windows, ErrorTextsAreTheSystemsOwn)
{
    EXPECT_FALSE(Os_Error_Text(EEXIST).isEmpty());
    // Windows error codes are passed negated, beside plain errno values.
    EXPECT_FALSE(Os_Error_Text(-static_cast<int>(ERROR_SHARING_VIOLATION)).isEmpty());
    EXPECT_NE(Os_Error_Text(ENOENT), Os_Error_Text(EACCES));
    const QString refused = Atomic_Save(Path(QStringLiteral("absent_folder/x.xml")), "x");
    // Each write refusal starts with this prefix, whatever the system's own text after it.
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Cannot write ")));
}

// A marker left by a write killed after its commit: whoever reads a file of the folder first
// finds the new pair whole; without a marker, what an uncommitted write left is never read.
TEST_F(Storage_Windows, ReadersCompleteACommittedPairAndIgnoreAnUncommittedOne)
{
    const QString bin = Path(QStringLiteral("bin"));
    const QByteArray old1("old-1"), old2("old-2"), new1("new-1"), new2("new-2");
    // An empty Pair_Write_Error converts to false, so this asserts the old pair was written.
    ASSERT_FALSE(Write_File_Pair(bin, {"bank1.bin", &old1}, {"bank2.bin", &old2}));
    const QDir dir(bin);

    // Killed after the first move: bank1 is new, bank2 old, the marker lists both moves.
    ASSERT_TRUE(Atomic_Save(dir.filePath(QStringLiteral(".pair-new-bank2.bin")), new2).isEmpty());
    ASSERT_TRUE(Atomic_Save(dir.filePath(QStringLiteral("bank1.bin")), new1).isEmpty());
    ASSERT_TRUE(Atomic_Save(dir.filePath(QStringLiteral(".pair-commit")),
                            "KT40518 pair 1\nmove\t.pair-new-bank1.bin\tbank1.bin\n"
                            "move\t.pair-new-bank2.bin\tbank2.bin\n")
                    .isEmpty());
    // bank2 is read first, so this read must carry out the remaining move before returning.
    const File_Read second = Read_Bounded_File(dir.filePath(QStringLiteral("bank2.bin")));
    ASSERT_EQ(second.status, File_Read_Status::Ok);
    EXPECT_EQ(second.bytes, new2);
    EXPECT_EQ(Read_Bounded_File(dir.filePath(QStringLiteral("bank1.bin"))).bytes, new1);
    // A completed commit removes its marker.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral(".pair-commit"))));

    // Killed before the commit: the new files lie beside the old pair, which stays.
    ASSERT_TRUE(Atomic_Save(dir.filePath(QStringLiteral(".pair-new-bank1.bin")), old1).isEmpty());
    EXPECT_EQ(Read_Bounded_File(dir.filePath(QStringLiteral("bank1.bin"))).bytes, new1);
    ASSERT_FALSE(Write_File_Pair(bin, {"bank1.bin", &old1}, {"bank2.bin", &old2}));
    // After a fresh pair write only the two images remain; the stray staged file is gone. QDir
    // sorts by name, so the order is fixed.
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden).join(u' '), QStringLiteral("bank1.bin bank2.bin"));

    // A marker that names anything but plain names inside the folder is never carried out.
    ASSERT_TRUE(
        Atomic_Save(dir.filePath(QStringLiteral(".pair-commit")), "KT40518 pair 1\nmove\t..\\outside.bin\tbank1.bin\n")
            .isEmpty());
    const File_Read refused = Read_Bounded_File(dir.filePath(QStringLiteral("bank1.bin")));
    EXPECT_EQ(refused.status, File_Read_Status::Failed);
}

TEST_F(Storage_Windows, ASecondMoveThatFailsLeavesTheOldPair)
{
    const QString bin = Path(QStringLiteral("bin"));
    const QByteArray old1("old-1"), old2("old-2"), new1("new-1"), new2("new-2");
    // Tried once over an existing pair and once into an empty folder.
    for (const bool had_pair : {true, false}) {
        // Each pass starts from a removed folder, so nothing from the previous pass counts.
        QDir(bin).removeRecursively();
        if (had_pair) {
            ASSERT_FALSE(Write_File_Pair(bin, {"bank1.bin", &old1}, {"bank2.bin", &old2}));
        }
        const Pair_Write_Error error =
            Write_File_Pair(bin, {"bank1.bin", &new1}, {"bank2.bin", &new2},
                            [](const char* step) { return QByteArray(step) == "second rename" ? EACCES : 0; });
        EXPECT_EQ(error.kind, Pair_Write_Error::Kind::File_Not_Written);
        const QStringList left = QDir(bin).entryList(QDir::Files | QDir::Hidden);
        if (had_pair) {
            EXPECT_EQ(Read_Bounded_File(QDir(bin).filePath(QStringLiteral("bank1.bin"))).bytes, old1);
            EXPECT_EQ(Read_Bounded_File(QDir(bin).filePath(QStringLiteral("bank2.bin"))).bytes, old2);
            EXPECT_EQ(left.join(u' '), QStringLiteral("bank1.bin bank2.bin"));
        } else {
            // With no earlier pair, nothing may remain: no half pair, no staged file, no marker.
            EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
        }
    }
}

TEST_F(Storage_Windows, StagingFoldersOfLivingRunsStayAndThoseOfEndedRunsGo)
{
    const QString prefix = QStringLiteral(".staging-");
    // A leftover staging folder, with a subfolder in it, stands for a run that has ended.
    ASSERT_TRUE(QDir().mkpath(Path(prefix + QStringLiteral("killed/sub"))));
    const Staging_Area living(temp.Path(), prefix);
    ASSERT_EQ(living.Error(), 0);
    // Opening a new area removes the ended run's folder, contents and all.
    EXPECT_FALSE(QFileInfo::exists(Path(prefix + QStringLiteral("killed"))));
    {
        Staging_Area::File file(living, QStringLiteral("big.bin"), Staged_Flush::Whole_Run);
        const QByteArray piece(100000, 'k');
        // Three pieces of 100000 bytes, so the published file must be 300000 bytes.
        for (int i = 0; i < 3; ++i)
            file.Write(piece.constData(), std::size_t(piece.size()));
        ASSERT_EQ(file.Close(), 0);
    }
    // A second area opened while the first still lives must leave the first's folder in place.
    const Staging_Area second(temp.Path(), prefix);
    ASSERT_EQ(second.Error(), 0);
    EXPECT_TRUE(QFileInfo::exists(living.Path()));
    EXPECT_EQ(living.Publish(QStringLiteral("big.bin"), Path(QStringLiteral("big.bin")), Staged_Flush::Each_File), 0);
    EXPECT_EQ(QFileInfo(Path(QStringLiteral("big.bin"))).size(), 300000);
    ASSERT_EQ(living.Write_File(QStringLiteral("again.bin"), "x", 1, Staged_Flush::Each_File), 0);
    // Publishing onto an existing file returns EEXIST instead of replacing it.
    EXPECT_EQ(living.Publish(QStringLiteral("again.bin"), Path(QStringLiteral("big.bin")), Staged_Flush::Each_File),
              EEXIST);
}

// The writer of tests/crash saves two versions of the pair in turn; it is killed (TerminateProcess)
// at random moments, and the pair read back through the storage layer is always one whole version.
TEST_F(Storage_Windows, KilledWhileWritingThePairLeavesAWholePair)
{
    const QString writer = QStringLiteral(KT_BIN_DIR "/crash_writer.exe");
    if (!QFile::exists(writer))
        GTEST_SKIP() << "crash_writer.exe was not built";
    const Bank_Images versions[2] = {test::Images_Version(0), test::Images_Version(1)};
    const QString bin = Path(QStringLiteral("bin"));
    // The number of rounds can be raised through the environment; it is 8 otherwise.
    const int rounds =
        qEnvironmentVariableIsSet("KT_CRASH_ROUNDS") ? qEnvironmentVariableIntValue("KT_CRASH_ROUNDS") : 8;
    // The kill delays come from a seed printed here and named by a failure; KT_CRASH_SEED repeats
    // them, as for the kills of tests/crash.
    bool given = false;
    // An unset or unreadable KT_CRASH_SEED leaves given false, and a fresh system seed is drawn.
    const quint32 given_seed = qEnvironmentVariable("KT_CRASH_SEED").toUInt(&given);
    const quint32 seed = given ? given_seed : QRandomGenerator::system()->generate();
    // Printed to standard output, so the seed is seen even when the run passes.
    std::printf("kill times from seed %u (KT_CRASH_SEED=%u repeats them)\n", seed, seed);
    SCOPED_TRACE("kill times from seed " + std::to_string(seed) + " (KT_CRASH_SEED)");
    QRandomGenerator kill_times(seed);
    int mixed = 0;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.start(writer, {QStringLiteral("images"), temp.Path()});
        // The writer's first output is awaited, so a pair exists before any kill.
        ASSERT_TRUE(process.waitForReadyRead(60000)) << "the writer never saved";
        // The delay before the kill lies from 5 to 299 milliseconds; the upper bound is excluded.
        QThread::msleep(kill_times.bounded(5, 300));
        process.kill();
        process.waitForFinished(60000);
        const QByteArray bank1 = Read_Bounded_File(QDir(bin).filePath(QStringLiteral("bank1.bin"))).bytes;
        const QByteArray bank2 = Read_Bounded_File(QDir(bin).filePath(QStringLiteral("bank2.bin"))).bytes;
        // Whole only when both banks come from the same version; a bank from each version, or an
        // empty read, counts as mixed.
        const bool whole = (bank1 == versions[0].bank1 && bank2 == versions[0].bank2) ||
                           (bank1 == versions[1].bank1 && bank2 == versions[1].bank2);
        mixed += whole ? 0 : 1;
    }
    std::printf("%d kills, %d torn or mixed\n", rounds, mixed);
    // Every round must have left a whole pair.
    EXPECT_EQ(mixed, 0);
}

} // namespace
} // namespace kt
