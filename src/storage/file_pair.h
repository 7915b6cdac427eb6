// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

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
// pair in place (on Windows: committing it); "second rename": the second file's rename where the
// pair cannot be exchanged) and returning the system error to pretend (0: go on).
using File_Pair_Fault = std::function<int(const char* step)>;

// Writes both files into out_dir, creating the folder when it is missing, so that whoever reads
// the folder, at any moment and after any crash, finds either both old files or both new ones, and
// every reader through the storage layer finds the folder's other entries too (Complete_File_Pair).
// The new pair is written into a fresh folder beside out_dir, which then changes places with
// out_dir in one step (the other entries of out_dir are carried over), and the old folder is
// removed; leftovers of a crashed write are cleared first. Where the file system cannot exchange
// two folders, or nothing can be made beside the output folder, the files replace the old ones
// one after the other and a failure of the second puts the first back. A folder or file that is
// a link is refused.
//
// Windows has no exchange of two folders (no renameat2). There the pair is committed by a
// roll-forward marker: both new files are written in full and flushed beside the old ones
// (".pair-new-NAME"), then a marker file ".pair-commit" listing the two moves is saved atomically,
// then each new file is moved over its old one (MoveFileExW, replacing, write-through), and the
// marker is removed. A kill before the marker leaves the old pair; after it, the pair counts as
// new, and every reader of a file through the storage layer first completes the moves a marker
// in the file's folder lists (Complete_File_Pair), so no reader ever sees a new first file beside
// an old second one. A second move that fails replaces the marker with one that puts the old first
// file back, so that a kill during the undo also ends with the old pair. A hidden ".pair-lock"
// file, held without sharing, keeps writers and completing readers apart.
Pair_Write_Error Write_File_Pair(const QString& out_dir, const Pair_File& first, const Pair_File& second,
                                 const File_Pair_Fault& fault = {});

// Brings the folder out_dir up to date with a folder staged beside it (an entry of a staging folder
// in the same parent folder as out_dir, or anywhere on the same file system): afterwards each
// entry named in replaced is staged's (or gone when staged has none), and every other entry of
// out_dir is kept; whoever reads out_dir through the storage layer, at any moment and after any
// crash, finds either all the old entries or all the new ones, each kept entry in its place
// (Complete_File_Pair). staged is used up. The new entries must already be on the disk, or flushed
// by the caller before the step (flush: the file system is flushed first). Elsewhere than on
// Windows the two folders change places in one step, as Write_File_Pair does, the kept entries
// carried over; a file system that cannot exchange two folders refuses the update, leaving the
// old folder as it was. On Windows the moves are committed by the pair writer's roll-forward
// marker. A folder that is a link is refused; out_dir must exist.
Pair_Write_Error Replace_Folder_Entries(const QString& out_dir, const QString& staged, const QStringList& replaced,
                                        bool flush);

// Completes what a killed pair write left half-done in folder. On Windows: the moves its marker
// commits. Elsewhere the pair changes in one step, but the sub-folders of the folder (and anything
// else that is neither a file nor a link) move over from the old folder after that step: a write
// killed in between leaves them in its ".NAME.pair-*" leftover beside the folder, from where they
// are moved back (under the writers' lock) and the leftover is removed. Empty, or why the moves
// could not be completed: then the pair must not be read.
QString Complete_File_Pair(const QString& folder);

} // namespace kt
