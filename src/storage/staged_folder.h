// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>

namespace kt {

// How a staged file reaches the disk (see durability.h): flushed before it is closed, or only
// started on, for a writer that flushes the whole file system once before it reports anything.
enum class Staged_Flush { Each_File, Whole_Run };

// A hidden staging folder "<prefix><random>" inside a parent folder, in which folders are built
// and then moved to their names in one rename each, so that a folder under its name is always
// whole, even when the program is killed. The staging folder stays locked while it lives; what it
// still holds goes with it. Making one first clears the staging folders that killed runs left in
// the parent: the entries whose names start with prefix (compared as plain text, no wildcard)
// that are folders no living run holds.
class Staging_Area final {
  public:
    Staging_Area(const QString& parent, const QString& prefix);
    ~Staging_Area();
    Staging_Area(const Staging_Area&) = delete;
    Staging_Area& operator=(const Staging_Area&) = delete;

    // 0 when the staging folder was made; the system error otherwise.
    int Error() const { return Failure; }
    const QString& Path() const { return Folder; }

    // Makes a folder inside the staging folder; 0 or the system error.
    int Make_Folder(const QString& relative) const;

    // Writes a new file inside the staging folder (never over an entry, never through a link);
    // 0 or the system error.
    int Write_File(const QString& relative, const char* data, std::size_t size, Staged_Flush flush) const;

    // A new file inside the staging folder written piece by piece through a buffer of its own, so
    // that a large document is never held whole in memory; as Write_File otherwise.
    class File final {
      public:
        File(const Staging_Area& area, const QString& relative, Staged_Flush flush);
        ~File();
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        void Write(const char* data, std::size_t size);
        // Writes what the buffer holds and closes the file; 0 or the system error.
        int Close();

      private:
        void Drain();
        qintptr Fd = -1; // a descriptor, or on Windows a handle
        int Error = 0;
        Staged_Flush Flush;
        std::size_t Used = 0;
        std::array<char, 65536> Buffer{};
    };

    // Moves an entry of the staging folder to target in one rename, never over an existing entry
    // (EEXIST then), and flushes target's folder when flush is Each_File; 0 or the system error.
    int Publish(const QString& relative, const QString& target, Staged_Flush flush) const;

    // Removes an entry of the staging folder and all it holds.
    void Discard(const QString& relative) const;

  private:
    QString Folder;
    qintptr Lock = -1; // a descriptor, or on Windows a handle
    int Failure = 0;
};

} // namespace kt
