// SPDX-License-Identifier: MIT
#include "storage/file_pair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <utility>

#ifdef Q_OS_WIN
#include <QSaveFile>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "storage/durability.h"
#include "storage/os_error.h"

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

// Leftovers of a write that was killed: ".NAME.pair-*" folders beside the output folder. One
// that was killed after the exchange may still hold entries of the folder that had not yet been
// moved back (sub-folders); they return first, then the leftover goes.
void Clear_Leftovers(const QString& parent, const QString& name, const QString& out_dir, const Pair_File& first,
                     const Pair_File& second)
{
    for (const QString& folder : Entries_Starting_With(parent, QStringLiteral(".%1.pair-").arg(name))) {
        const QString path = QDir(parent).filePath(folder);
        if (Entry_Type(path) != S_IFDIR)
            continue;
        if (Entry_Type(out_dir) == S_IFDIR) {
            for (const QString& entry : Folder_Entries(path)) {
                const QString target = QDir(out_dir).filePath(entry);
                if (!Is_Pair_Name(entry, first, second) && Entry_Type(target) == 0)
                    ::rename(Native(QDir(path).filePath(entry)).constData(), Native(target).constData());
            }
        }
        QDir(path).removeRecursively();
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
    if (name.isEmpty() || (out_type != 0 && out_type != S_IFDIR) || !QDir().mkpath(parent))
        return Failure(Kind::Folder_Not_Created, shown_dir);

    const Folder_Lock lock(parent);
    Clear_Leftovers(parent, name, out_dir, first, second);
    const bool existed = Entry_Type(out_dir) == S_IFDIR;
    for (const Pair_File* file : {&first, &second}) {
        const QString path = QDir(out_dir).filePath(QLatin1String(file->name));
        const mode_t type = Entry_Type(path);
        if (type == S_IFLNK)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)), Link_Refused_Reason());
        if (type != 0 && type != S_IFREG)
            return File_Failure(QDir(shown_dir).filePath(QLatin1String(file->name)),
                                QStringLiteral("it is not a file"));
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
                QDir(path).removeRecursively();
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
        ~Remove_Folder() { QDir(path).removeRecursively(); }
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
        if (type != S_IFREG && type != S_IFLNK)
            move_after.append(entry);
        else if (!Carry_Entry(from, QDir(fresh).filePath(entry), type))
            return Failure(Kind::Folder_Refused, shown_dir,
                           QStringLiteral("%1 cannot be kept: %2").arg(entry, Os_Error_Text(errno)));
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

#else

// Without a way to exchange two folders: both files are written out in full first, then replace
// the old files one after the other; a failure of the second puts the old first file back.
Pair_Write_Error Write_File_Pair(const QString& out_dir, const Pair_File& first, const Pair_File& second,
                                 const File_Pair_Fault& fault)
{
    if (Is_Link(out_dir))
        return Failure(Kind::Folder_Refused, out_dir, Link_Refused_Reason());
    if (!QFileInfo(out_dir).isDir() && !QDir().mkpath(out_dir))
        return Failure(Kind::Folder_Not_Created, out_dir);
    const QDir dir(out_dir);
    const QString path1 = dir.filePath(QLatin1String(first.name));
    const QString path2 = dir.filePath(QLatin1String(second.name));
    for (const QString& path : {path1, path2}) {
        if (Is_Link(path))
            return File_Failure(path, Link_Refused_Reason());
    }
    QSaveFile file1(path1);
    QSaveFile file2(path2);
    const auto prepare = [&](QSaveFile& file, const QByteArray& bytes, const char* step) -> QString {
        if (Pretend(fault, step) != 0)
            return QStringLiteral("write failed");
        if (!file.open(QIODevice::WriteOnly))
            return file.errorString();
        if (QString error = Write_All(file, bytes); !error.isEmpty())
            return error;
        if (!file.flush())
            return file.errorString();
        return {};
    };
    if (QString error = prepare(file1, *first.bytes, first.name); !error.isEmpty())
        return File_Failure(path1, error);
    if (QString error = prepare(file2, *second.bytes, second.name); !error.isEmpty())
        return File_Failure(path2, error);
    const File_Read old_first = Read_Bounded_File(path1);
    if (!file1.commit())
        return File_Failure(path1, file1.errorString());
    if (Pretend(fault, "second rename") != 0 || !file2.commit()) {
        file2.cancelWriting();
        if (old_first.status == File_Read_Status::Ok)
            Atomic_Save(path1, old_first.bytes);
        else
            QFile::remove(path1);
        return File_Failure(path2, QStringLiteral("write failed"));
    }
    return {};
}

#endif

} // namespace kt
