// SPDX-License-Identifier: MIT
#include "storage/file_lock.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include "storage/bounded_file.h"
#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

#ifdef Q_OS_WIN
#include "storage/windows_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kt {

namespace {

// The locked range: one byte far beyond any record, so reading and rewriting the record never
// touches it.
constexpr qint64 Lock_Offset = qint64(1) << 40;

// Every failure of the lock file is reported as a write refusal naming the path, because the lock
// file is opened for writing even when it is only probed.
QString Not_Usable(const QString& path, const QString& reason)
{
    return Write_Refusal(path, reason);
}

#ifdef Q_OS_WIN

// Opens the lock file itself (never what a reparse point leads to), creating it when absent, and
// refuses anything but a plain regular file; INVALID_HANDLE_VALUE with *error otherwise.
HANDLE Open_Lock_File(const QString& path, bool create, QString* error, bool* absent)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, so the attribute check below
    // can refuse it. The sharing flags let probes and record readers open the file at once;
    // exclusion comes only from LockFileEx.
    const HANDLE handle = ::CreateFileW(windows_files::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // Only a caller that passes absent, which is Probe_File_Lock, hears of a missing file; for
        // Try_Take, which creates the file, a missing folder is an error.
        if (absent && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND))
            *absent = true;
        else
            *error = Not_Usable(path, Os_Error_Text(windows_files::Error_Number(code)));
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    QString refused;
    // The checks run on the opened handle, not on the name: a pipe or console fails the disk-type
    // test before any attribute is read.
    if (::GetFileType(handle) != FILE_TYPE_DISK)
        refused = Current_Text(text::Storage_Not_Regular_File);
    else if (!::GetFileInformationByHandle(handle, &info))
        refused = Os_Error_Text(windows_files::Last_Error());
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        refused = Link_Refused_Reason();
    else if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        refused = Current_Text(text::Storage_Not_Regular_File);
    if (!refused.isEmpty()) {
        ::CloseHandle(handle);
        *error = Not_Usable(path, refused);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// 0 when the range was locked, the Windows error otherwise (ERROR_LOCK_VIOLATION: held).
DWORD Lock_Range(HANDLE handle)
{
    OVERLAPPED at{};
    // The 64-bit offset is split for OVERLAPPED: 1<<40 is 0x100'0000'0000, so Offset is 0 and
    // OffsetHigh is 0x100 (256).
    at.Offset = DWORD(Lock_Offset & 0xffffffff);
    at.OffsetHigh = DWORD(Lock_Offset >> 32);
    // LOCKFILE_FAIL_IMMEDIATELY makes a held lock fail at once instead of waiting; the range is
    // exactly one byte.
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    return ::GetLastError();
}

// Unlocking must name the same offset and length that Lock_Range locked, or UnlockFileEx releases
// nothing.
void Unlock_Range(HANDLE handle)
{
    OVERLAPPED at{};
    at.Offset = DWORD(Lock_Offset & 0xffffffff);
    at.OffsetHigh = DWORD(Lock_Offset >> 32);
    ::UnlockFileEx(handle, 0, 1, 0, &at);
}

#else

// Opens the lock file without following a link, creating it when absent, and refuses anything but
// a plain regular file; -1 with *error otherwise (or *absent, when asked and nothing is there).
int Open_Lock_File(const QString& path, bool create, QString* error, bool* absent)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open of a pipe from waiting for a writer, O_NOFOLLOW makes a link fail
    // with ELOOP, and O_NOCTTY keeps a terminal from becoming the controlling terminal.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd = -1;
    do
        fd = ::open(native.constData(), flags, 0644);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int code = errno;
        if (absent && code == ENOENT)
            *absent = true;
        else
            *error = Not_Usable(path, code == ELOOP && Is_Link(path) ? Link_Refused_Reason() : Os_Error_Text(code));
        return -1;
    }
    struct stat st {};
    QString refused;
    // fstat judges the file actually opened, so a name replaced after the open cannot pass the
    // check.
    if (::fstat(fd, &st) != 0)
        refused = Os_Error_Text(errno);
    else if (!S_ISREG(st.st_mode))
        refused = Current_Text(text::Storage_Not_Regular_File);
    if (!refused.isEmpty()) {
        ::close(fd);
        *error = Not_Usable(path, refused);
        return -1;
    }
    return fd;
}

// One description of the locked byte serves both to take the lock (F_OFD_SETLK) and to ask about
// it (F_OFD_GETLK).
struct flock Lock_Range(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(Lock_Offset);
    range.l_len = 1;
    range.l_pid = 0; // open-file-description locks require 0
    return range;
}

#endif

} // namespace

std::unique_ptr<File_Lock> File_Lock::Try_Take(const QString& path, Take* outcome, QString* error)
{
    *outcome = Take::Failed;
#ifdef Q_OS_WIN
    const HANDLE handle = Open_Lock_File(path, true, error, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    // The lock is taken only after the file has passed the regular-file checks; on failure the
    // handle is closed, so nothing stays open.
    if (const DWORD code = Lock_Range(handle); code != 0) {
        ::CloseHandle(handle);
        // Both codes mean another handle holds the byte; any other code is a real failure.
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
            *outcome = Take::Held;
        else
            *error = Not_Usable(path, Os_Error_Text(windows_files::Error_Number(code)));
        return nullptr;
    }
    *outcome = Take::Taken;
    return std::unique_ptr<File_Lock>(new File_Lock(path, reinterpret_cast<std::intptr_t>(handle)));
#else
    const int fd = Open_Lock_File(path, true, error, nullptr);
    if (fd < 0)
        return nullptr;
    struct flock range = Lock_Range(F_WRLCK);
    int r = 0;
    do
        r = ::fcntl(fd, F_OFD_SETLK, &range);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int code = errno;
        ::close(fd);
        // POSIX allows either EAGAIN or EACCES for a conflicting lock, so both mean Held.
        if (code == EAGAIN || code == EACCES)
            *outcome = Take::Held;
        else
            *error = Not_Usable(path, Os_Error_Text(code));
        return nullptr;
    }
    *outcome = Take::Taken;
    // The object now owns the descriptor; its destructor closing it is what releases the lock.
    return std::unique_ptr<File_Lock>(new File_Lock(path, fd));
#endif
}

File_Lock::~File_Lock()
{
    // Closing the file gives the lock back (on Linux only once every inherited copy is closed too).
#ifdef Q_OS_WIN
    const HANDLE handle = reinterpret_cast<HANDLE>(Handle);
    Unlock_Range(handle);
    ::CloseHandle(handle);
#else
    ::close(int(Handle));
#endif
}

// The record lives at the start of the file, far below the locked byte at 1<<40, so truncating and
// rewriting it never disturbs the lock.
QString File_Lock::Write_Record(const QByteArray& record)
{
#ifdef Q_OS_WIN
    const HANDLE handle = reinterpret_cast<HANDLE>(Handle);
    LARGE_INTEGER start{};
    if (!::SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handle))
        return Not_Usable(File, Os_Error_Text(windows_files::Last_Error()));
    if (const int code = windows_files::Write_Fully(handle, record.constData(), std::size_t(record.size())))
        return Not_Usable(File, Os_Error_Text(code));
    return {};
#else
    const int fd = int(Handle);
    // Truncating first means a shorter record leaves no tail of the previous one.
    if (::ftruncate(fd, 0) != 0)
        return Not_Usable(File, Os_Error_Text(errno));
    qint64 done = 0;
    while (done < record.size()) {
        // pwrite writes at an explicit offset, so the descriptor's file position, which an
        // inheriting program may share, does not matter.
        const ssize_t n = ::pwrite(fd, record.constData() + done, std::size_t(record.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as ENOSPC rather than retried, so the loop cannot spin
        // forever.
        if (n <= 0)
            return Not_Usable(File, Os_Error_Text(n < 0 ? errno : ENOSPC));
        done += n;
    }
    return {};
#endif
}

int File_Lock::Inheritable_Descriptor() const
{
#ifdef Q_OS_WIN
    return -1;
#else
    // Ownership stays with the object: the caller must not close this descriptor.
    return int(Handle);
#endif
}

Lock_Probe Probe_File_Lock(const QString& path)
{
    Lock_Probe probe;
    bool absent = false;
#ifdef Q_OS_WIN
    const HANDLE handle = Open_Lock_File(path, false, &probe.error, &absent);
    if (handle == INVALID_HANDLE_VALUE) {
        // A missing lock file is Free, since no one can hold a lock on it.
        probe.state = absent ? Lock_State::Free : Lock_State::Failed;
        return probe;
    }
    const DWORD code = Lock_Range(handle);
    // A lock the probe managed to take is given back at once, so it lasts only an instant.
    if (code == 0)
        Unlock_Range(handle);
    ::CloseHandle(handle);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
        probe.state = Lock_State::Held;
    } else if (code != 0) {
        probe.state = Lock_State::Failed;
        probe.error = Not_Usable(path, Os_Error_Text(windows_files::Error_Number(code)));
    }
    return probe;
#else
    const int fd = Open_Lock_File(path, false, &probe.error, &absent);
    if (fd < 0) {
        probe.state = absent ? Lock_State::Free : Lock_State::Failed;
        return probe;
    }
    // F_OFD_GETLK asks without taking anything, so a probe never makes a taker fail.
    struct flock range = Lock_Range(F_WRLCK);
    int r = 0;
    do
        r = ::fcntl(fd, F_OFD_GETLK, &range);
    while (r != 0 && errno == EINTR);
    // errno is saved before close, which could overwrite it.
    const int code = errno;
    ::close(fd);
    if (r != 0) {
        probe.state = Lock_State::Failed;
        probe.error = Not_Usable(path, Os_Error_Text(code));
    } else {
        // GETLK sets l_type to F_UNLCK when the lock could be taken. The probe opens a new file
        // description, so even a lock held by this same process reports Held.
        probe.state = range.l_type == F_UNLCK ? Lock_State::Free : Lock_State::Held;
    }
    return probe;
#endif
}

} // namespace kt
