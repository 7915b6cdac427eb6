// SPDX-License-Identifier: MIT
#include "storage/file_pair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <utility>

#include <cerrno>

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
#include "storage/bounded_file.h"
#include "storage/durability.h"
#include "storage/folders.h"
#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

using Kind = Pair_Write_Error::Kind;

Pair_Write_Error Failure(Kind kind, const QString& path, const QString& detail = {})
{
    return {kind, path, detail};
}

Pair_Write_Error File_Failure(const QString& path, const QString& detail)
{
    return Failure(Kind::File_Not_Written, path, detail);
}

int Pretend(const File_Pair_Fault& fault, const char* step)
{
    return fault ? fault(step) : 0;
}

#ifndef Q_OS_WIN

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// The type of a folder entry, the entry itself (a link is not followed); 0 when it is absent.
mode_t Entry_Type(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Writes a new file, on the disk before anything publishes it; 0 or the system error.
int Write_New_File(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    int error = 0;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += n;
    }
    if (error == 0)
        error = Flush_Before_Publish(fd);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// Names that only the pair writer uses.
bool Is_Pair_Name(const QString& name, const Pair_File& first, const Pair_File& second)
{
    return name == QLatin1String(first.name) || name == QLatin1String(second.name) || name.startsWith(u".pair-");
}

QStringList Folder_Entries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
}

// The names in a folder that start with prefix, compared as the file system spells them (no
// character of the prefix is a wildcard); none when the folder cannot be read.
QStringList Entries_Starting_With(const QString& folder, const QString& prefix)
{
    QStringList names;
    DIR* const dir = ::opendir(Native(folder).constData());
    if (dir == nullptr)
        return names;
    const QByteArray start = Native(prefix);
    while (const dirent* entry = ::readdir(dir)) {
        if (QByteArrayView(entry->d_name).startsWith(start))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

// Marks the fresh folder of a folder update (Replace_Folder_Entries) until its exchange: a leftover
// that holds it never lends its entries to the folder.
const QString Staged_Marker = QStringLiteral(".pair-staged");

// Entries that cannot be carried into the fresh folder before the exchange (sub-folders, and
// anything that is neither a file nor a link): they are moved from the old folder after it.
bool Moved_After_Exchange(mode_t type)
{
    return type != 0 && type != S_IFREG && type != S_IFLNK;
}

// Leftovers of a write that was killed: ".NAME.pair-*" folders beside the output folder. One that
// was killed after the exchange still holds the sub-folders of the output folder that had not yet
// been moved back: they return first (only entries the output folder lacks, and never a file: a
// leftover from before the exchange holds nothing else but files), then the leftover goes. Called
// with the parent's lock held.
void Clear_Leftovers(const QString& parent, const QString& name, const QString& out_dir)
{
    for (const QString& folder : Entries_Starting_With(parent, QStringLiteral(".%1.pair-").arg(name))) {
        const QString path = QDir(parent).filePath(folder);
        if (Entry_Type(path) != S_IFDIR)
            continue;
        // The new entries of a folder update killed before its exchange: the old folder is whole.
        if (Entry_Type(QDir(path).filePath(Staged_Marker)) == S_IFREG) {
            (void)Remove_Folder_Tree(path);
            continue;
        }
        if (Entry_Type(out_dir) == S_IFDIR) {
            for (const QString& entry : Folder_Entries(path)) {
                const QString from = QDir(path).filePath(entry);
                const QString target = QDir(out_dir).filePath(entry);
                if (!entry.startsWith(u".pair-") && Moved_After_Exchange(Entry_Type(from)) && Entry_Type(target) == 0)
                    ::rename(Native(from).constData(), Native(target).constData());
            }
            Flush_Folder(out_dir);
        }
        (void)Remove_Folder_Tree(path);
    }
}

// A fresh, empty folder beside the output folder, with the output folder's permissions.
QString Make_Fresh_Folder(const QString& parent, const QString& prefix, const QString& out_dir, int& error)
{
    struct stat out_st {};
    const bool has_mode = ::stat(Native(out_dir).constData(), &out_st) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).filePath(
            prefix + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (::mkdir(Native(path).constData(), 0777) == 0) {
            if (has_mode)
                ::chmod(Native(path).constData(), out_st.st_mode & 07777);
            error = 0;
            return path;
        }
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
    }
    error = EEXIST;
    return {};
}

// Puts an entry of the old folder into the fresh one without touching the old: a hard link of a
// file (a copy where links cannot be made), the same symbolic link. Folders and anything else
// cannot be carried in one step; they are moved after the exchange.
bool Carry_Entry(const QString& from, const QString& to, mode_t type)
{
    if (type == S_IFREG) {
        if (::link(Native(from).constData(), Native(to).constData()) == 0)
            return true;
        return QFile::copy(from, to);
    }
    if (type == S_IFLNK) {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(Native(from).constData(), target.data(), static_cast<size_t>(target.size()));
        if (n < 0 || n >= target.size())
            return false;
        target.truncate(n);
        return ::symlink(target.constData(), Native(to).constData()) == 0;
    }
    return false;
}

// Holds an exclusive lock on a folder while the pair is written, so that two writers never clear
// each other's fresh folder. The lock goes with the process, however it ends.
class Folder_Lock final {
  public:
    explicit Folder_Lock(const QString& path) : Fd(::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (Fd >= 0)
            while (::flock(Fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~Folder_Lock()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
    Folder_Lock(const Folder_Lock&) = delete;
    Folder_Lock& operator=(const Folder_Lock&) = delete;

  private:
    int Fd;
};

// Where two folders cannot change places: the files replace the old ones one after the other;
// a failure of the second puts the old first file back.
Pair_Write_Error Replace_One_By_One(const QString& fresh, const QString& out_dir, const QString& shown_dir,
                                    const Pair_File& first, const Pair_File& second, const File_Pair_Fault& fault)
{
    const QString new1 = QDir(fresh).filePath(QLatin1String(first.name));
    const QString new2 = QDir(fresh).filePath(QLatin1String(second.name));
    const QString old1 = QDir(out_dir).filePath(QLatin1String(first.name));
    const QString old2 = QDir(out_dir).filePath(QLatin1String(second.name));
    const QString kept1 = QDir(fresh).filePath(QStringLiteral(".pair-old-") + QLatin1String(first.name));
    const bool had_old1 =
        Entry_Type(old1) == S_IFREG && ::link(Native(old1).constData(), Native(kept1).constData()) == 0;

    if (::rename(Native(new1).constData(), Native(old1).constData()) != 0)
        return File_Failure(QDir(shown_dir).filePath(QLatin1String(first.name)), Os_Error_Text(errno));
    int error = Pretend(fault, "second rename");
    if (error == 0 && ::rename(Native(new2).constData(), Native(old2).constData()) != 0)
        error = errno;
    if (error != 0) {
        if (had_old1)
            ::rename(Native(kept1).constData(), Native(old1).constData());
        else
            ::unlink(Native(old1).constData());
        return File_Failure(QDir(shown_dir).filePath(QLatin1String(second.name)), Os_Error_Text(error));
    }
    Flush_Folder(out_dir);
    return {};
}

#endif

} // namespace

#ifndef Q_OS_WIN

Pair_Write_Error Write_File_Pair(const QString& shown_dir, const Pair_File& first, const Pair_File& second,
                                 const File_Pair_Fault& fault)
{
    const QString out_dir = QDir::cleanPath(QFileInfo(shown_dir).absoluteFilePath());
    const QFileInfo out_info(out_dir);
    const QString parent = out_info.absolutePath();
    const QString name = out_info.fileName();
    const mode_t out_type = Entry_Type(out_dir);
    if (out_type == S_IFLNK)
        return Failure(Kind::Folder_Refused, shown_dir, Link_Refused_Reason());
    if (name.isEmpty() || (out_type != 0 && out_type != S_IFDIR) || Make_Folder_Chain(parent) != 0)
        return Failure(Kind::Folder_Not_Created, shown_dir);

    const Folder_Lock lock(parent);
    Clear_Leftovers(parent, name, out_dir);
    const bool existed = Entry_Type(out_dir) == S_IFDIR;
    for (const Pair_File* file : {&first, &second}) {
        const QString path = QDir(out_dir).filePath(QLatin1String(file->name));
        const mode_t type = Entry_Type(path);
        if (type == S_IFLNK)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)), Link_Refused_Reason());
        if (type != 0 && type != S_IFREG)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)),
                                Current_Text(text::Storage_Not_A_File));
    }

    int error = Pretend(fault, "fresh folder");
    QString fresh =
        error == 0 ? Make_Fresh_Folder(parent, QStringLiteral(".%1.pair-").arg(name), out_dir, error) : QString();
    // Where nothing can be made beside the output folder (a parent that is not writable, as for
    // an output folder given on the command line), the pair is made inside it and replaces the
    // old files one after the other.
    const bool inside = fresh.isEmpty() && existed && (error == EACCES || error == EROFS || error == EPERM);
    if (inside) {
        for (const QString& stale : Entries_Starting_With(out_dir, QStringLiteral(".pair-"))) {
            const QString path = QDir(out_dir).filePath(stale);
            if (Entry_Type(path) == S_IFDIR)
                (void)Remove_Folder_Tree(path);
        }
        fresh = Make_Fresh_Folder(out_dir, QStringLiteral(".pair-"), out_dir, error);
    }
    if (fresh.isEmpty())
        return error == EACCES || error == EROFS || error == EPERM
                   ? Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error))
                   : Failure(Kind::Folder_Not_Created, shown_dir);
    // Whatever happens from here, the fresh folder (or the old one, once exchanged) goes.
    struct Remove_Folder final {
        QString path;
        ~Remove_Folder() { (void)Remove_Folder_Tree(path); }
    } const remove_fresh{fresh};

    for (const Pair_File* file : {&first, &second}) {
        error = Pretend(fault, file->name);
        if (error == 0)
            error = Write_New_File(QDir(fresh).filePath(QLatin1String(file->name)), *file->bytes);
        if (error != 0)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)), Os_Error_Text(error));
    }

    if (inside)
        return Replace_One_By_One(fresh, out_dir, shown_dir, first, second, fault);
    if (!existed) {
        Flush_Folder(fresh);
        error = Pretend(fault, "exchange");
        if (error == 0 && ::rename(Native(fresh).constData(), Native(out_dir).constData()) != 0)
            error = errno;
        if (error != 0)
            return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error));
        Flush_Folder(parent);
        return {};
    }

    QStringList move_after;
    for (const QString& entry : Folder_Entries(out_dir)) {
        if (Is_Pair_Name(entry, first, second))
            continue;
        const QString from = QDir(out_dir).filePath(entry);
        const mode_t type = Entry_Type(from);
        if (Moved_After_Exchange(type))
            move_after.append(entry);
        else if (!Carry_Entry(from, QDir(fresh).filePath(entry), type))
            return Failure(Kind::Folder_Refused, shown_dir,
                           Current_Text(text::Storage_Cannot_Keep).arg(entry, Os_Error_Text(errno)));
    }
    Flush_Folder(fresh);

    error = Pretend(fault, "exchange");
    if (error == 0 &&
        ::renameat2(AT_FDCWD, Native(fresh).constData(), AT_FDCWD, Native(out_dir).constData(), RENAME_EXCHANGE) != 0)
        error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return Replace_One_By_One(fresh, out_dir, shown_dir, first, second, fault);
    if (error != 0)
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error));
    Flush_Folder(parent);
    // The fresh path now holds the old folder: its sub-folders move over, then it goes.
    for (const QString& entry : move_after)
        ::rename(Native(QDir(fresh).filePath(entry)).constData(), Native(QDir(out_dir).filePath(entry)).constData());
    return {};
}

Pair_Write_Error Replace_Folder_Entries(const QString& shown_dir, const QString& staged, const QStringList& replaced,
                                        bool flush)
{
    const QString out_dir = QDir::cleanPath(QFileInfo(shown_dir).absoluteFilePath());
    const QFileInfo out_info(out_dir);
    const QString parent = out_info.absolutePath();
    const QString name = out_info.fileName();
    const mode_t out_type = Entry_Type(out_dir);
    if (out_type == S_IFLNK)
        return Failure(Kind::Folder_Refused, shown_dir, Link_Refused_Reason());
    if (name.isEmpty() || out_type != S_IFDIR || Entry_Type(staged) != S_IFDIR)
        return Failure(Kind::Folder_Not_Created, shown_dir);

    const Folder_Lock lock(parent);
    Clear_Leftovers(parent, name, out_dir);
    int error = Write_New_File(QDir(staged).filePath(Staged_Marker), QByteArray());
    // The staged folder moves beside out_dir under a leftover's name, so that a kill from here on
    // leaves nothing that the next reader cannot clear.
    QString fresh;
    for (int attempt = 0; error == 0 && fresh.isEmpty() && attempt < 100; ++attempt) {
        const QString path =
            QDir(parent).filePath(QStringLiteral(".%1.pair-%2")
                                      .arg(name)
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        int moved =
            ::renameat2(AT_FDCWD, Native(staged).constData(), AT_FDCWD, Native(path).constData(), RENAME_NOREPLACE) == 0
                ? 0
                : errno;
        if (moved == EINVAL || moved == ENOSYS) // a file system without RENAME_NOREPLACE; the lock is held
            moved = Entry_Type(path) != 0                                                 ? EEXIST
                    : ::rename(Native(staged).constData(), Native(path).constData()) == 0 ? 0
                                                                                          : errno;
        if (moved == 0)
            fresh = path;
        else if (moved != EEXIST)
            error = moved;
    }
    if (fresh.isEmpty())
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error != 0 ? error : EEXIST));
    struct Remove_Folder final {
        QString path;
        ~Remove_Folder() { (void)Remove_Folder_Tree(path); }
    } const remove_fresh{fresh};
    struct stat out_st {};
    if (::stat(Native(out_dir).constData(), &out_st) == 0)
        ::chmod(Native(fresh).constData(), out_st.st_mode & 07777);

    QStringList move_after;
    for (const QString& entry : Folder_Entries(out_dir)) {
        if (replaced.contains(entry) || entry.startsWith(u".pair-"))
            continue;
        const QString from = QDir(out_dir).filePath(entry);
        const QString to = QDir(fresh).filePath(entry);
        const mode_t type = Entry_Type(from);
        if (Entry_Type(to) != 0)
            continue; // staged holds it: the new one stands
        if (Moved_After_Exchange(type))
            move_after.append(entry);
        else if (!Carry_Entry(from, to, type))
            return Failure(Kind::Folder_Refused, shown_dir,
                           QStringLiteral("%1 cannot be kept: %2").arg(entry, Os_Error_Text(errno)));
    }
    error = flush ? Flush_File_System(fresh) : Flush_Folder(fresh);
    if (error != 0)
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error));
    if (::renameat2(AT_FDCWD, Native(fresh).constData(), AT_FDCWD, Native(out_dir).constData(), RENAME_EXCHANGE) != 0)
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(errno));
    Flush_Folder(parent);
    ::unlink(Native(QDir(out_dir).filePath(Staged_Marker)).constData());
    // The fresh path now holds the old folder: its sub-folders move over, then it goes.
    for (const QString& entry : move_after)
        ::rename(Native(QDir(fresh).filePath(entry)).constData(), Native(QDir(out_dir).filePath(entry)).constData());
    Flush_Folder(out_dir);
    return {};
}

QString Complete_File_Pair(const QString& shown_folder)
{
    // The pair itself changes in one step here; what a write killed after that step leaves
    // half-done is the move of the folder's sub-folders out of the old folder, which lies beside
    // it as ".NAME.pair-*". Without such a leftover (the usual case) nothing is locked.
    const QString folder = QDir::cleanPath(QFileInfo(shown_folder).absoluteFilePath());
    const QFileInfo info(folder);
    const QString parent = info.absolutePath();
    const QString name = info.fileName();
    if (name.isEmpty() || Entries_Starting_With(parent, QStringLiteral(".%1.pair-").arg(name)).isEmpty() ||
        Entry_Type(folder) != S_IFDIR)
        return {};
    // The writers' lock: a leftover of a write still running is never touched.
    const Folder_Lock lock(parent);
    Clear_Leftovers(parent, name, folder);
    return {};
}

#else

namespace {

using namespace windows_files;

const QString Marker_Name = QStringLiteral(".pair-commit");
const QString Lock_Name = QStringLiteral(".pair-lock");
const QByteArray Marker_Heading = QByteArrayLiteral("KT40518 pair 1");

// Holds the folder's pair lock while a pair is written or completed: a hidden file that only one
// opener may hold, removed when its last handle closes, however the process ends.
class Pair_Lock final {
  public:
    explicit Pair_Lock(const QString& folder)
    {
        const std::wstring path = Wide(QDir(folder).filePath(Lock_Name));
        // A file being removed (its holder has just closed it) refuses access for a moment too.
        for (int refused = 0; refused < 1000;) {
            Handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (Handle != INVALID_HANDLE_VALUE)
                return;
            const DWORD code = ::GetLastError();
            if (code == ERROR_ACCESS_DENIED)
                ++refused;
            else if (code != ERROR_SHARING_VIOLATION)
                return; // a folder that cannot hold the lock: go on without it
            ::Sleep(5);
        }
    }
    ~Pair_Lock()
    {
        if (Handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(Handle);
    }
    Pair_Lock(const Pair_Lock&) = delete;
    Pair_Lock& operator=(const Pair_Lock&) = delete;

  private:
    HANDLE Handle = INVALID_HANDLE_VALUE;
};

// A name inside the folder, never a path.
bool Plain_Name(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(u':');
}

// The marker's bytes, read without completing anything (the reader of the pair is the caller).
bool Read_Marker(const QString& path, QByteArray& bytes)
{
    const HANDLE handle = Open_Entry(path, GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const Handle_Guard guard(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        info.nFileSizeHigh != 0 || info.nFileSizeLow > 4096)
        return false;
    bytes.resize(static_cast<qsizetype>(info.nFileSizeLow));
    DWORD done = 0;
    return ::ReadFile(handle, bytes.data(), info.nFileSizeLow, &done, nullptr) && done == info.nFileSizeLow;
}

// Carries out what the folder's marker lists, in order: "move SOURCE TARGET" when the source is
// still there, "remove TARGET"; then the marker goes. Every step may be done again, so a
// completion that is itself killed is completed by the next one. Empty, or why it failed.
QString Roll_Forward(const QString& folder)
{
    const QString marker = QDir(folder).filePath(Marker_Name);
    if (Kind_Of(marker) == Entry_Kind::Absent)
        return {};
    QByteArray bytes;
    if (!Read_Marker(marker, bytes))
        return Current_Text(text::Storage_Exchange_Unreadable);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != Marker_Heading)
        return Current_Text(text::Storage_Exchange_Unreadable);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QStringList parts = QString::fromUtf8(lines[i]).split(u'\t');
        for (const QString& part : parts.mid(1)) {
            if (!Plain_Name(part))
                return Current_Text(text::Storage_Exchange_Unreadable);
        }
        int error = 0;
        if (parts.size() == 3 && parts[0] == u"move") {
            const QString source = QDir(folder).filePath(parts[1]);
            const QString target = QDir(folder).filePath(parts[2]);
            if (Kind_Of(source) == Entry_Kind::File)
                error = Move_Entry(source, target, true);
            // A folder (a folder update's) moves only to a free name: done again, it is a no-op.
            else if (Kind_Of(source) == Entry_Kind::Folder && Kind_Of(target) == Entry_Kind::Absent)
                error = Move_Entry(source, target, false);
        } else if (parts.size() == 2 && parts[0] == u"remove") {
            const QString target = QDir(folder).filePath(parts[1]);
            if (Kind_Of(target) == Entry_Kind::File && !::DeleteFileW(Wide(target).c_str()))
                error = Last_Error();
            else if (Kind_Of(target) == Entry_Kind::Folder)
                error = Remove_Folder_Tree(target);
        } else {
            return Current_Text(text::Storage_Exchange_Unreadable);
        }
        if (error != 0)
            return Os_Error_Text(error);
    }
    if (!::DeleteFileW(Wide(marker).c_str()))
        return Os_Error_Text(Last_Error());
    return {};
}

// Commits the moves: once the marker is in place, every reader finishes them before reading.
int Write_Marker(const QString& folder, const QStringList& steps)
{
    QByteArray bytes = Marker_Heading + '\n';
    for (const QString& step : steps)
        bytes += step.toUtf8() + '\n';
    Save_Failure failure;
    return Atomic_Save(QDir(folder).filePath(Marker_Name), bytes, &failure).isEmpty() ? 0 : EIO;
}

// Writes a new file, on the disk before anything publishes it; 0 or the error number.
int Write_New_File(const QString& path, const QByteArray& bytes)
{
    if (Kind_Of(path) == Entry_Kind::File)
        ::DeleteFileW(Wide(path).c_str());
    const HANDLE handle = Create_New_File(path);
    if (handle == INVALID_HANDLE_VALUE)
        return Last_Error();
    const Handle_Guard guard(handle);
    int error = Write_Fully(handle, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (error == 0 && !::FlushFileBuffers(handle))
        error = Last_Error();
    return error;
}

// Removes what a write that never committed left behind.
void Remove_Stray_Files(const QString& folder)
{
    const QStringList strays = QDir(folder).entryList({QStringLiteral(".pair-new-*"), QStringLiteral(".pair-old-*")},
                                                      QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System);
    for (const QString& name : strays) {
        const QString path = QDir(folder).filePath(name);
        if (Kind_Of(path) == Entry_Kind::Folder)
            (void)Remove_Folder_Tree(path); // a folder update's, never committed
        else
            ::DeleteFileW(Wide(path).c_str());
    }
}

} // namespace

QString Complete_File_Pair(const QString& folder)
{
    if (Kind_Of(QDir(folder).filePath(Marker_Name)) == Entry_Kind::Absent)
        return {};
    const Pair_Lock lock(folder);
    return Roll_Forward(folder);
}

// Windows cannot exchange two folders in one step: the pair is committed by a marker instead (see
// file_pair.h). Both new files are written in full beside the old ones, the marker that lists
// their moves is saved atomically, the files are moved over the old ones, and the marker goes.
Pair_Write_Error Write_File_Pair(const QString& shown_dir, const Pair_File& first, const Pair_File& second,
                                 const File_Pair_Fault& fault)
{
    const QString out_dir = QDir::cleanPath(QFileInfo(shown_dir).absoluteFilePath());
    const Entry_Kind out_kind = Kind_Of(out_dir);
    if (out_kind == Entry_Kind::Link)
        return Failure(Kind::Folder_Refused, shown_dir, Link_Refused_Reason());
    if ((out_kind != Entry_Kind::Absent && out_kind != Entry_Kind::Folder) || Make_Folder_Chain(out_dir) != 0)
        return Failure(Kind::Folder_Not_Created, shown_dir);

    const Pair_Lock lock(out_dir);
    if (const QString error = Roll_Forward(out_dir); !error.isEmpty())
        return Failure(Kind::Folder_Refused, shown_dir, error);
    Remove_Stray_Files(out_dir);
    const QDir dir(out_dir);
    for (const Pair_File* file : {&first, &second}) {
        const Entry_Kind kind = Kind_Of(dir.filePath(QLatin1String(file->name)));
        if (kind == Entry_Kind::Link)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)), Link_Refused_Reason());
        if (kind != Entry_Kind::Absent && kind != Entry_Kind::File)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)),
                                Current_Text(text::Storage_Not_A_File));
    }

    const QString name1 = QLatin1String(first.name);
    const QString name2 = QLatin1String(second.name);
    const QString new1 = QStringLiteral(".pair-new-") + name1;
    const QString new2 = QStringLiteral(".pair-new-") + name2;
    for (const Pair_File* file : {&first, &second}) {
        int error = Pretend(fault, file->name);
        if (error == 0)
            error =
                Write_New_File(dir.filePath(QStringLiteral(".pair-new-") + QLatin1String(file->name)), *file->bytes);
        if (error != 0) {
            Remove_Stray_Files(out_dir);
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)), Os_Error_Text(error));
        }
    }
    // The old first file is kept aside, so that a second move that fails can put it back.
    const QString old1 = QStringLiteral(".pair-old-") + name1;
    const bool had_old1 = Kind_Of(dir.filePath(name1)) == Entry_Kind::File;
    if (had_old1 && !::CreateHardLinkW(Wide(dir.filePath(old1)).c_str(), Wide(dir.filePath(name1)).c_str(), nullptr) &&
        !::CopyFileW(Wide(dir.filePath(name1)).c_str(), Wide(dir.filePath(old1)).c_str(), TRUE)) {
        const int error = Last_Error();
        Remove_Stray_Files(out_dir);
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error));
    }

    int error = Pretend(fault, "exchange");
    if (error == 0)
        error = Write_Marker(out_dir, {QStringLiteral("move\t%1\t%2").arg(new1, name1),
                                       QStringLiteral("move\t%1\t%2").arg(new2, name2)});
    if (error != 0) {
        Remove_Stray_Files(out_dir);
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error));
    }
    error = Move_Entry(dir.filePath(new1), dir.filePath(name1), true);
    if (error != 0) {
        // Nothing was replaced yet: the commit is taken back.
        ::DeleteFileW(Wide(dir.filePath(Marker_Name)).c_str());
        Remove_Stray_Files(out_dir);
        return File_Failure(QDir(shown_dir).filePath(name1), Os_Error_Text(error));
    }
    error = Pretend(fault, "second rename");
    if (error == 0)
        error = Move_Entry(dir.filePath(new2), dir.filePath(name2), true);
    if (error != 0) {
        // The marker is replaced by one that puts the old first file back, so that a crash from
        // here on also ends with the old pair.
        const QString undo =
            had_old1 ? QStringLiteral("move\t%1\t%2").arg(old1, name1) : QStringLiteral("remove\t%1").arg(name1);
        if (Write_Marker(out_dir, {undo}) == 0)
            Roll_Forward(out_dir);
        Remove_Stray_Files(out_dir);
        return File_Failure(QDir(shown_dir).filePath(name2), Os_Error_Text(error));
    }
    ::DeleteFileW(Wide(dir.filePath(Marker_Name)).c_str());
    Remove_Stray_Files(out_dir);
    return {};
}

// Windows cannot exchange two folders: the staged entries move into out_dir under names nobody
// reads (".pair-new-NAME"), then one marker commits their moves to their names (a replaced folder
// first steps aside as ".pair-old-NAME" and goes at the end), and every reader completes them.
Pair_Write_Error Replace_Folder_Entries(const QString& shown_dir, const QString& staged, const QStringList& replaced,
                                        bool flush)
{
    (void)flush; // Move_Entry returns once each move is on the disk; the files were flushed when written
    const QString out_dir = QDir::cleanPath(QFileInfo(shown_dir).absoluteFilePath());
    const Entry_Kind out_kind = Kind_Of(out_dir);
    if (out_kind == Entry_Kind::Link)
        return Failure(Kind::Folder_Refused, shown_dir, Link_Refused_Reason());
    if (out_kind != Entry_Kind::Folder || Kind_Of(staged) != Entry_Kind::Folder)
        return Failure(Kind::Folder_Not_Created, shown_dir);

    const Pair_Lock lock(out_dir);
    if (const QString error = Roll_Forward(out_dir); !error.isEmpty())
        return Failure(Kind::Folder_Refused, shown_dir, error);
    Remove_Stray_Files(out_dir);
    const QDir dir(out_dir);
    QStringList steps, cleanup;
    for (const QString& name : replaced) {
        if (!Plain_Name(name))
            return Failure(Kind::Folder_Refused, shown_dir, name);
        const QString source = QDir(staged).filePath(name);
        const Entry_Kind source_kind = Kind_Of(source);
        const Entry_Kind old_kind = Kind_Of(dir.filePath(name));
        if (old_kind == Entry_Kind::Link)
            return File_Failure(dir.filePath(name), Link_Refused_Reason());
        if (source_kind == Entry_Kind::Absent) {
            if (old_kind == Entry_Kind::File || old_kind == Entry_Kind::Folder)
                cleanup.append(QStringLiteral("remove\t%1").arg(name));
            continue;
        }
        const QString fresh = QStringLiteral(".pair-new-") + name;
        if (const int error = Move_Entry(source, dir.filePath(fresh), false); error != 0) {
            Remove_Stray_Files(out_dir);
            return File_Failure(dir.filePath(name), Os_Error_Text(error));
        }
        if (source_kind == Entry_Kind::Folder && old_kind == Entry_Kind::Folder) {
            steps.append(QStringLiteral("move\t%1\t.pair-old-%1").arg(name));
            cleanup.append(QStringLiteral("remove\t.pair-old-%1").arg(name));
        } else if (old_kind == Entry_Kind::Folder) {
            steps.append(QStringLiteral("remove\t%1").arg(name));
        }
        steps.append(QStringLiteral("move\t%1\t%2").arg(fresh, name));
    }
    if (const int error = Write_Marker(out_dir, steps + cleanup); error != 0) {
        Remove_Stray_Files(out_dir);
        return Failure(Kind::Folder_Refused, shown_dir, Os_Error_Text(error));
    }
    if (const QString error = Roll_Forward(out_dir); !error.isEmpty())
        return Failure(Kind::Folder_Refused, shown_dir, error);
    return {};
}

#endif

} // namespace kt
