// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace kt {

enum class Backslash { Keep, Escape };

// A value shown on one line of text output: line ends, tabs and every other control character
// (C0, DEL and C1) become \n, \r, \t or \xNN, so no value can forge a line of its own or hide
// characters. With Backslash::Escape a backslash becomes \\ too, so that an escaped character and
// the same letters typed by someone can never look alike (payloads); paths keep theirs.
QString Escape_Control_Characters(QStringView text, Backslash backslash = Backslash::Keep);

} // namespace kt
