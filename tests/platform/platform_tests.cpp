// SPDX-License-Identifier: MIT
// The platform's questions about programs, folders and sockets, on this system.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/programs.h"
#include "platform/sockets.h"
#include "temp_folder.h"

namespace kt {
namespace {

TEST(PlatformPrograms, OnlyAFileThisUserMayRunIsAProgram)
{
    test::Temp_Folder f;
    f.Write(QStringLiteral("runs"), "#!/bin/sh\nexit 0\n");
    // Only "runs" is given the owner's execute bit here; "plain" keeps the permissions Write
    // leaves it, and the test expects it not to count as a program.
    QFile::setPermissions(f.File(QStringLiteral("runs")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.Write(QStringLiteral("plain"), "#!/bin/sh\nexit 0\n");
    QDir().mkpath(f.File(QStringLiteral("folder")));
    // The folder gets the same execute bit as "runs", so the case shows that the bit alone does
    // not make a folder a program.
    QFile::setPermissions(f.File(QStringLiteral("folder")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); // searchable, not runnable
    // A symbolic link is judged by the file it points to, so "link-to-runs" is expected to count
    // as a program.
    QFile::link(f.File(QStringLiteral("runs")), f.File(QStringLiteral("link-to-runs")));
    struct Case {
        const char* name;
        bool program;
    };
    // The cases cover a runnable file, a link to it, a file without the bit, a folder and a path
    // that does not exist; only the first two count as programs.
    for (const Case c : {Case{"runs", true}, Case{"link-to-runs", true}, Case{"plain", false}, Case{"folder", false},
                         Case{"missing", false}}) {
        EXPECT_EQ(Is_Executable_Program(f.File(QString::fromLatin1(c.name))), c.program) << c.name;
    }
}

// A sibling found beside the program's folder wins; otherwise the private folder is used; when the
// sibling is in neither, the answer is the program's own folder.
TEST(PlatformPrograms, ASiblingProgramIsBesideOrInThePackagesPrivateFolder)
{
    // An installed tree <prefix>/bin with <prefix>/libexec/kt40518, and a portable folder.
    test::Temp_Folder f;
    f.Write(QStringLiteral("usr/bin/kt40518"), "x");
    f.Write(QStringLiteral("usr/bin/both"), "x");
    f.Write(QStringLiteral("usr/libexec/kt40518/both"), "x");
    f.Write(QStringLiteral("usr/libexec/kt40518/private"), "x");
    f.Write(QStringLiteral("copy/private"), "x");
    // Paths are turned to native separators so they compare equal to the form the platform calls
    // return.
    const auto at = [&](const char* relative) {
        return QDir::toNativeSeparators(f.File(QString::fromLatin1(relative)));
    };
    struct Case {
        const char* program_dir;
        const char* name;
        const char* found_in;
    };
    const Case cases[] = {
        {"usr/bin", "both", "usr/bin"},                // beside wins
        {"usr/bin", "private", "usr/libexec/kt40518"}, // only in the private folder
        {"usr/bin", "missing", "usr/bin"},             // nowhere: where it would be
        {"copy", "private", "copy"},                   // a portable folder keeps it beside
        {"copy", "missing", "copy"},
        {"usr/libexec/kt40518", "private", "usr/libexec/kt40518"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program_dir) + " " + c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(Sibling_Program_Dir(at(c.program_dir), name), at(c.found_in));
        // Sibling_Program_Path is given the folder with a trailing separator and is expected to
        // return the file path in the same folder Sibling_Program_Dir picks.
        EXPECT_EQ(Sibling_Program_Path(at(c.program_dir) + QDir::separator(), name),
                  at(c.found_in) + QDir::separator() + name);
    }
    EXPECT_EQ(Program_File_Name(QLatin1StringView("kt40518-cli-broker")), QStringLiteral("kt40518-cli-broker"));
    // On this system the updater's name has no suffix.
    EXPECT_EQ(Updater_Program_Name(), QStringLiteral("Ethernet_Update"));
}

TEST(PlatformSockets, APeerAndAConnectErrorAreToldApart)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // The five-second bound makes a failed connect fail the test instead of hanging it.
    ASSERT_TRUE(client.waitForConnected(5000));
    const int connected = int(client.socketDescriptor());
    EXPECT_TRUE(Socket_Peer_Connected(connected));
    EXPECT_EQ(Socket_Connect_Error(connected), 0);

    // A bound socket without a peer, and a handle that is no socket.
    QUdpSocket unconnected;
    // Port 0 lets the system pick a free port; the socket is bound but has no peer.
    ASSERT_TRUE(unconnected.bind(QHostAddress::LocalHost, 0));
    EXPECT_FALSE(Socket_Peer_Connected(int(unconnected.socketDescriptor())));
    test::Temp_Folder f;
    f.Write(QStringLiteral("plain"), "x");
    QFile plain(f.File(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Socket_Peer_Connected(plain.handle()));
    // A file handle is refused as a peer, and its connect error is ENOTSOCK, the errno for a
    // descriptor that is not a socket.
    EXPECT_EQ(Socket_Connect_Error(plain.handle()), ENOTSOCK);
}

TEST(PlatformPrograms, WritableFolder)
{
    test::Temp_Folder f;
    EXPECT_TRUE(Is_Writable_Folder(f.Path()));
    // A path that does not exist is not a writable folder.
    EXPECT_FALSE(Is_Writable_Folder(f.File(QStringLiteral("missing"))));
}

TEST(PlatformPrograms, AHandOverThatCannotStartSaysWhy)
{
    test::Temp_Folder f;
    // Handing over to a program that does not exist must report that it did not start and give a
    // non-empty reason.
    const Program_Handover run = Hand_Over_To_Program(f.File(QStringLiteral("missing")), {QStringLiteral("check")});
    EXPECT_FALSE(run.started);
    EXPECT_FALSE(run.error.isEmpty());
}

} // namespace
} // namespace kt
