// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace kt {

struct Program_State;

// The windows' sizes and splitter positions of one user, in a file of their own beside the
// settings (window-layout.ini), so that the settings file keeps its fixed form. Each line is
// `key=value` with the value in Base64; a key names a window and what of it (for example
// `FParGen/geometry`). Lines that cannot be read are skipped: a damaged file only forgets sizes.
using Window_Layout = QMap<QString, QByteArray>;

inline constexpr char Window_Layout_File_Name[] = "window-layout.ini";
// The most the file is read of: far above any real number of windows.
inline constexpr qint64 Window_Layout_Max_Size = 256 * 1024;

QString Window_Layout_Path(const Program_State& state);

QByteArray Serialize_Window_Layout(const Window_Layout& layout);
Window_Layout Parse_Window_Layout(const QByteArray& bytes);

// An absent or unreadable file reads as an empty layout.
Window_Layout Load_Window_Layout(const QString& path);
// Reads the file again, sets the entries' keys to their values and writes it as one step (the
// other windows' keys are kept); nothing is written when nothing changed. Makes the folder in the
// user's configuration place when it is missing. The error text, or empty.
QString Store_Window_Layout(const Program_State& state, const Window_Layout& entries);

} // namespace kt
