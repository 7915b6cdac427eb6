// SPDX-License-Identifier: MIT
#include "storage/bounded_file.h"
#include "storage/os_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <utility>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kt {

namespace {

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
// Closes the descriptor however the read ends.
struct Fd_Guard final {
    int fd;
    ~Fd_Guard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens a plain regular file of at most limit bytes, its size as fstat gives it in size; -1 with
// result's status and error otherwise.
int Open_Regular(const QString& path, qint64 limit, File_Read& result, qint64& size)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a pipe without a writer, or a device, never waits; O_NOFOLLOW: a link
    // as the last part of the path is refused (ELOOP), dangling or not.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            result.status = File_Read_Status::Absent;
        else if (error == ELOOP && Is_Link(path))
            result.error = Link_Refused_Reason();
        else
            result.error = Os_Error_Text(error);
        return -1;
    }
    struct stat st {};
    QString refused;
    if (::fstat(fd, &st) != 0)
        refused = Os_Error_Text(errno);
    else if (!S_ISREG(st.st_mode))
        refused = Not_Regular_Reason(S_ISDIR(st.st_mode));
    else if (st.st_size > limit)
        refused = Too_Large(st.st_size, limit);
    if (!refused.isEmpty()) {
        ::close(fd);
        result.error = refused;
        return -1;
    }
    size = st.st_size;
    return fd;
}

// Growable memory for Read_All: Grow(capacity) keeps the bytes read so far, or fails.
struct Byte_Array_Buffer final {
    QByteArray bytes;
    char* Grow(qint64 capacity)
    {
        bytes.resize(static_cast<qsizetype>(capacity));
        return bytes.data();
    }
};

struct Allocated_Buffer final {
    void* (*allocate)(std::size_t);
    void (*release)(void*);
    char* data = nullptr;
    qint64 capacity = 0;
    ~Allocated_Buffer()
    {
        if (data != nullptr)
            release(data);
    }
    char* Grow(qint64 new_capacity)
    {
        char* grown = static_cast<char*>(allocate(static_cast<std::size_t>(new_capacity)));
        if (grown == nullptr)
            return nullptr;
        if (data != nullptr) {
            std::memcpy(grown, data, static_cast<std::size_t>(capacity));
            release(data);
        }
        data = grown;
        capacity = new_capacity;
        return data;
    }
};

// Reads the whole file into buffer; the file may grow while it is read: never more than limit + 1
// bytes are taken. done is the number read.
template <typename Buffer>
bool Read_All(int fd, qint64 size, qint64 limit, Buffer& buffer, qint64& done, File_Read& result)
{
    qint64 capacity = std::min<qint64>(std::max<qint64>(size, 0) + 1, limit + 1);
    char* data = buffer.Grow(capacity);
    done = 0;
    for (;;) {
        if (data == nullptr) {
            result.error = Os_Error_Text(ENOMEM);
            return false;
        }
        if (done == capacity) {
            if (capacity > limit)
                break;
            capacity = std::min<qint64>(capacity * 2, limit + 1);
            data = buffer.Grow(capacity);
            continue;
        }
        const ssize_t n = ::read(fd, data + done, static_cast<size_t>(capacity - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = Os_Error_Text(errno);
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    if (done > limit) {
        result.error = Too_Large(-1, limit);
        return false;
    }
    return true;
}
#endif

} // namespace

QString Link_Refused_Reason()
{
    return QStringLiteral("it is a symbolic link, which is never followed");
}

QString Read_Refusal(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString Write_Refusal(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString Linked_Folder_Refusal(const QString& folder)
{
    return Is_Link(folder) ? Read_Refusal(folder, Link_Refused_Reason()) : QString();
}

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
    qint64 size = 0;
    const int fd = Open_Regular(path, limit, result, size);
    if (fd < 0)
        return result;
    const Fd_Guard guard{fd};
    Byte_Array_Buffer buffer;
    qint64 done = 0;
    if (!Read_All(fd, size, limit, buffer, done, result))
        return result;
    buffer.bytes.truncate(static_cast<qsizetype>(done));
    result.status = File_Read_Status::Ok;
    result.bytes = std::move(buffer.bytes);
    return result;
#endif
}

File_Read Read_Bounded_File_Below(const QString& root, const QString& path, qint64 limit)
{
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(root));
    const QString file = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (folder.isEmpty() || !file.startsWith(folder + u'/'))
        return Read_Bounded_File(path, limit);
    File_Read result;
    // The folder itself, then each folder between it and the file, as the entries they are.
    QString part = folder;
    const QStringList names = file.mid(folder.size() + 1).split(u'/');
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (Is_Link(part)) {
            result.error = Link_Refused_Reason();
            return result;
        }
        part += u'/' + names[i];
    }
    return Read_Bounded_File(path, limit);
}

File_Read Read_Bounded_File_Into(const QString& path, void* (*allocate)(std::size_t), void (*release)(void*),
                                 File_Memory& out, qint64 limit)
{
    out = File_Memory{};
#ifdef Q_OS_WIN
    File_Read result = Read_Bounded_File(path, limit);
    if (result.status != File_Read_Status::Ok)
        return result;
    const auto size = static_cast<std::size_t>(result.bytes.size());
    char* data = static_cast<char*>(allocate(size + 1));
    if (data == nullptr) {
        result.status = File_Read_Status::Failed;
        result.error = QStringLiteral("not enough memory");
        return result;
    }
    std::memcpy(data, result.bytes.constData(), size);
    result.bytes.clear();
    out.data = data;
    out.size = size;
    (void)release;
    return result;
#else
    File_Read result;
    qint64 size = 0;
    const int fd = Open_Regular(path, limit, result, size);
    if (fd < 0)
        return result;
    const Fd_Guard guard{fd};
    Allocated_Buffer buffer{allocate, release};
    qint64 done = 0;
    if (!Read_All(fd, size, limit, buffer, done, result))
        return result;
    result.status = File_Read_Status::Ok;
    out.data = std::exchange(buffer.data, nullptr);
    out.size = static_cast<std::size_t>(done);
    return result;
#endif
}

} // namespace kt
