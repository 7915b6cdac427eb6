// SPDX-License-Identifier: MIT
#include "report/data_map_picture.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

#include "report/colour_contrast.h"

namespace kt {

namespace {

constexpr int Cell = Data_Map_Cell;
constexpr int Margin = Data_Map_Margin;

// A colour that stands out as a graphic from the palette's base colour (the free bytes) and from
// its window colour (around the map).
QColor Standing_Out(const QColor& wanted, const QPalette& palette)
{
    return Readable_On(Readable_On(wanted, palette.color(QPalette::Base), Graphic_Contrast),
                       palette.color(QPalette::Window), Graphic_Contrast);
}

int Lines(const Data_Map& map, int per_line)
{
    return (map.Size() + per_line - 1) / per_line;
}

// A frame of width pixels along the inside of r.
void Frame(QPainter& painter, const QRect& r, int width, const QColor& colour)
{
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
    painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
}

} // namespace

QColor Data_Map_Row_Colour(int row)
{
    const int hue = static_cast<int>((static_cast<long long>(row) * 137) % 360);
    return QColor::fromHsv(hue, 110 + (row % 3) * 30, 235 - (row % 2) * 30);
}

Data_Map_Colours::Data_Map_Colours(const QPalette& palette)
    : window(palette.color(QPalette::Window)), text(palette.color(QPalette::WindowText)),
      free(palette.color(QPalette::Base)), grid(Grid(palette)), overlap(Overlap(palette)), hatch(Hatch(palette)),
      selection(palette.color(QPalette::Highlight)), focus(Focus_Colour(palette)), Palette(palette)
{
}

QColor Data_Map_Colours::Row(int row, const QPalette& palette)
{
    return Standing_Out(Data_Map_Row_Colour(row), palette);
}

QColor Data_Map_Colours::Grid(const QPalette& palette)
{
    // The lines between the cells let free bytes be counted: a palette's mid colour lies close to
    // its base on a dark palette, so it is made to stand out from the free bytes and the window.
    return Standing_Out(palette.color(QPalette::Mid), palette);
}

QColor Data_Map_Colours::Overlap(const QPalette& palette)
{
    return Standing_Out(QColor(0xFF, 0x40, 0x40), palette);
}

QColor Data_Map_Colours::Hatch(const QPalette& palette)
{
    // The free bytes' colour: it stands out from the overlap's fill by the same measure.
    return palette.color(QPalette::Base);
}

const QColor& Data_Map_Colours::Row(int row) const
{
    if (Rows.size() <= std::size_t(row))
        Rows.resize(std::size_t(row) + 1);
    QColor& colour = Rows[std::size_t(row)];
    if (!colour.isValid())
        colour = Row(row, Palette);
    return colour;
}

QRect Data_Map_Cell_Rect(int byte, int per_line)
{
    return {Margin + (byte % per_line) * Cell, (byte / per_line) * Cell, Cell, Cell};
}

QSize Data_Map_Size(const Data_Map& map, int per_line)
{
    return {Margin + per_line * Cell + 1, Lines(map, per_line) * Cell + 1};
}

void Paint_Data_Map(QPainter& painter, const Data_Map& map, int per_line, const QPalette& palette,
                    const Data_Map_Marks& marks)
{
    const Data_Map_Colours colours(palette);
    const int lines = Lines(map, per_line);
    painter.fillRect(QRect(QPoint(0, 0), Data_Map_Size(map, per_line)), colours.window);
    // Offsets of the lines.
    painter.setPen(colours.text);
    QFont font = painter.font();
    font.setPixelSize(Cell - 2);
    painter.setFont(font);
    for (int line = 0; line < lines; ++line) {
        painter.drawText(QRect(0, line * Cell, Margin - 4, Cell), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line * per_line));
    }
    for (int byte = 0; byte < map.Size(); ++byte) {
        const QRect cell = Data_Map_Cell_Rect(byte, per_line);
        const int owner = map.Owner(byte);
        if (map.Overlapped(byte)) {
            // Red with hatching in the free bytes' colour: plain to see in either palette.
            painter.fillRect(cell, colours.overlap);
            painter.fillRect(cell, QBrush(colours.hatch, Qt::BDiagPattern));
        } else {
            painter.fillRect(cell, owner == 0 ? colours.free : colours.Row(owner));
        }
    }
    // The grid, then the selected row's frame, then the focus cell.
    painter.setPen(colours.grid);
    for (int line = 0; line <= lines; ++line)
        painter.drawLine(Margin, line * Cell, Margin + per_line * Cell, line * Cell);
    for (int column = 0; column <= per_line; ++column)
        painter.drawLine(Margin + column * Cell, 0, Margin + column * Cell, lines * Cell);
    if (const Data_Map_Range* range = map.Range_Of(marks.selected_row)) {
        painter.setPen(QPen(colours.selection, 2));
        painter.setBrush(Qt::NoBrush);
        for (int byte = range->start; byte < range->End(); ++byte)
            painter.drawRect(Data_Map_Cell_Rect(byte, per_line).adjusted(1, 1, -1, -1));
    }
    if (marks.focus_byte < 0)
        return;
    // The focus: a bar down the offsets, so that the map shows it wherever its focus cell is, and
    // a ring in the same colour round the focus cell, with a thin one in the free bytes' colour
    // inside it, so that it shows on a cell of any row's colour.
    painter.fillRect(QRect(0, 0, Data_Map_Focus_Bar, std::max(lines * Cell, Cell)), colours.focus);
    if (marks.focus_byte < map.Size()) {
        // Drawn inside the map, so that the ring of a byte on the first line or at a line's end
        // is whole.
        const QRect whole(Margin, 0, per_line * Cell + 1, lines * Cell + 1);
        const QRect ring = Data_Map_Cell_Rect(marks.focus_byte, per_line).adjusted(-2, -2, 3, 3).intersected(whole);
        Frame(painter, ring, 2, colours.focus);
        Frame(painter, ring.adjusted(2, 2, -2, -2), 1, colours.free);
    }
}

QSize Data_Map_Picture_Size(const Data_Map& map)
{
    return Data_Map_Size(map, Data_Map_Bytes_Per_Line);
}

QImage Data_Map_Picture(const Data_Map& map, int scale)
{
    const QPalette paper = Paper_Palette();
    QImage image(Data_Map_Picture_Size(map) * scale, QImage::Format_RGB32);
    image.fill(paper.color(QPalette::Window));
    QPainter painter(&image);
    painter.scale(scale, scale);
    Paint_Data_Map(painter, map, Data_Map_Bytes_Per_Line, paper);
    return image;
}

} // namespace kt
