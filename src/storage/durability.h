// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

// The durability policy of every write, stated once:
//
//   Nothing is published under its name before its bytes are on the disk. A file or folder is
//   written under a name nobody reads (a temporary file, a hidden staging folder), its bytes are
//   flushed (Flush_Before_Publish), and only then does one rename give it its name; after the
//   rename, the folder that holds the name is flushed (Flush_Folder), so that the name itself
//   survives a power cut.
//
// A writer of many files at once (a fleet of configurations) may flush the whole file system once
// instead of each file (Flush_File_System), before it reports any of them as written.

// Flushes an open file's bytes to the disk; 0 or the system error.
int Flush_Before_Publish(int fd);

// Flushes a folder's entries (new names, renames) to the disk; 0 or the system error.
int Flush_Folder(const QString& path);

// Flushes everything written on the file system that holds path, and path's own entries; 0 or the
// system error.
int Flush_File_System(const QString& path);

} // namespace kt
