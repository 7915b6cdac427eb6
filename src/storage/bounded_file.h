// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

class QDateTime;

namespace kt {

// The most the program ever reads from one file: far above any real document, language file or
// image (the MQTT data area can never exceed 0x7FFFF bytes).
constexpr qint64 Max_Input_File_Size = qint64(64) * 1024 * 1024;

enum class File_Read_Status { Ok, Absent, Failed };

struct File_Read final {
    File_Read_Status status = File_Read_Status::Failed;
    QByteArray bytes; // when Ok
    QString error;    // when Failed: why, in a few words, without the file name
};

// Reads a whole file, refusing everything that is not a plain regular file: a symbolic link
// (or a junction) is never followed, and a pipe, a device or a socket is refused without ever
// blocking, judged on the opened file itself rather than on its name. A file larger than limit
// is refused before its bytes are read. Absent when nothing exists under that name.
File_Read Read_Bounded_File(const QString& path, qint64 limit = Max_Input_File_Size);

// Read_Bounded_File of a file inside a folder (a configuration, a history entry): neither the
// folder nor any folder between it and the file may be a symbolic link (or a junction), so that
// nothing outside the folder is ever read in its name. A path that does not lie below root is
// read as Read_Bounded_File reads it.
File_Read Read_Bounded_File_Below(const QString& root, const QString& path, qint64 limit = Max_Input_File_Size);

// Whether the last part of the path is itself a symbolic link (or a junction), dangling or not;
// the link is not followed.
bool Is_Link(const QString& path);

// When a plain regular file was last written (UTC), never through a symbolic link (or a
// junction); nullopt when nothing, a link or anything other than a regular file is there. A file
// the readers above would refuse has no time here either.
std::optional<QDateTime> Regular_File_Time(const QString& path);

// The reason a link is refused, for the error texts of readers and writers.
QString Link_Refused_Reason();

// The text of every refused or failed read: "Cannot read PATH: REASON". Every command and window
// shows a read the storage layer refuses in these words, and in no others.
QString Read_Refusal(const QString& path, const QString& reason);

// The same for a refused or failed write: "Cannot write PATH: REASON".
QString Write_Refusal(const QString& path, const QString& reason);

// A folder whose files are read or written (a configuration folder, a template, an output
// folder): empty when it may be used; Read_Refusal's text when it is a symbolic link (or a
// junction), which could lead anywhere.
QString Linked_Folder_Refusal(const QString& folder);

} // namespace kt
