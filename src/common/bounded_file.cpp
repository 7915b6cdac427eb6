// SPDX-License-Identifier: MIT
#include "common/bounded_file.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QDir>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kt {

namespace {

// A negative size means the file proved too large while it was read rather than by its stated
// size, so no byte count is given.
QString Too_Large(qint64 size, qint64 limit)
{
    if (size < 0)
        return QStringLiteral("it is larger than the limit of %1 bytes").arg(limit);
    return QStringLiteral("it holds %1 bytes, more than the limit of %2 bytes").arg(size).arg(limit);
}

QString Not_Regular_Reason(bool is_dir)
{
    return is_dir ? QStringLiteral("it is a folder")
                  : QStringLiteral("it is not a regular file (a pipe, a device or a socket)");
}

#ifndef Q_OS_WIN
QString Errno_Text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor however the read ends.
struct Fd_Guard final {
    // The guard is built only after a successful open. The negative check keeps -1 from ever
    // reaching close.
    int fd;
    ~Fd_Guard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

} // namespace

QString Link_Refused_Reason()
{
    return QStringLiteral("it is a symbolic link, which is never followed");
}

// On Windows a junction counts as a link too. Elsewhere, lstat examines the entry itself without
// following it; trailing slashes are removed, but "/" alone is kept. A path that cannot be
// examined is reported as not a link.
bool Is_Link(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
#else
    QByteArray native = QFile::encodeName(path);
    // "name/" would follow the link; judge the entry itself.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

// Returns status Absent when nothing is at the path, and status Ok with the bytes when the whole
// file was read. Otherwise an error text is set, for a link, a folder or other non-regular file,
// more than limit bytes, or a failing open, stat or read.
File_Read Read_Bounded_File(const QString& path, qint64 limit)
{
    File_Read result;
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction()) {
        result.error = Link_Refused_Reason();
        return result;
    }
    if (!info.exists()) {
        result.status = File_Read_Status::Absent;
        return result;
    }
    if (!info.isFile()) {
        result.error = Not_Regular_Reason(info.isDir());
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    if (file.size() > limit) {
        result.error = Too_Large(file.size(), limit);
        return result;
    }
    // Asking for one byte over the limit reveals a file that grew after its size was checked.
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    if (bytes.size() > limit) {
        result.error = Too_Large(-1, limit);
        return result;
    }
    result.status = File_Read_Status::Ok;
    result.bytes = std::move(bytes);
    return result;
#else
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a pipe without a writer, or a device, never waits; O_NOFOLLOW: a link
    // as the last part of the path is refused (ELOOP), dangling or not.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ELOOP can also come from too many link levels elsewhere in the path. The link reason is
        // given only when the last entry itself is a link; every other error keeps the system's
        // text.
        if (error == ENOENT)
            result.status = File_Read_Status::Absent;
        else if (error == ELOOP && Is_Link(path))
            result.error = Link_Refused_Reason();
        else
            result.error = Errno_Text(error);
        return result;
    }
    const Fd_Guard guard{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        result.error = Errno_Text(errno);
        return result;
    }
    // Type and size come from fstat on the open descriptor, so they describe the same file that is
    // then read.
    if (!S_ISREG(st.st_mode)) {
        result.error = Not_Regular_Reason(S_ISDIR(st.st_mode));
        return result;
    }
    if (st.st_size > limit) {
        result.error = Too_Large(st.st_size, limit);
        return result;
    }
    // The file may grow while it is read: never more than limit + 1 bytes are taken.
    QByteArray bytes;
    // The capacity starts at the stated size plus one, so for an unchanged file one read fills it
    // and the next read returns 0. Example: size 10 and limit 100 give capacity 11; the first read
    // returns 10, the next returns 0, and done is 10.
    qint64 capacity = std::min<qint64>(std::max<qint64>(st.st_size, 0) + 1, limit + 1);
    bytes.resize(static_cast<qsizetype>(capacity));
    qint64 done = 0;
    for (;;) {
        if (done == capacity) {
            if (capacity > limit)
                break;
            // A full buffer doubles, but never past limit + 1. Once it holds limit + 1 bytes the
            // loop stops, and done > limit reports the file as too large.
            capacity = std::min<qint64>(capacity * 2, limit + 1);
            bytes.resize(static_cast<qsizetype>(capacity));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(capacity - done));
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            result.error = Errno_Text(errno);
            return result;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (done > limit) {
        result.error = Too_Large(-1, limit);
        return result;
    }
    // Drops the unused tail of the buffer, so bytes holds exactly the done bytes that were read.
    bytes.truncate(static_cast<qsizetype>(done));
    result.status = File_Read_Status::Ok;
    result.bytes = std::move(bytes);
    return result;
#endif
}

} // namespace kt
