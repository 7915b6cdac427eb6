// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QPalette>
#include <QString>

#include <optional>

class QLabel;

namespace kt {

// The marks every window puts before a state, a check or an outcome: one set of drawn pictures, so
// that a pre-flight line, an update's outcome, a certificate's verdict and a fleet device look the
// same wherever they stand. Not_Known is an open ring: pending, not run, nothing to say yet.
enum class Status_Mark { Not_Known, Passed, Warning, Failed };

// The mark drawn for any size and pixel ratio in the colours of the palette it stands on (a tick in a
// green circle, an exclamation mark in an amber triangle, a cross in a red circle, a grey ring),
// each standing out 3:1 from the palette's window and base colours.
QIcon Status_Mark_Icon(Status_Mark mark, const QPalette& palette);

// The fill colour of a mark on that palette; the ring's is its line.
QColor Status_Mark_Colour(Status_Mark mark, const QPalette& palette);

// A label that shows the mark of the palette it stands on at the height of its font, and keeps it
// so when the palette changes (a dark palette chosen while the window is open).
QLabel* New_Status_Mark_Label(Status_Mark mark, QWidget* parent);
void Set_Status_Mark(QLabel* label, Status_Mark mark);
// The mark a label made by New_Status_Mark_Label shows; nullopt for any other label.
std::optional<Status_Mark> Shown_Status_Mark(const QLabel* label);

} // namespace kt
