// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace kt {

enum class Backslash { Keep, Escape };

// A value shown on one line of text output: line ends, tabs and every other control character
// (C0, DEL and C1) become \n, \r, \t or \xNN (two lower-case hex digits), so no value can forge a
// line of its own, move the cursor or ring a bell. Characters that show nothing or turn the
// direction of what follows (format characters such as U+202E, U+2066 to U+2069, U+200B to U+200F,
// U+2060, U+FEFF and U+061C, the line and paragraph separators, the blank fillers, a surrogate
// without its pair) become \u{hex} (lower-case hex digits, no padding: \u{202e}), so what a line
// shows is what it holds. With Backslash::Escape a backslash becomes \\ too, so that an escaped
// character and the same letters typed by someone can never look alike (payloads); paths keep
// theirs.
QString Escape_Control_Characters(QStringView text, Backslash backslash = Backslash::Keep);

// Whether Escape_Control_Characters writes the code point as an escape (line ends and tabs
// included).
bool Is_Escaped_Character(char32_t code_point);

} // namespace kt
