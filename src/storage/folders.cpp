// SPDX-License-Identifier: MIT
#include "storage/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>

#include "storage/bounded_file.h"
#include "storage/staged_folder.h"

#ifdef _WIN32
#include <string>
#include <windows.h>

#include "storage/windows_files.h"
#else
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kt {

namespace {

// The parts of folder below base, in order; nothing when folder is base itself, and false when
// folder does not lie below base.
bool Parts_Below(const QString& base, const QString& folder, QStringList& parts)
{
    const QString from = QDir::cleanPath(QDir(QDir::fromNativeSeparators(base)).absolutePath());
    const QString to = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    const QString relative = QDir(from).relativeFilePath(to);
    if (relative == QStringLiteral("."))
        return true;
    if (relative.isEmpty() || relative == QStringLiteral("..") || relative.startsWith(QStringLiteral("../")) ||
        QDir::isAbsolutePath(relative))
        return false;
    parts = relative.split(u'/', Qt::SkipEmptyParts);
    return true;
}

#ifdef _WIN32

std::wstring Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

int Errno_Of(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    default:
        return EIO;
    }
}

// 0 when path is a folder that is not a reparse point (link, junction, mount point); ELOOP, ENOTDIR
// or the system error otherwise.
int Plain_Folder(const QString& path)
{
    const DWORD attributes = GetFileAttributesW(Native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Errno_Of(GetLastError());
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return ELOOP;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ENOTDIR;
}

int Make_Base(const QString& base)
{
    return QDir().mkpath(base) ? 0 : EACCES;
}

int Make_Below(const QString& base, const QStringList& parts)
{
    QString path = QDir(QDir::fromNativeSeparators(base)).absolutePath();
    for (const QString& part : parts) {
        path = QDir(path).filePath(part);
        if (!CreateDirectoryW(Native(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return Errno_Of(GetLastError());
        if (const int error = Plain_Folder(path))
            return error;
    }
    return 0;
}

int Remove_Contents(const QString& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Native(QDir(folder).filePath(QStringLiteral("*"))).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : Errno_Of(GetLastError());
    int first_error = 0;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QStringLiteral(".") || name == QStringLiteral(".."))
            continue;
        const QString path = QDir(folder).filePath(name);
        const std::wstring native = Native(path);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW(native.c_str(), found.dwFileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        const bool folder_entry = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool link = found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        int error = 0;
        if (folder_entry && !link)
            error = Remove_Contents(path);
        // A junction or a linked folder goes as the link itself: RemoveDirectoryW never enters it.
        if (error == 0 && !(folder_entry ? RemoveDirectoryW(native.c_str()) : DeleteFileW(native.c_str())))
            error = Errno_Of(GetLastError());
        if (first_error == 0)
            first_error = error;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return first_error;
}

#else

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Opens the folder name inside the open folder at (at may be AT_FDCWD), never through a link:
// the descriptor, or -1 with errno ELOOP for a link (Linux answers ENOTDIR for one) and ENOTDIR
// for any other entry that is not a folder.
int Open_Folder_At(int at, const char* name)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
        struct stat st {};
        errno = ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    return fd;
}

int Make_Base(const QString& base)
{
    // The caller's place, its links included: each missing folder of its path is made.
    const QString absolute = QDir::cleanPath(QDir(base).absolutePath());
    QString path;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + part;
        if (::mkdir(Native(path).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st {};
    if (::stat(Native(absolute).constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Makes and enters each part below the open folder at, never through a link; the descriptors are
// held from part to part, so that no part can be swapped for a link in between.
int Make_Below(const QString& base, const QStringList& parts)
{
    int at = ::open(Native(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return errno;
    int error = 0;
    for (const QString& part : parts) {
        const QByteArray name = Native(part);
        if (::mkdirat(at, name.constData(), 0777) != 0 && errno != EEXIST) {
            error = errno;
            break;
        }
        const int next = Open_Folder_At(at, name.constData());
        if (next < 0) {
            error = errno;
            break;
        }
        ::close(at);
        at = next;
    }
    ::close(at);
    return error;
}

// Removes what the open folder fd holds; fd is closed.
int Remove_Contents(int fd)
{
    DIR* const dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int first_error = 0;
    const auto note = [&](int error) {
        if (first_error == 0)
            first_error = error;
    };
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::string_view(name) == "." || std::string_view(name) == "..")
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            note(errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int inner = Open_Folder_At(::dirfd(dir), name);
            if (inner < 0) {
                note(errno);
                continue;
            }
            if (const int error = Remove_Contents(inner))
                note(error);
            if (::unlinkat(::dirfd(dir), name, AT_REMOVEDIR) != 0)
                note(errno);
        } else if (::unlinkat(::dirfd(dir), name, 0) != 0) {
            note(errno);
        }
    }
    ::closedir(dir);
    return first_error;
}

#endif

} // namespace

int Make_Folder_Chain(const QString& base, const QString& folder)
{
    QStringList parts;
    if (!Parts_Below(base, folder, parts))
        return EINVAL;
    if (const int error = Make_Base(base))
        return error;
    return Make_Below(base, parts);
}

int Make_Folder_Chain(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    QString base = QFileInfo(path).path();
    while (!QFileInfo::exists(base) && !QFileInfo(base).isSymLink()) {
        const QString up = QFileInfo(base).path();
        if (up == base)
            break;
        base = up;
    }
    return Make_Folder_Chain(base, path);
}

namespace {

// Renames from to to, never over an entry there: EEXIST then, EXDEV across volumes.
int Rename_No_Replace(const QString& from, const QString& to)
{
#ifdef _WIN32
    if (windows_files::Kind_Of(to) != windows_files::Entry_Kind::Absent)
        return EEXIST;
    return windows_files::Move_Entry(from, to, false);
#else
    const QByteArray source = Native(from);
    const QByteArray target = Native(to);
    int error = 0;
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
#endif
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0)
        return EEXIST;
    error = ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
    return error;
#endif
}

// Copies the tree of folder into the staging area as relative: folders and regular files only.
int Copy_Tree(const Staging_Area& area, const QString& folder, const QString& relative)
{
    if (const int error = area.Make_Folder(relative))
        return error;
    const QDir dir(folder);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QString inner = relative + u'/' + name;
        if (Is_Link(path))
            return ELOOP;
        if (QFileInfo(path).isDir()) {
            if (const int error = Copy_Tree(area, path, inner))
                return error;
            continue;
        }
        const File_Read read = Read_Bounded_File(path);
        if (read.status != File_Read_Status::Ok)
            return read.status == File_Read_Status::Absent ? ENOENT : EIO;
        if (const int error =
                area.Write_File(inner, read.bytes.constData(), std::size_t(read.bytes.size()), Staged_Flush::Each_File))
            return error;
    }
    return 0;
}

} // namespace

int Move_Folder(const QString& from, const QString& to)
{
    if (Is_Link(from))
        return ELOOP;
    if (!QFileInfo::exists(from))
        return ENOENT;
    if (!QFileInfo(from).isDir())
        return ENOTDIR;
    const int error = Rename_No_Replace(from, to);
    if (error != EXDEV)
        return error;
    const Staging_Area area(QFileInfo(to).absolutePath(), QStringLiteral(".kt40518-move-"));
    if (area.Error() != 0)
        return area.Error();
    const QString name = QStringLiteral("folder");
    if (const int copy_error = Copy_Tree(area, from, name))
        return copy_error;
    if (const int publish_error = area.Publish(name, to, Staged_Flush::Each_File))
        return publish_error;
    return Remove_Folder_Tree(from);
}

QString Make_Private_Folder(const QString& parent, const QString& prefix, int& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path =
            QDir(parent).filePath(prefix + QString::number(QRandomGenerator::system()->generate(), 16));
#ifdef _WIN32
        if (CreateDirectoryW(Native(path).c_str(), nullptr)) {
            error = 0;
            return path;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_ALREADY_EXISTS) {
            error = Errno_Of(code);
            return {};
        }
#else
        if (::mkdir(Native(path).constData(), 0700) == 0) {
            error = 0;
            return path;
        }
        if (errno != EEXIST) {
            error = errno;
            return {};
        }
#endif
    }
    error = EEXIST;
    return {};
}

int Remove_Folder_Tree(const QString& folder)
{
#ifdef _WIN32
    const int plain = Plain_Folder(folder);
    if (plain == ENOENT)
        return 0;
    if (plain != 0)
        return plain;
    if (const int error = Remove_Contents(folder))
        return error;
    return RemoveDirectoryW(Native(folder).c_str()) ? 0 : Errno_Of(GetLastError());
#else
    const QByteArray path = Native(folder);
    const int fd = Open_Folder_At(AT_FDCWD, path.constData());
    if (fd < 0)
        return errno == ENOENT ? 0 : errno;
    if (const int error = Remove_Contents(fd))
        return error;
    return ::rmdir(path.constData()) == 0 ? 0 : errno;
#endif
}

} // namespace kt
