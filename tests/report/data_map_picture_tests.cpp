// SPDX-License-Identifier: MIT
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "report/colour_contrast.h"
#include "report/data_map_picture.h"

namespace kt {
namespace {

// Rows 1 at 0, 2 at 50 and 3 at 52, four bytes each: bytes 52 and 53 overlap.
Data_Map Three_Rows()
{
    Topic_Table_Data table(Topic_Table_Kind::Publish);
    const char* const positions[] = {"0", "50", "52"};
    for (int row = 1; row <= 3; ++row) {
        table.Set_Cell(row, Publish_Col::Topic, QStringLiteral("t%1").arg(row));
        table.Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("INT"));
        table.Set_Cell(row, Publish_Col::Dimension, QStringLiteral("4"));
        table.Set_Cell(row, Publish_Col::Position, QString::fromLatin1(positions[row - 1]));
    }
    return Data_Map(table);
}

QPalette Dark_Palette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
    dark.setColor(QPalette::Base, QColor(0x14, 0x14, 0x14));
    dark.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
    dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    return dark;
}

// The one painter in paper (light) and dark colours: each row's bytes in its colour, standing out
// from the free bytes and the window; an overlap red and hatched; the marks of a window only when
// asked for. The report's picture is that painter's in paper colours.
TEST(DataMapPicture, OnePainterInLightAndDarkColours)
{
    const Data_Map map = Three_Rows();
    const int per_line = Data_Map_Bytes_Per_Line;
    const struct {
        const char* name;
        QPalette palette;
    } cases[] = {{"paper", Paper_Palette()}, {"dark", Dark_Palette()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paint = [&](const Data_Map_Marks& marks) {
            QImage image(Data_Map_Size(map, per_line), QImage::Format_RGB32);
            QPainter painter(&image);
            Paint_Data_Map(painter, map, per_line, c.palette, marks);
            return image;
        };
        const QImage image = paint({});
        const auto at = [&](const QImage& picture, int byte) {
            return picture.pixel(Data_Map_Cell_Rect(byte, per_line).center());
        };
        const QColor base = c.palette.color(QPalette::Base);
        for (const auto& [byte, row] : {std::pair{1, 1}, {51, 2}, {55, 3}}) {
            const QColor colour = Data_Map_Colours::Row(row, c.palette);
            EXPECT_EQ(at(image, byte), colour.rgb()) << "byte " << byte;
            EXPECT_GE(Contrast_Ratio(colour, base), Graphic_Contrast) << "row " << row;
            EXPECT_GE(Contrast_Ratio(colour, c.palette.color(QPalette::Window)), Graphic_Contrast) << "row " << row;
        }
        EXPECT_EQ(at(image, 10), base.rgb());
        bool fill = false;
        bool hatch = false;
        const QRect overlap = Data_Map_Cell_Rect(52, per_line).adjusted(1, 1, -1, -1);
        for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
            for (int x = overlap.left(); x <= overlap.right(); ++x) {
                fill = fill || image.pixel(x, y) == Data_Map_Colours::Overlap(c.palette).rgb();
                hatch = hatch || image.pixel(x, y) == Data_Map_Colours::Hatch(c.palette).rgb();
            }
        }
        EXPECT_TRUE(fill && hatch);
        // The row picked is framed and the focus ringed only when a window asks.
        const QImage marked = paint({2, 10});
        EXPECT_NE(marked.pixel(Data_Map_Cell_Rect(51, per_line).topLeft() + QPoint(1, 1)),
                  image.pixel(Data_Map_Cell_Rect(51, per_line).topLeft() + QPoint(1, 1)));
        EXPECT_EQ(marked.pixel(1, 1), Focus_Colour(c.palette).rgb());
        EXPECT_NE(image.pixel(1, 1), Focus_Colour(c.palette).rgb());
        if (c.palette == Paper_Palette()) {
            EXPECT_EQ(Data_Map_Picture(map, 1), image);
            EXPECT_EQ(Data_Map_Picture(map, 2).size(), image.size() * 2);
        }
    }
}

} // namespace
} // namespace kt
