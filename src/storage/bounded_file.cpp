// SPDX-License-Identifier: MIT
#include "storage/bounded_file.h"
#include "storage/file_pair.h"
#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <utility>

#include <cerrno>

#ifdef Q_OS_WIN
#include "storage/windows_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kt {

namespace {

QString Too_Large(qint64 size, qint64 limit)
{
    if (size < 0)
        return Current_Text(text::Storage_Over_Limit).arg(limit);
    return Current_Text(text::Storage_Holds_Over_Limit).arg(size).arg(limit);
}

QString Not_Regular_Reason(bool is_dir)
{
    return Current_Text(is_dir ? text::Storage_Is_Folder : text::Storage_Not_Regular_Kind);
}

#ifdef Q_OS_WIN
using Native_File = HANDLE;
const Native_File No_File = INVALID_HANDLE_VALUE;

// Closes the handle however the read ends.
struct Fd_Guard final {
    HANDLE fd;
    ~Fd_Guard()
    {
        if (fd != INVALID_HANDLE_VALUE)
            ::CloseHandle(fd);
    }
};

// Opens a plain regular file of at most limit bytes, its size in size; No_File with result's
// status and error otherwise. The entry itself is opened, never what a reparse point (a symbolic
// link, a junction) leads to, and it is judged on the open handle.
Native_File Open_Regular(const QString& path, qint64 limit, File_Read& result, qint64& size)
{
    // An image pair whose exchange a killed write left half-done is completed before any of its
    // files is read (see file_pair.h).
    if (const QString unfinished = Complete_File_Pair(QFileInfo(path).absolutePath()); !unfinished.isEmpty()) {
        result.error = Current_Text(text::Storage_Pair_Half_Replaced).arg(unfinished);
        return No_File;
    }
    const HANDLE handle = windows_files::Open_Entry(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            result.status = File_Read_Status::Absent;
        else
            result.error = Os_Error_Text(windows_files::Error_Number(code));
        return No_File;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    QString refused;
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        refused = Not_Regular_Reason(false);
    else if (!::GetFileInformationByHandle(handle, &info))
        refused = Os_Error_Text(windows_files::Last_Error());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = Link_Refused_Reason();
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        refused = Not_Regular_Reason(true);
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE)
        refused = Not_Regular_Reason(false);
    if (refused.isEmpty()) {
        size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size > limit)
            refused = Too_Large(size, limit);
    }
    if (!refused.isEmpty()) {
        ::CloseHandle(handle);
        result.error = refused;
        return No_File;
    }
    return handle;
}

// Reads at most size bytes; the number read (0 at the end) or -1 with the error number.
qint64 Read_Some(Native_File fd, char* data, qint64 size, int& error)
{
    DWORD done = 0;
    const DWORD piece = size > 0x40000000 ? 0x40000000u : static_cast<DWORD>(size);
    if (!::ReadFile(fd, data, piece, &done, nullptr)) {
        error = windows_files::Last_Error();
        return -1;
    }
    return done;
}
#else
using Native_File = int;
const Native_File No_File = -1;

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
Native_File Open_Regular(const QString& path, qint64 limit, File_Read& result, qint64& size)
{
    // A folder of images whose pair write was killed after the exchange gets its sub-folders back
    // before anything in it is read (see file_pair.h). Only image folders hold a pair: other reads
    // do not look for leftovers.
    if (const QFileInfo info(path); info.fileName().endsWith(u".bin") || info.dir().dirName() == u"bin") {
        if (const QString unfinished = Complete_File_Pair(info.absolutePath()); !unfinished.isEmpty()) {
            result.error = Current_Text(text::Storage_Pair_Half_Replaced).arg(unfinished);
            return -1;
        }
    }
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

// Reads at most size bytes; the number read (0 at the end) or -1 with the error number.
qint64 Read_Some(Native_File fd, char* data, qint64 size, int& error)
{
    for (;;) {
        const ssize_t n = ::read(fd, data, static_cast<size_t>(size));
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}
#endif

// Growable memory for Read_All: Grow(capacity) keeps the bytes read so far, or fails.
struct Byte_Array_Buffer final {
    QByteArray bytes;
    char* Grow(qint64 capacity)
    {
        bytes.resize(static_cast<qsizetype>(capacity));
        return bytes.data();
    }
};

// Reads the whole file into buffer; the file may grow while it is read: never more than limit + 1
// bytes are taken. done is the number read.
bool Read_All(Native_File fd, qint64 size, qint64 limit, Byte_Array_Buffer& buffer, qint64& done, File_Read& result)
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
        int error = 0;
        const qint64 n = Read_Some(fd, data + done, capacity - done, error);
        if (n < 0) {
            result.error = Os_Error_Text(error);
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

} // namespace

QString Link_Refused_Reason()
{
    return Current_Text(text::Storage_Link_Refused);
}

QString Read_Refusal(const QString& path, const QString& reason)
{
    return Current_Text(text::Storage_Cannot_Read).arg(QDir::toNativeSeparators(path), reason);
}

QString Write_Refusal(const QString& path, const QString& reason)
{
    return Current_Text(text::Storage_Cannot_Write).arg(QDir::toNativeSeparators(path), reason);
}

QString Linked_Folder_Refusal(const QString& folder)
{
    return Is_Link(folder) ? Read_Refusal(folder, Link_Refused_Reason()) : QString();
}

bool Is_Link(const QString& path)
{
#ifdef Q_OS_WIN
    return windows_files::Kind_Of(path) == windows_files::Entry_Kind::Link;
#else
    QByteArray native = QFile::encodeName(path);
    // "name/" would follow the link; judge the entry itself.
    while (native.size() > 1 && native.endsWith('/'))
        native.chop(1);
    struct stat st {};
    return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
#endif
}

std::optional<QDateTime> Regular_File_Time(const QString& path)
{
    if (path.isEmpty() || Is_Link(path))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return info.lastModified().toUTC();
}

File_Read Read_Bounded_File(const QString& path, qint64 limit)
{
    File_Read result;
    qint64 size = 0;
    const Native_File fd = Open_Regular(path, limit, result, size);
    if (fd == No_File)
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

} // namespace kt
