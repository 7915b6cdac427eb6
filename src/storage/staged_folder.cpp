// SPDX-License-Identifier: MIT
#include "storage/staged_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include "storage/windows_files.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "storage/atomic_save.h"
#include "storage/durability.h"
#include "storage/folders.h"

namespace kt {

namespace {

QString Random_Name(const QString& prefix)
{
    // The random part is a 32-bit value written as eight zero-padded lowercase hex digits; for
    // example, 0x2f gives the prefix followed by "0000002f".
    return prefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

#ifndef Q_OS_WIN

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens a folder (not a link to one) and takes its lock without waiting; -1 when it is not such
// a folder or another run holds it.
int Lock_Folder(const QString& path)
{
    // O_DIRECTORY with O_NOFOLLOW makes the open fail when the last component is a symbolic link
    // or not a folder. A link planted under a staging name is therefore never locked or removed
    // through.
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // LOCK_NB returns at once when another descriptor holds the lock. The lock lasts while the
    // descriptor stays open and ends with a killed process, which is how leftovers are told apart
    // from live staging folders.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Clears the staging folders of runs that were killed: folders starting with prefix that no
// living run holds locked.
void Clear_Leftovers(const QString& parent, const QString& prefix)
{
    DIR* const dir = ::opendir(Native(parent).constData());
    if (dir == nullptr)
        return;
    const QByteArray start = Native(prefix);
    QStringList names;
    // The names are gathered first and removed only after closedir, so the directory stream is
    // never read while entries under it are being deleted. Matching is done on the encoded bytes,
    // as an exact prefix.
    while (const dirent* entry = ::readdir(dir)) {
        if (QByteArrayView(entry->d_name).startsWith(start))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    for (const QString& name : names) {
        const QString path = QDir(parent).filePath(name);
        // Holding the lock during removal means no run that starts meanwhile can lock this folder
        // as its own.
        const int fd = Lock_Folder(path);
        // The entry is skipped when another run holds it, when it is a link, or when it is not a
        // folder.
        if (fd < 0)
            continue;
        (void)Remove_Folder_Tree(path);
        ::close(fd);
    }
}

#endif

} // namespace

#ifndef Q_OS_WIN

Staging_Area::Staging_Area(const QString& parent, const QString& prefix)
{
    // Leftovers are cleared before the new folder exists, so the new folder can never be among
    // them.
    Clear_Leftovers(parent, prefix);
    // Up to 100 random names are tried. Only a name clash (EEXIST) moves on to the next name; any
    // other mkdir failure ends construction. After 100 clashes, Failure is EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).filePath(Random_Name(prefix));
        // Mode 0700 keeps the staging folder to this user, and mkdir never takes over an entry
        // that is already there.
        if (::mkdir(Native(path).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            Failure = errno;
            return;
        }
        // The lock is what marks the folder as held by a living run when other runs call
        // Clear_Leftovers.
        Lock = Lock_Folder(path);
        if (Lock < 0) {
            // EBUSY is reported when errno holds 0, so a failure never reads as success.
            Failure = errno != 0 ? errno : EBUSY;
            ::rmdir(Native(path).constData());
            return;
        }
        // Folder is set only on success, so after a failure Path() is empty and the destructor
        // removes nothing.
        Folder = path;
        return;
    }
    Failure = EEXIST;
}

Staging_Area::~Staging_Area()
{
    // The tree is removed while the lock is still held, so no other run's Clear_Leftovers can take
    // it midway. The descriptor is closed only afterwards.
    if (!Folder.isEmpty())
        (void)Remove_Folder_Tree(Folder);
    if (Lock >= 0)
        ::close(static_cast<int>(Lock));
}

int Staging_Area::Make_Folder(const QString& relative) const
{
    // Only one level is made, so the parent of relative must already exist. Mode 0777 is narrowed
    // by the umask.
    return ::mkdir(Native(QDir(Folder).filePath(relative)).constData(), 0777) == 0 ? 0 : errno;
}

namespace {

// Writes every byte; 0 or the system error.
int Write_Fully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop advances by n each time. An
        // interrupted call (EINTR) is retried instead of failing.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno != EINTR)
                return errno;
            continue;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Ends a staged file as the durability policy asks; 0 or the system error.
int Finish(int fd, int error, Staged_Flush flush)
{
    // With Each_File, the data reaches the disk before close. With Whole_Run on Linux,
    // sync_file_range only starts writeback and its result is ignored, because the run's final
    // flush covers it.
    if (error == 0 && flush == Staged_Flush::Each_File)
        error = Flush_Before_Publish(fd);
#ifdef Q_OS_LINUX
    else if (error == 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // the disk starts on it now
#endif
    // A close failure is reported only when nothing failed earlier, so the first error is the one
    // returned.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int Open_New(const QString& path)
{
    // O_CREAT with O_EXCL never opens an existing entry, and O_NOFOLLOW refuses a link at the last
    // component. Mode 0666 is narrowed by the umask.
    return ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

} // namespace

int Staging_Area::Write_File(const QString& relative, const char* data, std::size_t size, Staged_Flush flush) const
{
    const int fd = Open_New(QDir(Folder).filePath(relative));
    if (fd < 0)
        return errno;
    // A write error still goes through Finish, which skips the flush but always closes the
    // descriptor.
    return Finish(fd, Write_Fully(fd, data, size), flush);
}

// When the open fails, Error keeps errno. Later Write calls then write nothing, and Close returns
// that error without touching a descriptor.
Staging_Area::File::File(const Staging_Area& area, const QString& relative, Staged_Flush flush)
    : Fd(Open_New(QDir(area.Path()).filePath(relative))), Error(Fd < 0 ? errno : 0), Flush(flush)
{
}

Staging_Area::File::~File()
{
    if (Fd >= 0)
        ::close(static_cast<int>(Fd));
}

void Staging_Area::File::Drain()
{
    // Once Error is set, buffered bytes are dropped instead of written, so the first failure is
    // the one Close reports.
    if (Error == 0 && Used > 0)
        Error = Write_Fully(static_cast<int>(Fd), Buffer.data(), Used);
    Used = 0;
}

void Staging_Area::File::Write(const char* data, std::size_t size)
{
    // Take the 65536-byte buffer holding 60000 bytes. Given 10000 more, the 60000 are written and
    // the 10000 copied in. Given 70000, the buffer is drained and the 70000 are written directly
    // without copying.
    if (Used + size > Buffer.size()) {
        Drain();
        if (size >= Buffer.size()) {
            if (Error == 0)
                Error = Write_Fully(static_cast<int>(Fd), data, size);
            return;
        }
    }
    std::memcpy(Buffer.data() + Used, data, size);
    Used += size;
}

int Staging_Area::File::Close()
{
    // A second Close returns the same result without using the closed descriptor again.
    if (Fd < 0)
        return Error;
    Drain();
    const int error = Finish(static_cast<int>(Fd), Error, Flush);
    // Fd is reset so the destructor does not close the descriptor a second time.
    Fd = -1;
    Error = error;
    return error;
}

int Staging_Area::Publish(const QString& relative, const QString& target, Staged_Flush flush) const
{
    const QByteArray from = Native(QDir(Folder).filePath(relative));
    const QByteArray to = Native(target);
    if (flush == Staged_Flush::Each_File)
        Flush_Folder(QDir(Folder).filePath(relative));
    int error = 0;
#ifdef Q_OS_LINUX
    // renameat2 with RENAME_NOREPLACE refuses an existing target (EEXIST) within the rename
    // itself.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
        error = errno;
    // These errors mean the kernel or file system lacks RENAME_NOREPLACE. In that case, and off
    // Linux, lstat refuses any entry at target, a dangling link included, before a plain rename.
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
#endif
    {
        struct stat st {};
        if (::lstat(to.constData(), &st) == 0)
            error = EEXIST;
        else
            error = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    // Flushing target's parent after the rename gets the new name itself onto the disk.
    if (error == 0 && flush == Staged_Flush::Each_File)
        Flush_Folder(QFileInfo(target).absolutePath());
    return error;
}

#else

namespace {

using namespace windows_files;

HANDLE As_Handle(qintptr value)
{
    return reinterpret_cast<HANDLE>(value);
}

// Opens a folder (not a link to one) so that, while the handle lives, nobody can remove or rename
// it: other openers may read and write its entries but not delete the folder itself.
HANDLE Lock_Folder(const QString& path)
{
    // Read and write are shared but delete is not, so no other opener gets DELETE access while the
    // handle lives. Open_Entry opens a reparse point itself rather than its target.
    const HANDLE handle = Open_Entry(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (handle == INVALID_HANDLE_VALUE)
        return handle;
    BY_HANDLE_FILE_INFORMATION info{};
    // Open_Entry also opens links, junctions and files, so only a real folder is kept as a lock.
    if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Clears the staging folders of runs that were killed: folders starting with prefix that no
// living run holds (a held folder cannot be opened for deletion).
void Clear_Leftovers(const QString& parent, const QString& prefix)
{
    const QDir dir(parent);
    // Hidden and System are included so that folders carrying those attributes are still found.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(prefix, Qt::CaseSensitive))
            continue;
        const QString path = dir.filePath(name);
        // Links and junctions whose names match are left alone; only plain folders are candidates.
        if (Kind_Of(path) != Entry_Kind::Folder)
            continue;
        // Opening with DELETE fails while a living run holds its lock handle, which does not share
        // delete. A success therefore means no run holds the folder, and the probe is closed
        // before removal.
        const HANDLE probe = Open_Entry(path, DELETE);
        if (probe == INVALID_HANDLE_VALUE)
            continue;
        ::CloseHandle(probe);
        (void)Remove_Folder_Tree(path);
    }
}

// Ends a staged file; 0 or the error number. Every file is flushed, whatever the writer's policy:
// the whole volume cannot be flushed at the end of a run here (see durability.cpp).
int Finish(HANDLE handle, int error)
{
    // A failed write skips the flush, but the handle is closed in every case.
    if (error == 0 && !::FlushFileBuffers(handle))
        error = Last_Error();
    if (!::CloseHandle(handle) && error == 0)
        error = Last_Error();
    return error;
}

} // namespace

Staging_Area::Staging_Area(const QString& parent, const QString& prefix)
{
    Clear_Leftovers(parent, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).filePath(Random_Name(prefix));
        // Last_Error maps ERROR_ALREADY_EXISTS to EEXIST, so a name clash moves on to the next
        // name just as on POSIX.
        if (!::CreateDirectoryW(Wide(path).c_str(), nullptr)) {
            const int error = Last_Error();
            if (error == EEXIST)
                continue;
            Failure = error;
            return;
        }
        const HANDLE lock = Lock_Folder(path);
        if (lock == INVALID_HANDLE_VALUE) {
            Failure = Last_Error();
            ::RemoveDirectoryW(Wide(path).c_str());
            return;
        }
        // A handle is kept in a qintptr; -1 marks no handle in Lock and Fd.
        Lock = reinterpret_cast<qintptr>(lock);
        Folder = path;
        return;
    }
    Failure = EEXIST;
}

Staging_Area::~Staging_Area()
{
    // The folder can only go once its own handle is closed.
    if (Lock != -1)
        ::CloseHandle(As_Handle(Lock));
    if (!Folder.isEmpty())
        (void)Remove_Folder_Tree(Folder);
}

int Staging_Area::Make_Folder(const QString& relative) const
{
    return ::CreateDirectoryW(Wide(QDir(Folder).filePath(relative)).c_str(), nullptr) ? 0 : Last_Error();
}

// The flush argument goes unused here, because Finish flushes every file.
int Staging_Area::Write_File(const QString& relative, const char* data, std::size_t size, Staged_Flush) const
{
    const HANDLE handle = Create_New_File(QDir(Folder).filePath(relative));
    if (handle == INVALID_HANDLE_VALUE)
        return Last_Error();
    return Finish(handle, Write_Fully(handle, data, size));
}

// On failure Fd stays -1 and Error holds the mapped error, so Write and Close behave as on POSIX.
Staging_Area::File::File(const Staging_Area& area, const QString& relative, Staged_Flush flush) : Flush(flush)
{
    const HANDLE handle = Create_New_File(QDir(area.Path()).filePath(relative));
    if (handle == INVALID_HANDLE_VALUE)
        Error = Last_Error();
    else
        Fd = reinterpret_cast<qintptr>(handle);
}

Staging_Area::File::~File()
{
    if (Fd != -1)
        ::CloseHandle(As_Handle(Fd));
}

void Staging_Area::File::Drain()
{
    if (Error == 0 && Used > 0)
        Error = Write_Fully(As_Handle(Fd), Buffer.data(), Used);
    Used = 0;
}

void Staging_Area::File::Write(const char* data, std::size_t size)
{
    if (Used + size > Buffer.size()) {
        Drain();
        if (size >= Buffer.size()) {
            if (Error == 0)
                Error = Write_Fully(As_Handle(Fd), data, size);
            return;
        }
    }
    std::memcpy(Buffer.data() + Used, data, size);
    Used += size;
}

int Staging_Area::File::Close()
{
    if (Fd == -1)
        return Error;
    Drain();
    const int error = Finish(As_Handle(Fd), Error);
    Fd = -1;
    Error = error;
    return error;
}

int Staging_Area::Publish(const QString& relative, const QString& target, Staged_Flush) const
{
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces an entry (EEXIST then); it is on
    // the disk when it returns.
    if (Kind_Of(target) != Entry_Kind::Absent)
        return EEXIST;
    return Move_Entry(QDir(Folder).filePath(relative), target, false);
}

#endif

// Errors are ignored; whatever is left goes when the staging area's destructor removes its folder.
void Staging_Area::Discard(const QString& relative) const
{
    (void)Remove_Folder_Tree(QDir(Folder).filePath(relative));
}

} // namespace kt
