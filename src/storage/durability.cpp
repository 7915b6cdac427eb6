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

// On Windows the storage layer flushes each file's handle itself (FlushFileBuffers) before it
// publishes it, and publishes by MoveFileExW with MOVEFILE_WRITE_THROUGH, which returns only once
// the new name is on the disk: there is no descriptor to flush and no folder to flush after.
int Flush_Before_Publish(int)
{
    return 0;
}

int Flush_Folder(const QString&)
{
    return 0;
}

// Flushing a whole volume needs administrator rights on Windows; the staged files of a writer of
// many are flushed each as they are closed instead.
int Flush_File_System(const QString&)
{
    return 0;
}

#endif

} // namespace kt
