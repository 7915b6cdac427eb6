// SPDX-License-Identifier: MIT
#include "test_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace kt::test {

namespace {

std::wstring Wide(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool Is_Reparse_Point(const QString& path)
{
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction at link leading to the folder target: an empty folder made a mount point.
bool Make_Junction(const QString& target, const QString& link)
{
    const std::wstring substitute = L"\\??\\" + Wide(QFileInfo(target).absoluteFilePath());
    const std::wstring printed = Wide(QFileInfo(target).absoluteFilePath());
    if (!::CreateDirectoryW(Wide(link).c_str(), nullptr))
        return false;
    const HANDLE handle = ::CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        ::RemoveDirectoryW(Wide(link).c_str());
        return false;
    }
    // The mount point's reparse data: tag, length, then the substitute and printed names, each
    // ending in a null character, in one buffer.
    const WORD substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const WORD printed_bytes = static_cast<WORD>(printed.size() * sizeof(wchar_t));
    const WORD path_buffer = static_cast<WORD>(substitute_bytes + printed_bytes + 2 * sizeof(wchar_t));
    const WORD data_length = static_cast<WORD>(4 * sizeof(WORD) + path_buffer);
    std::vector<char> buffer(8 + data_length, 0);
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    const WORD offsets[4] = {0, substitute_bytes, static_cast<WORD>(substitute_bytes + sizeof(wchar_t)), printed_bytes};
    std::memcpy(buffer.data(), &tag, 4);
    std::memcpy(buffer.data() + 4, &data_length, 2);
    std::memcpy(buffer.data() + 8, offsets, sizeof offsets);
    std::memcpy(buffer.data() + 16, substitute.c_str(), substitute_bytes);
    std::memcpy(buffer.data() + 16 + offsets[2], printed.c_str(), printed_bytes);
    DWORD returned = 0;
    const bool made = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    if (!made)
        ::RemoveDirectoryW(Wide(link).c_str());
    return made;
}

// Makes the link without judging the outcome: a symbolic link (allowed to a user without
// administrator rights where developer mode is on), for a folder a junction where that fails.
// Some systems answer the symbolic link with success and make nothing: only a reparse point in
// link's place counts.
bool Try_Link(const QString& target, const QString& link)
{
    const bool folder = QFileInfo(target).isDir();
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (::CreateSymbolicLinkW(Wide(link).c_str(), Wide(QDir::toNativeSeparators(target)).c_str(), flags) &&
        Is_Reparse_Point(link))
        return true;
    if (!folder)
        return false;
    ::RemoveDirectoryW(Wide(link).c_str());
    return Make_Junction(target, link) && Is_Reparse_Point(link);
}

QString Probe_Links()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QFile(file).open(QIODevice::WriteOnly);
    QDir().mkpath(folder);
    if (dir.isValid() && Try_Link(file, dir.filePath(QStringLiteral("file-link"))) &&
        Try_Link(folder, dir.filePath(QStringLiteral("folder-link"))))
        return {};
    return QStringLiteral("neither symbolic links nor junctions can be made on this system");
}

} // namespace

QString Fifos_Unavailable()
{
    return QStringLiteral("Windows has no FIFOs (named pipes live apart from the file system)");
}

QString Links_Unavailable()
{
    static const QString why = Probe_Links();
    return why;
}

// A batch file: the system starts it through its command interpreter. It pauses by pinging this
// machine's loopback, about a second per further echo.
QString Write_Stand_In(const QString& folder, const QString& name, const Stand_In_Script& script, bool)
{
    QByteArray body = "@echo off\r\n";
    if (script.pause_ms > 0)
        body += "ping -n " + QByteArray::number(script.pause_ms / 1000 + 2) + " 127.0.0.1 > nul\r\n";
    if (!script.report.isEmpty()) {
        const QByteArray report = QDir::toNativeSeparators(script.report).toLocal8Bit();
        if (script.report_folder)
            body += "set n=0\r\nfor %%a in (%*) do set /a n+=1\r\necho %n%:%CD%> \"" + report + "\"\r\n";
        else
            body += "echo done> \"" + report + "\"\r\n";
    }
    body += "exit /b " + QByteArray::number(script.exit_code) + "\r\n";
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".cmd");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray Stand_In_Folder_Text(const QString& folder)
{
    return QDir::toNativeSeparators(folder).toLocal8Bit();
}

QString Signals_Unavailable()
{
    return QStringLiteral("Windows has no signals that end a program");
}

QString Execute_Permission_Unavailable()
{
    return QStringLiteral("Windows starts any file that is not a folder");
}

QString Folder_Exchange_Unavailable()
{
    return QStringLiteral("Windows cannot exchange two folders in one step: the image pair is committed through "
                          "its marker file there (storage_windows_tests)");
}

bool Place_Fifo(const QString&)
{
    return false;
}

bool Place_Link(const QString& target, const QString& link)
{
    if (!Links_Unavailable().isEmpty())
        return false;
    if (Try_Link(target, link))
        return true;
    ADD_FAILURE() << "cannot link " << link.toStdString() << ": error " << ::GetLastError();
    return false;
}

QString Device_Path()
{
    return QStringLiteral("NUL");
}

bool Has_Administrator_Rights()
{
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                    0, &administrators))
        return false;
    BOOL member = FALSE;
    if (!::CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    ::FreeSid(administrators);
    return member;
}

QString Built_Program(const QString& name)
{
    return QStringLiteral(KT_BIN_DIR "/") + name + QStringLiteral(".exe");
}

QByteArray Console_Text(const QByteArray& output)
{
    // The command line program writes its streams in binary: what arrives is what it wrote.
    return output;
}

// A folder opened without sharing its deletion cannot be removed or renamed while the handle lives.
Held_Folder::Held_Folder(const QString& path)
{
    const HANDLE handle =
        ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        Handle = reinterpret_cast<qintptr>(handle);
}

Held_Folder::~Held_Folder()
{
    if (Handle != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(Handle));
}

} // namespace kt::test
