// SPDX-License-Identifier: MIT
#include "test_platform.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt::test {

QString Fifos_Unavailable()
{
    return {};
}

QString Links_Unavailable()
{
    return {};
}

QString Write_Stand_In(const QString& folder, const QString& name, const Stand_In_Script& script, bool executable)
{
    QByteArray body = "#!/bin/sh\n";
    if (script.pause_ms > 0)
        body += "sleep " + QByteArray::number(script.pause_ms / 1000.0) + "\n";
    if (!script.report.isEmpty()) {
        // With report_folder the line holds the argument count and the current folder; two
        // arguments run in /tmp/x write "2:/tmp/x".
        body += script.report_folder ? "echo \"$#:$(pwd)\"" : "echo done";
        body += " > \"" + QFile::encodeName(script.report) + "\"\n";
    }
    // "kill -9 $$" ends the shell itself by SIGKILL, so the launcher sees an end by signal instead
    // of an exit code.
    body += script.killed ? QByteArray("kill -9 $$\n") : "exit " + QByteArray::number(script.exit_code) + "\n";
    const QString path = folder + QStringLiteral("/") + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.close();
    // Without executable the file keeps the mode it was created with, which has no execute bit.
    if (executable)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QByteArray Stand_In_Folder_Text(const QString& folder)
{
    // The report's folder comes from pwd as raw file name bytes, so the local encoding is compared
    // here too.
    return QFile::encodeName(folder);
}

QString Signals_Unavailable()
{
    return {};
}

QString Execute_Permission_Unavailable()
{
    return {};
}

QString Folder_Exchange_Unavailable()
{
    return {};
}

bool Place_Fifo(const QString& path)
{
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
        return true;
    ADD_FAILURE() << "cannot make a FIFO at " << path.toStdString() << ": " << std::strerror(errno);
    return false;
}

bool Place_Link(const QString& target, const QString& link)
{
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0)
        return true;
    ADD_FAILURE() << "cannot link " << link.toStdString() << ": " << std::strerror(errno);
    return false;
}

QString Device_Path()
{
    return QStringLiteral("/dev/zero");
}

bool Has_Administrator_Rights()
{
    return ::geteuid() == 0;
}

QString Built_Program(const QString& name)
{
    return QStringLiteral(KT_BIN_DIR "/") + name;
}

QByteArray Console_Text(const QByteArray& output)
{
    return output;
}

Held_Folder::Held_Folder(const QString& path)
{
    // O_DIRECTORY makes the open fail on anything but a folder; O_CLOEXEC keeps the descriptor out
    // of programs the test starts.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The lock is advisory and taken without waiting: it keeps out only code that takes the same
    // lock, and a folder already locked leaves Held() false.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    Handle = fd;
}

Held_Folder::~Held_Folder()
{
    if (Handle != -1)
        ::close(static_cast<int>(Handle));
}

} // namespace kt::test
