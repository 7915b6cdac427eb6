// SPDX-License-Identifier: MIT
// The platform's questions about programs and folders, on this system.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/programs.h"
#include "temp_folder.h"

namespace kt {
namespace {

TEST(PlatformPrograms, OnlyAFileThisUserMayRunIsAProgram)
{
    test::Temp_Folder f;
    f.Write(QStringLiteral("runs"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(f.File(QStringLiteral("runs")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.Write(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n");
    QDir().mkpath(f.File(QStringLiteral("folder")));
    QFile::setPermissions(f.File(QStringLiteral("folder")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // searchable, not runnable
    QFile::link(f.File(QStringLiteral("runs")), f.File(QStringLiteral("link-to-runs")));
    struct Case {
        const char* name;
        bool program;
    };
    for (const Case c : {Case{"runs", true}, Case{"link-to-runs", true}, Case{"plain", false}, Case{"folder", false},
                         Case{"missing", false}}) {
        EXPECT_EQ(Is_Executable_Program(f.File(QString::fromLatin1(c.name))), c.program) << c.name;
    }
}

TEST(PlatformPrograms, WritableFolder)
{
    test::Temp_Folder f;
    EXPECT_TRUE(Is_Writable_Folder(f.Path()));
    EXPECT_FALSE(Is_Writable_Folder(f.File(QStringLiteral("missing"))));
}

TEST(PlatformPrograms, AHandOverThatCannotStartSaysWhy)
{
    test::Temp_Folder f;
    const Program_Handover run = Hand_Over_To_Program(f.File(QStringLiteral("missing")), {QStringLiteral("check")});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.error.isEmpty());
}

} // namespace
} // namespace kt
