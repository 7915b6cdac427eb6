// SPDX-License-Identifier: MIT
#include "storage/windows_files.h"

#include <QDir>

#include <cerrno>
#include <string>

#include "storage/os_error.h"

namespace kt::windows_files {

std::wstring Wide(const QString& path)
{
    // Qt paths may use forward slashes, so these are turned into the backslashes that the wide
    // calls are given.
    return QDir::toNativeSeparators(path).toStdWString();
}

int Error_Number(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return 0;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        // Masking to 31 bits keeps the value at or below INT_MAX, so the negation fits in an int;
        // for example, code 5 gives -5.
        return -static_cast<int>(code & 0x7fffffff);
    }
}

int Last_Error()
{
    const int error = Error_Number(::GetLastError());
    // A failed call can leave ERROR_SUCCESS behind, so EIO keeps the result nonzero.
    return error != 0 ? error : EIO;
}

HANDLE Open_Entry(const QString& path, DWORD access, DWORD share)
{
    // FILE_FLAG_BACKUP_SEMANTICS opens folders as well; FILE_FLAG_OPEN_REPARSE_POINT opens a link
    // or junction itself instead of its target.
    return ::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

Entry_Kind Kind_Of(const QString& path)
{
    QString name = path;
    // "name\" would stand for what a link leads to; judge the entry itself.
    while (name.size() > 3 && (name.endsWith(u'/') || name.endsWith(u'\\')))
        name.chop(1);
    const DWORD attributes = ::GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        // Any other failure, such as a refused access, is Unknown rather than Absent, so callers
        // never take the name to be free.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? Entry_Kind::Absent : Entry_Kind::Unknown;
    }
    // Reparse points are checked before folders, since a junction carries both attributes.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Entry_Kind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Entry_Kind::Folder;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return Entry_Kind::Other;
    return Entry_Kind::File;
}

HANDLE Create_New_File(const QString& path)
{
    // CREATE_NEW fails when anything already exists under the name. While the file is open, others
    // may only read it.
    return ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

int Write_Fully(HANDLE handle, const char* data, std::size_t size)
{
    while (size > 0) {
        // WriteFile takes a 32-bit count, so data goes in pieces of at most 0x40000000 bytes; for
        // example, 3 GiB takes three calls.
        const DWORD piece = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(handle, data, piece, &written, nullptr))
            return Last_Error();
        // A write that reports success but takes no bytes would loop forever, so it is reported as
        // EIO.
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

int Move_Entry(const QString& from, const QString& target, bool replace)
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return ::MoveFileExW(Wide(from).c_str(), Wide(target).c_str(), flags) ? 0 : Last_Error();
}

qint64 Handle_Device::writeData(const char* data, qint64 size)
{
    // The error number is kept for Error() and its text becomes the device's error string; -1
    // tells QIODevice that the write failed.
    const int error = Write_Fully(Handle, data, static_cast<std::size_t>(size));
    if (error != 0) {
        Failure = error;
        setErrorString(Os_Error_Text(error));
        return -1;
    }
    return size;
}

} // namespace kt::windows_files
