// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace kt {

struct Program_State;

// The colours the windows are drawn with: the platform's own, or a dark palette of the program's.
enum class Palette_Choice { System, Dark };

// The palette is one user's choice, kept with the windows' sizes (window-layout.ini) under this key,
// so that the settings file keeps its fixed form.
inline constexpr char Palette_Key[] = "Appearance/palette";

// The value stored for a choice, and the choice a stored value names (anything else: System).
QByteArray Palette_Value(Palette_Choice choice);
Palette_Choice Palette_From_Value(const QByteArray& value);

// The user's choice; System when nothing (readable) was stored.
Palette_Choice Load_Palette_Choice(const Program_State& state);
// Stores the choice, keeping everything else of the file; the error text, or empty.
QString Store_Palette_Choice(const Program_State& state, Palette_Choice choice);

} // namespace kt
