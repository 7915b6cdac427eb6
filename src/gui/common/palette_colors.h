// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>

class QStyle;

namespace kt {

// The colours the windows draw themselves (verdicts, severities, the data map) follow the palette:
// each keeps its hue and is made darker on a light background and lighter on a dark one until it
// stands out from that background as much as readable text (4.5:1) or a graphic (3:1) must.

constexpr double Text_Contrast = 4.5;
constexpr double Graphic_Contrast = 3.0;

// The contrast ratio of two colours, 1 (the same) to 21 (black on white); alpha is ignored.
double Contrast_Ratio(const QColor& a, const QColor& b);
double Relative_Luminance(const QColor& colour);
// Whether the palette draws light text on dark windows.
bool Is_Dark(const QPalette& palette);

// The wanted colour, with its hue and saturation, at the nearest lightness that gives it at least
// the ratio against the background (black or white when no lightness of the hue does).
QColor Readable_On(const QColor& wanted, const QColor& background, double ratio);

// The colours of printed matter, black on white whatever the windows' palette: what is exported as
// a picture or printed is drawn with them, as the commissioning report draws.
QPalette Paper_Palette();

// The mark of keyboard focus on what the windows draw themselves: the palette's highlight, made to
// stand out as a graphic from both the window and the base colour it can lie on.
QColor Focus_Colour(const QPalette& palette);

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
