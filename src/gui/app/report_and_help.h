// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kt {

class Message_Boxes;
struct Program_State;

// "Report...": asks where to save the commissioning report of the active configuration (PDF or
// HTML, by the name's extension or the chosen filter), writes it and opens it with the desktop's
// viewer. A report that cannot be written is one error message.
// The PDF is made on a worker thread, so the window stays painted; a progress window with Cancel
// shows when it takes long.
void Make_Report(QWidget* parent, const Program_State& state, Message_Boxes& boxes);

// Writes the report of the active configuration to path, in the format its extension names;
// returns the error text, empty on success.
QString Write_Report(const Program_State& state, const QString& path);

// Writes the report of the active configuration to path; a PDF on a worker thread while the
// window stays painted, with a progress window after a moment whose Cancel stops it and writes
// nothing (cancelled then says so). Returns the error text, empty on success or when cancelled.
QString Write_Report_Waiting(QWidget* parent, const Program_State& state, const QString& path,
                             bool* cancelled = nullptr);

// Where the manual may be: beside the program (a build tree or a portable folder:
// manual/index.html) or in an installed tree (<prefix>/share/doc/kt40518/manual/index.html).
QStringList Manual_Places(const QString& exe_dir);

// Opens the manual with the desktop's browser; says so in one error message when it is in none of
// its places.
void Open_Manual(const Program_State& state, Message_Boxes& boxes);

} // namespace kt
