// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kt {

// One file of a pair: its name inside the folder and its bytes.
struct Pair_File final {
    const char* name;
    const QByteArray* bytes;
};

// Why a pair could not be written.
struct Pair_Write_Error final {
    enum class Kind { None, Folder_Not_Created, Folder_Refused, File_Not_Written };
    Kind kind = Kind::None;
    QString path;   // the folder or the file, as the caller named it
    QString detail; // the system's text or why it was refused; may be empty
    explicit operator bool() const { return kind != Kind::None; }
};

// A test's way to make one step fail: called with the step's name ("fresh folder": making the
// folder beside the output folder; a file's name: writing that file; "exchange": putting the new
// pair in place; "second rename": the second file's rename where the pair cannot be exchanged)
// and returning the system error to pretend (0: go on).
using File_Pair_Fault = std::function<int(const char* step)>;

// Writes both files into out_dir, creating the folder when it is missing, so that whoever reads
// the folder, at any moment and after any crash, finds either both old files or both new ones.
// The new pair is written into a fresh folder beside out_dir, which then changes places with
// out_dir in one step (the other entries of out_dir are carried over), and the old folder is
// removed; leftovers of a crashed write are cleared first. Where the file system cannot exchange
// two folders, or nothing can be made beside the output folder, the files replace the old ones
// one after the other and a failure of the second puts the first back. A folder or file that is
// a link is refused.
Pair_Write_Error Write_File_Pair(const QString& out_dir, const Pair_File& first, const Pair_File& second,
                                 const File_Pair_Fault& fault = {});

} // namespace kt
