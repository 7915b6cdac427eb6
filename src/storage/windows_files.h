// SPDX-License-Identifier: MIT
#pragma once

// The few Windows calls the storage layer shares between its files; included only on Windows.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <string>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kt::windows_files {

// A path as the wide-character calls take it (native separators, NUL-terminated).
std::wstring Wide(const QString& path);

// A Windows error as the storage layer's error numbers carry it: the errno value of the same
// meaning where the program tells errors apart (EEXIST, ENOTEMPTY, ENOENT, EACCES, ENOMEM,
// ENOSPC, EROFS), otherwise the negated Windows error code (see os_error.h).
int Error_Number(DWORD code);
int Last_Error();

// Closes the handle however the scope ends.
struct Handle_Guard final {
    explicit Handle_Guard(HANDLE opened) : handle(opened) {}
    HANDLE handle;
    ~Handle_Guard()
    {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    Handle_Guard(const Handle_Guard&) = delete;
    Handle_Guard& operator=(const Handle_Guard&) = delete;
};

// Opens an entry itself, never what a reparse point (a symbolic link, a junction) leads to; a
// folder opens too. access is what the caller will do with it; the other openers may read, write
// and delete the entry meanwhile unless share says less.
HANDLE Open_Entry(const QString& path, DWORD access,
                  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);

// What an entry is, judged on its name without following it.
enum class Entry_Kind { Absent, File, Folder, Link, Other, Unknown };
Entry_Kind Kind_Of(const QString& path);

// Creates a new file for writing (never over an existing entry); INVALID_HANDLE_VALUE otherwise.
HANDLE Create_New_File(const QString& path);

// Writes every byte; 0 or the error number.
int Write_Fully(HANDLE handle, const char* data, std::size_t size);

// Moves an entry to target in one step, replacing a file there when replace is set, and returns
// only once the move is on the disk; 0 or the error number.
int Move_Entry(const QString& from, const QString& target, bool replace);

// A write-only device over an open handle, for writers that take a QIODevice.
class Handle_Device final : public QIODevice {
  public:
    explicit Handle_Device(HANDLE handle) : Handle(handle) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    int Error() const { return Failure; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    HANDLE Handle;
    int Failure = 0;
};

} // namespace kt::windows_files
