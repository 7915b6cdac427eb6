// SPDX-License-Identifier: MIT
#include "storage/atomic_save.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_WIN
#include "storage/windows_files.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "storage/bounded_file.h"
#include "storage/durability.h"
#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// device.write may take fewer bytes than asked, so the loop goes on from done until every byte is
// out. A result of 0 counts as failure, so the loop cannot spin forever. When the device has no
// error text, a generic one is used.
QString Write_All(QIODevice& device, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return device.errorString().isEmpty() ? Current_Text(text::Storage_Write_Failed) : device.errorString();
        done += n;
    }
    return {};
}

QString Atomic_Save(const QString& path, const QByteArray& bytes, Save_Failure* failure)
{
    return Atomic_Save_With(
        path, [&bytes](QIODevice& device) { return Write_All(device, bytes); }, failure);
}

#ifndef Q_OS_WIN

QString Atomic_Save_With(const QString& path, const std::function<QString(QIODevice&)>& write, Save_Failure* failure)
{
    // Every refusal fills failure, when given, with the path and the bare reason. It returns the
    // full message that names the file.
    const auto refuse = [&](const QString& why) {
        if (failure)
            *failure = {path, why};
        return Write_Refusal(path, why);
    };
    const QByteArray native = QFile::encodeName(path);
    // The temporary file would otherwise replace the link's target, wherever it lies, or a
    // folder's place.
    struct stat old {};
    // lstat judges the entry itself, not what a link leads to. A missing target is fine: the
    // rename creates it.
    const bool exists = ::lstat(native.constData(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode))
        return refuse(Link_Refused_Reason());
    if (exists && S_ISDIR(old.st_mode))
        return refuse(Current_Text(text::Storage_Is_Folder));
    if (exists && !S_ISREG(old.st_mode))
        return refuse(Current_Text(text::Storage_Not_Regular_Kind));

    // The temporary file lies beside the target, so that the rename stays on one file system.
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QString temporary;
    int fd = -1;
    // Up to 100 random names are tried. For a target a.xml, a name looks like
    // ".a.xml.save-0000beef". O_EXCL fails with EEXIST on a name that is taken, and only that
    // error retries. O_NOFOLLOW refuses a link planted under that name.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QDir(folder).filePath(QStringLiteral(".%1.save-%2")
                                              .arg(info.fileName())
                                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST)
            return refuse(Os_Error_Text(errno));
    }
    if (fd < 0)
        return refuse(Os_Error_Text(EEXIST));
    const QByteArray native_temporary = QFile::encodeName(temporary);
    // From here on the temporary file exists, so each failure removes it before it reports.
    const auto fail = [&](const QString& why) {
        ::unlink(native_temporary.constData());
        return refuse(why);
    };
    // A file that is replaced keeps its permissions.
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    {
        QFile file;
        // DontCloseHandle keeps fd open for Flush_Before_Publish and for the checked ::close
        // below. The first error met is the one kept.
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            ::close(fd);
            return fail(file.errorString());
        }
        QString error = write(file);
        if (error.isEmpty() && !file.flush())
            error = file.errorString();
        file.close();
        if (error.isEmpty()) {
            if (const int flushed = Flush_Before_Publish(fd))
                error = Os_Error_Text(flushed);
        }
        if (::close(fd) != 0 && error.isEmpty())
            error = Os_Error_Text(errno);
        if (!error.isEmpty())
            return fail(error);
    }
    // rename swaps the name in one step. If it fails, the old file stays whole and the temporary
    // file is removed.
    if (::rename(native_temporary.constData(), native.constData()) != 0)
        return fail(Os_Error_Text(errno));
    Flush_Folder(folder);
    return {};
}

#else

QString Atomic_Save_With(const QString& path, const std::function<QString(QIODevice&)>& write, Save_Failure* failure)
{
    using namespace windows_files;
    const auto refuse = [&](const QString& why) {
        if (failure)
            *failure = {path, why};
        return Write_Refusal(path, why);
    };
    // The temporary file would otherwise replace the link's target, wherever it lies, or a
    // folder's place.
    switch (Kind_Of(path)) {
    case Entry_Kind::Link:
        return refuse(Link_Refused_Reason());
    case Entry_Kind::Folder:
        return refuse(Current_Text(text::Storage_Is_Folder));
    case Entry_Kind::Other:
        return refuse(Current_Text(text::Storage_Not_Regular_Kind));
    default:
        break;
    }

    // The temporary file lies beside the target, so that the move stays on one volume.
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QString temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = QDir(folder).filePath(QStringLiteral(".%1.save-%2")
                                              .arg(info.fileName())
                                              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // Error_Number turns the Windows code into an errno value, so a name collision retries
        // just as on POSIX.
        handle = Create_New_File(temporary);
        if (handle == INVALID_HANDLE_VALUE && Error_Number(::GetLastError()) != EEXIST)
            return refuse(Os_Error_Text(Last_Error()));
    }
    if (handle == INVALID_HANDLE_VALUE)
        return refuse(Os_Error_Text(EEXIST));
    const auto fail = [&](const QString& why) {
        ::DeleteFileW(Wide(temporary).c_str());
        return refuse(why);
    };
    QString error;
    {
        // The guard closes the handle when the block ends, so the file is closed before Move_Entry
        // gives it the target's name.
        const Handle_Guard guard(handle);
        Handle_Device device(handle);
        error = write(device);
        // The bytes are on the disk before the move gives them the file's name.
        if (error.isEmpty() && !::FlushFileBuffers(handle))
            error = Os_Error_Text(Last_Error());
    }
    if (!error.isEmpty())
        return fail(error);
    if (const int error = Move_Entry(temporary, path, true))
        return fail(Os_Error_Text(error));
    return {};
}

#endif

} // namespace kt
