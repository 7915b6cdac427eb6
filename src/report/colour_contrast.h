// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>

namespace kt {

// The colours the program draws itself (in the windows: verdicts, severities, the data map; on
// paper: the data map) follow the palette: each keeps its hue and is made darker on a light
// background and lighter on a dark one until it stands out from that background as much as
// readable text (4.5:1) or a graphic (3:1) must. Qt Gui only: the windows, the exports and the
// report use them alike.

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
// a picture or printed is drawn with them, the commissioning report included.
QPalette Paper_Palette();

// The mark of keyboard focus on what the windows draw themselves: the palette's highlight, made to
// stand out as a graphic from both the window and the base colour it can lie on.
QColor Focus_Colour(const QPalette& palette);

} // namespace kt
