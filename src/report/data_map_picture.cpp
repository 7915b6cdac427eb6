// SPDX-License-Identifier: MIT
#include "report/data_map_picture.h"

#include <QFont>
#include <QPainter>

namespace kt {

namespace {

constexpr int Per_Line = Data_Map_Picture_Bytes_Per_Line;
constexpr int Cell = Data_Map_Picture_Cell;
constexpr int Margin = Data_Map_Picture_Margin;

int Lines(const Data_Map& map)
{
    return (map.Size() + Per_Line - 1) / Per_Line;
}

QRect Cell_Rect(int byte)
{
    return {Margin + (byte % Per_Line) * Cell, (byte / Per_Line) * Cell, Cell, Cell};
}

} // namespace

QColor Data_Map_Row_Colour(int row)
{
    const int hue = static_cast<int>((static_cast<long long>(row) * 137) % 360);
    return QColor::fromHsv(hue, 110 + (row % 3) * 30, 235 - (row % 2) * 30);
}

QSize Data_Map_Picture_Size(const Data_Map& map)
{
    return {Margin + Per_Line * Cell + 1, Lines(map) * Cell + 1};
}

QImage Data_Map_Picture(const Data_Map& map, int scale)
{
    const QSize size = Data_Map_Picture_Size(map);
    QImage image(size * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    QFont font;
    font.setPixelSize(Cell - 3);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < Lines(map); ++line) {
        painter.drawText(QRect(0, line * Cell, Margin - 4, Cell), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line * Per_Line));
    }
    for (int byte = 0; byte < map.Size(); ++byte) {
        const QRect cell = Cell_Rect(byte);
        const int owner = map.Owner(byte);
        painter.fillRect(cell, owner == 0 ? QColor(Qt::white) : Data_Map_Row_Colour(owner));
        if (map.Overlapped(byte)) {
            // A red veil, then red hatching: plain to see over every row colour, in grey print too.
            painter.fillRect(cell, QColor(0xFF, 0x40, 0x40, 110));
            painter.fillRect(cell, QBrush(QColor(0xD0, 0x00, 0x00), Qt::BDiagPattern));
        }
    }
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    for (int line = 0; line <= Lines(map); ++line)
        painter.drawLine(Margin, line * Cell, Margin + Per_Line * Cell, line * Cell);
    for (int column = 0; column <= Per_Line; ++column)
        painter.drawLine(Margin + column * Cell, 0, Margin + column * Cell, Lines(map) * Cell);
    return image;
}

} // namespace kt
