// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>

#include "report/colour_contrast.h"

class QStyle;

namespace kt {

// The colours the windows draw themselves (verdicts, severities, the data map) follow the palette,
// each made to stand out from its background as report/colour_contrast.h says.

// The style with the focus frame of check boxes, radio buttons and the rows of lists drawn solid in
// Focus_Colour (the plain style blends it faintly into the background, under 2:1 on a dark
// window), and on a dark palette the edge of check boxes at 3:1. Takes base.
QStyle* With_Visible_Focus(QStyle* base);
bool Draws_Visible_Focus(const QStyle* style);

// The colours of states shown as text on a window: readable on the palette's window colour. The
// software code of the title strip is grey on any palette.
enum class Tone { Good, Warning, Bad, Busy, Neutral, Software_Code };
QColor Tone_Colour(Tone tone, const QPalette& palette);
// Sets a label's (or any widget's) text colour to the tone, against the window colour it inherits,
// and keeps it so when the palette changes.
void Set_Text_Tone(class QWidget* widget, Tone tone);

} // namespace kt
