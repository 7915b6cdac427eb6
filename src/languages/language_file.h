// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "text/string_table.h"

namespace kt {

// Language files: "STR<index> = <text>" lines that replace entries of a String_Table, read through
// the storage layer.

// Applies a language file: entries named by its lines are replaced, bad lines are skipped.
// A file that cannot be read changes nothing. Returns false when the file could not be read.
bool Load_Language_File(String_Table& table, const QString& path);

// Applies the lines of a language file that is already decoded.
void Apply_Language_Text(String_Table& table, const QString& text);

// Decodes the bytes of a language file: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE;
// without one, UTF-8 when the bytes are valid UTF-8, otherwise the system's ANSI code page on
// Windows and Windows-1252 elsewhere.
QString Decode_Language_Bytes(const QByteArray& bytes);

// The file of a language: Language_Dir/Language_Name.lng, its extension in any case (as the list of
// languages shows it); empty when there is none.
QString Language_File_Path(const QString& language_dir, const QString& language_name);

// Defaults, then the language file Language_Dir/Language_Name.lng; when that file does not exist,
// Language_Name becomes "English" and English.lng is applied when it exists.
void Init_Language(String_Table& table, const QString& language_dir, QString& language_name);

// The same over several folders, the first that holds the language winning: the user's own
// language folder first, then the installed ones.
QString Language_File_Path(const QStringList& language_dirs, const QString& language_name);
void Init_Language(String_Table& table, const QStringList& language_dirs, QString& language_name);

// The default table written as a language file, one "STR<index> = <text>" line per entry, with
// "¶" protecting blanks at either end; Load_Language_File reads it back to the same table.
QString Language_Template(const String_Table& table);

} // namespace kt
