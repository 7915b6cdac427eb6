// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>

namespace kt {

// An exclusive lock of the operating system on a lock file, held while the object lives, so a
// holder that crashes frees it. The lock covers a byte range far beyond the file's content, so the
// file itself keeps a small record of who holds it that anyone may read.
//
// The lock file is a plain regular file; a symbolic link (or a junction), a folder, a pipe or a
// device under its name is refused, and the name is opened without following a link.
//
// Linux: an open-file-description lock (fcntl F_OFD_SETLK), which belongs to the open file rather
// than to the process: a started program that inherits the descriptor keeps the lock held until
// it ends as well. Windows: LockFileEx on the open handle.
class File_Lock final {
  public:
    enum class Take { Taken, Held, Failed };

    // Opens (creating when absent) the lock file at path and takes its lock at once. nullptr when
    // it cannot: *outcome is Held when another open file holds the lock, Failed (with *error, naming
    // the file) when the file cannot be used.
    static std::unique_ptr<File_Lock> Try_Take(const QString& path, Take* outcome, QString* error);

    ~File_Lock();
    File_Lock(const File_Lock&) = delete;
    File_Lock& operator=(const File_Lock&) = delete;

    // Replaces the file's content with record (the lock itself is not touched); the error text
    // naming the file, empty on success.
    QString Write_Record(const QByteArray& record);

    // Linux: the open descriptor that holds the lock, for a started program to inherit; -1 on
    // Windows, where a lock dies with the handle of the process that took it.
    int Inheritable_Descriptor() const;

    const QString& Path() const { return File; }

  private:
    File_Lock(QString path, std::intptr_t handle) : File(std::move(path)), Handle(handle) {}
    QString File;
    std::intptr_t Handle;
};

// Whether someone holds the lock of the lock file at path, without taking it (on Windows the lock
// is taken for an instant and given back at once).
enum class Lock_State { Free, Held, Failed };
struct Lock_Probe final {
    Lock_State state = Lock_State::Free; // Free also when no lock file exists
    QString error;                       // when Failed, naming the file
};
Lock_Probe Probe_File_Lock(const QString& path);

} // namespace kt
