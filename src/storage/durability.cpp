// SPDX-License-Identifier: MIT
#include "storage/durability.h"

#include <QFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kt {

#ifndef Q_OS_WIN

int Flush_Before_Publish(int fd)
{
    return ::fsync(fd) == 0 ? 0 : errno;
}

int Flush_Folder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int Flush_File_System(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
#ifdef Q_OS_LINUX
    int error = ::syncfs(fd) == 0 ? 0 : errno;
#else
    ::sync();
    int error = 0;
#endif
    if (::fsync(fd) != 0 && error == 0)
        error = errno;
    ::close(fd);
    return error;
}

#else

int Flush_Before_Publish(int)
{
    return 0; // the platform's save file flushes before it renames
}

int Flush_Folder(const QString&)
{
    return 0;
}

int Flush_File_System(const QString&)
{
    return 0;
}

#endif

} // namespace kt
