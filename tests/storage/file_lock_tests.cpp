// SPDX-License-Identifier: MIT
// The lock file of the job folder: an exclusive lock of the operating system that a second open of
// the file cannot take, that a probe sees without taking it, whose record stays readable, that a
// started program can inherit, and that is refused on anything but a plain regular file.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/program_launcher.h"
#include "storage/bounded_file.h"
#include "storage/file_lock.h"
#include "temp_folder.h"
#include "wait_until.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kt {
namespace {

std::unique_ptr<File_Lock> Take(const QString& path, File_Lock::Take* outcome, QString* error = nullptr)
{
    QString ignored;
    return File_Lock::Try_Take(path, outcome, error ? error : &ignored);
}

TEST(FileLock, OneHolderAtATimeItsRecordReadable)
{
    test::Temp_Folder dir;
    const QString path = dir.File(QStringLiteral("job.lock"));
    EXPECT_EQ(Probe_File_Lock(path).state, Lock_State::Free) << "no file yet";

    File_Lock::Take outcome{};
    std::unique_ptr<File_Lock> first = Take(path, &outcome);
    ASSERT_TRUE(first);
    EXPECT_EQ(outcome, File_Lock::Take::Taken);
    ASSERT_TRUE(first->Write_Record("holder: one\n").isEmpty());
    ASSERT_TRUE(first->Write_Record("holder: two").isEmpty()) << "a shorter record replaces the longer";

    // another open of the same file, here in the same process, is refused while the first lives
    EXPECT_FALSE(Take(path, &outcome));
    EXPECT_EQ(outcome, File_Lock::Take::Held);
    EXPECT_EQ(Probe_File_Lock(path).state, Lock_State::Held);
    const File_Read record = Read_Bounded_File(path);
    ASSERT_EQ(record.status, File_Read_Status::Ok);
    EXPECT_EQ(record.bytes, QByteArray("holder: two"));

    first.reset();
    EXPECT_EQ(Probe_File_Lock(path).state, Lock_State::Free);
    EXPECT_TRUE(Take(path, &outcome));
}

TEST(FileLock, OnlyAPlainRegularFileCarriesTheLock)
{
    test::Temp_Folder dir;
    dir.Write(QStringLiteral("target"), QByteArray("x"));
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("target")), dir.File(QStringLiteral("link.lock"))));
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("absent")), dir.File(QStringLiteral("dangling.lock"))));
    ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("folder.lock"))));
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.File(QStringLiteral("fifo.lock"))).constData(), 0600), 0);
#endif
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"link.lock", "symbolic link"},
        {"dangling.lock", "symbolic link"},
        {"folder.lock", ""},
#ifndef _WIN32
        {"fifo.lock", "not a regular file"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.File(QString::fromLatin1(c.name));
        File_Lock::Take outcome{};
        QString error;
        EXPECT_FALSE(Take(path, &outcome, &error));
        EXPECT_EQ(outcome, File_Lock::Take::Failed);
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        EXPECT_EQ(Probe_File_Lock(path).state, Lock_State::Failed);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("absent")))) << "nothing made through a link";
}

#ifndef _WIN32
// A program started with the lock's descriptor holds the lock after this process let go of it,
// until it ends; its current folder is the one asked for.
TEST(FileLock, AStartedProgramInheritsTheLock)
{
    test::Temp_Folder dir;
    const QString path = dir.File(QStringLiteral("job.lock"));
    dir.Write(QStringLiteral("prog.sh"), QByteArray("#!/bin/sh\npwd > here.txt\nsleep 1\n"));
    QFile::setPermissions(dir.File(QStringLiteral("prog.sh")), QFile::ReadOwner | QFile::ExeOwner);
    ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("work"))));

    File_Lock::Take outcome{};
    std::unique_ptr<File_Lock> lock = Take(path, &outcome);
    ASSERT_TRUE(lock);
    System_Launcher launcher;
    Launch_Settings settings;
    settings.working_dir = dir.File(QStringLiteral("work"));
    settings.inherit_descriptor = lock->Inheritable_Descriptor();
    settings.own_process_group = true;
    std::unique_ptr<Running_Process> program = launcher.Start_With(dir.File(QStringLiteral("prog.sh")), settings);
    ASSERT_TRUE(program);
    lock.reset();
    EXPECT_EQ(Probe_File_Lock(path).state, Lock_State::Held) << "the program holds it";
    ASSERT_TRUE(test::Wait_Until([&] { return program->Has_Ended(); }, std::chrono::seconds(20)));
    EXPECT_EQ(Probe_File_Lock(path).state, Lock_State::Free);
    EXPECT_EQ(dir.Read(QStringLiteral("work/here.txt")).trimmed(),
              QFile::encodeName(QDir(dir.File(QStringLiteral("work"))).canonicalPath()));
}
#endif

} // namespace
} // namespace kt
