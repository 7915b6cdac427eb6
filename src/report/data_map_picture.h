// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <vector>

#include "check/data_map.h"

class QPainter;

namespace kt {

// The data map picture, painted by one painter for the window, the exported picture and the
// report: one data array as a grid of byte cells, the offset of each line at its left, every byte
// coloured by the row that uses it, overlapping bytes hatched over red, free bytes plain. Its
// colours follow a palette: the window's, light or dark, or Paper_Palette() for what is exported
// or printed.
inline constexpr int Data_Map_Bytes_Per_Line = 48; // of the picture, and of the window's preferred size
inline constexpr int Data_Map_Cell = 12;           // pixels per byte cell at scale 1
inline constexpr int Data_Map_Margin = 36;         // left, for the offsets of the lines
inline constexpr int Data_Map_Focus_Bar = 3;       // pixels, at the left of the margin while the map has the focus

// The hue of a row's bytes: hues a golden angle apart, so that neighbouring rows never look alike,
// and the same for a row whatever the table holds.
QColor Data_Map_Row_Colour(int row);

// The colours of the map under a palette. A row keeps its hue, made to stand out from the free
// bytes and the window around them; an overlap is red, hatched in the free bytes' colour.
class Data_Map_Colours final {
  public:
    explicit Data_Map_Colours(const QPalette& palette);

    static QColor Row(int row, const QPalette& palette);
    static QColor Grid(const QPalette& palette);
    static QColor Overlap(const QPalette& palette);
    static QColor Hatch(const QPalette& palette);

    // A row's colour, worked out once per row.
    const QColor& Row(int row) const;

    QColor window;    // around the cells
    QColor text;      // the offsets
    QColor free;      // bytes no row uses
    QColor grid;      // the lines between the cells
    QColor overlap;   // bytes of two rows or more
    QColor hatch;     // over the overlap
    QColor selection; // the frame of the row picked
    QColor focus;     // the keyboard's focus marks

  private:
    QPalette Palette;
    mutable std::vector<QColor> Rows;
};

// What a window marks on the map besides its bytes.
struct Data_Map_Marks final {
    int selected_row = 0; // framed; 0 for none
    int focus_byte = -1;  // ringed, with a bar down the offsets; -1 while the map has no focus
};

// The cell of a byte, and the size of the map, with lines of per_line bytes.
QRect Data_Map_Cell_Rect(int byte, int per_line);
QSize Data_Map_Size(const Data_Map& map, int per_line);

// Paints the map at the painter's origin with lines of per_line bytes in the colours of palette,
// with the marks given; the offsets in the painter's font at the cells' text size.
void Paint_Data_Map(QPainter& painter, const Data_Map& map, int per_line, const QPalette& palette,
                    const Data_Map_Marks& marks = {});

// The size of the report's picture at scale 1 (lines of Data_Map_Bytes_Per_Line bytes), in pixels.
QSize Data_Map_Picture_Size(const Data_Map& map);

// The report's picture, in paper colours, scale times the size above (2 for print: it is shown at
// the size above).
QImage Data_Map_Picture(const Data_Map& map, int scale = 2);

} // namespace kt
