// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>

#include "check/data_map.h"

namespace kt {

// The data map as a printed page shows it: one data array as a grid of byte cells, 48 to a line,
// the offset of each line at its left, every byte coloured by the row that uses it, overlapping
// bytes hatched in red, free bytes white. Drawn on white, for paper.
inline constexpr int Data_Map_Picture_Bytes_Per_Line = 48;
inline constexpr int Data_Map_Picture_Cell = 12;   // pixels per byte cell at scale 1
inline constexpr int Data_Map_Picture_Margin = 36; // left, for the offsets of the lines

// The colour of a row's bytes: hues a golden angle apart, so that neighbouring rows never look
// alike, and the same for a row whatever the table holds (the topic editor's map uses the same).
QColor Data_Map_Row_Colour(int row);

// The size of the picture at scale 1, in pixels.
QSize Data_Map_Picture_Size(const Data_Map& map);

// The picture, scale times the size above (2 for print: it is shown at the size above).
QImage Data_Map_Picture(const Data_Map& map, int scale = 2);

} // namespace kt
