// SPDX-License-Identifier: MIT
#include "storage/staged_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "storage/atomic_save.h"
#include "storage/durability.h"

namespace kt {

namespace {

QString Random_Name(const QString& prefix)
{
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
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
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
    while (const dirent* entry = ::readdir(dir)) {
        if (QByteArrayView(entry->d_name).startsWith(start))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    for (const QString& name : names) {
        const QString path = QDir(parent).filePath(name);
        const int fd = Lock_Folder(path);
        if (fd < 0)
            continue;
        QDir(path).removeRecursively();
        ::close(fd);
    }
}

#endif

} // namespace

#ifndef Q_OS_WIN

Staging_Area::Staging_Area(const QString& parent, const QString& prefix)
{
    Clear_Leftovers(parent, prefix);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = QDir(parent).filePath(Random_Name(prefix));
        if (::mkdir(Native(path).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            Failure = errno;
            return;
        }
        Lock = Lock_Folder(path);
        if (Lock < 0) {
            Failure = errno != 0 ? errno : EBUSY;
            ::rmdir(Native(path).constData());
            return;
        }
        Folder = path;
        return;
    }
    Failure = EEXIST;
}

Staging_Area::~Staging_Area()
{
    if (!Folder.isEmpty())
        QDir(Folder).removeRecursively();
    if (Lock >= 0)
        ::close(Lock);
}

int Staging_Area::Make_Folder(const QString& relative) const
{
    return ::mkdir(Native(QDir(Folder).filePath(relative)).constData(), 0777) == 0 ? 0 : errno;
}

namespace {

// Writes every byte; 0 or the system error.
int Write_Fully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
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
    if (error == 0 && flush == Staged_Flush::Each_File)
        error = Flush_Before_Publish(fd);
#ifdef Q_OS_LINUX
    else if (error == 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // the disk starts on it now
#endif
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int Open_New(const QString& path)
{
    return ::open(Native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

} // namespace

int Staging_Area::Write_File(const QString& relative, const char* data, std::size_t size, Staged_Flush flush) const
{
    const int fd = Open_New(QDir(Folder).filePath(relative));
    if (fd < 0)
        return errno;
    return Finish(fd, Write_Fully(fd, data, size), flush);
}

Staging_Area::File::File(const Staging_Area& area, const QString& relative, Staged_Flush flush)
    : Fd(Open_New(QDir(area.Path()).filePath(relative))), Error(Fd < 0 ? errno : 0), Flush(flush)
{
}

Staging_Area::File::~File()
{
    if (Fd >= 0)
        ::close(Fd);
}

void Staging_Area::File::Drain()
{
    if (Error == 0 && Used > 0)
        Error = Write_Fully(Fd, Buffer.data(), Used);
    Used = 0;
}

void Staging_Area::File::Write(const char* data, std::size_t size)
{
    if (Used + size > Buffer.size()) {
        Drain();
        if (size >= Buffer.size()) {
            if (Error == 0)
                Error = Write_Fully(Fd, data, size);
            return;
        }
    }
    std::memcpy(Buffer.data() + Used, data, size);
    Used += size;
}

int Staging_Area::File::Close()
{
    if (Fd < 0)
        return Error;
    Drain();
    const int error = Finish(Fd, Error, Flush);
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
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0)
        error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
#endif
    {
        struct stat st {};
        if (::lstat(to.constData(), &st) == 0)
            error = EEXIST;
        else
            error = ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }
    if (error == 0 && flush == Staged_Flush::Each_File)
        Flush_Folder(QFileInfo(target).absolutePath());
    return error;
}

#else

Staging_Area::File::File(const Staging_Area& area, const QString& relative, Staged_Flush flush)
    : Flush(flush), Path(QDir(area.Path()).filePath(relative))
{
}

Staging_Area::File::~File() = default;

void Staging_Area::File::Drain() {}

void Staging_Area::File::Write(const char* data, std::size_t size)
{
    Bytes.append(data, qsizetype(size));
}

int Staging_Area::File::Close()
{
    return Atomic_Save(Path, Bytes).isEmpty() ? 0 : EIO;
}

Staging_Area::Staging_Area(const QString& parent, const QString& prefix)
{
    const QDir dir(parent);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (name.startsWith(prefix))
            QDir(dir.filePath(name)).removeRecursively();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = Random_Name(prefix);
        if (dir.exists(name))
            continue;
        if (!dir.mkdir(name)) {
            Failure = 1;
            return;
        }
        Folder = dir.filePath(name);
        return;
    }
    Failure = 1;
}

Staging_Area::~Staging_Area()
{
    if (!Folder.isEmpty())
        QDir(Folder).removeRecursively();
}

int Staging_Area::Make_Folder(const QString& relative) const
{
    return QDir(Folder).mkdir(relative) ? 0 : 1;
}

int Staging_Area::Write_File(const QString& relative, const char* data, std::size_t size, Staged_Flush) const
{
    return Atomic_Save(QDir(Folder).filePath(relative), QByteArray::fromRawData(data, qsizetype(size))).isEmpty() ? 0
                                                                                                                  : 1;
}

int Staging_Area::Publish(const QString& relative, const QString& target, Staged_Flush) const
{
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return EEXIST;
    return QDir().rename(QDir(Folder).filePath(relative), target) ? 0 : 1;
}

#endif

void Staging_Area::Discard(const QString& relative) const
{
    QDir(QDir(Folder).filePath(relative)).removeRecursively();
}

} // namespace kt
