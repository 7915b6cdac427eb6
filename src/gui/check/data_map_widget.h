// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

#include "check/data_map.h"
#include "report/data_map_picture.h"

namespace kt {

class String_Table;

// One data array drawn as a grid of byte cells by the data map's painter (report/data_map_picture.h):
// every byte coloured by the row that uses it, overlapping bytes hatched in red, free bytes plain.
// The lines hold as many bytes (a multiple of 8) as the width gives room for, so a wide map shows
// the whole array in few lines; its colours follow the palette, light or dark.
// Hovering a byte names its row; clicking it asks for that row. From the keyboard the arrows move
// a focus cell over the bytes (its text shown as the tooltip would), Enter or Space ask for the row
// of the focused byte as a click does. While it has the focus, a bar along its offsets and a ring
// round the focus cell show it in the palette's highlight.
class Data_Map_Widget final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Bytes_Per_Line = Data_Map_Bytes_Per_Line; // of the preferred size
    static constexpr int Min_Bytes_Per_Line = 8;
    static constexpr int Max_Bytes_Per_Line = 128;
    static constexpr int Cell = Data_Map_Cell;
    static constexpr int Margin = Data_Map_Margin;
    static constexpr int Focus_Bar = Data_Map_Focus_Bar;

    Data_Map_Widget(const String_Table& strings, Topic_Table_Kind kind, QWidget* parent = nullptr);

    // Rebuilds the map from the table (the table is kept for the hover texts).
    void Set_Table(const Topic_Table_Data& table);
    const Data_Map& Map() const { return *Model; }
    Topic_Table_Kind Kind() const { return Table_Kind; }

    // The row drawn with a frame (the row the user picked); 0 for none.
    void Set_Selected_Row(int row);
    int Selected_Row() const { return Selected; }

    // The byte the keyboard is on.
    int Focus_Byte() const { return Focused; }
    void Set_Focus_Byte(int byte);

    // The colour of a row's bytes under a palette, and the fill and the hatching of overlapping
    // bytes, as the painter draws them.
    static QColor Row_Colour(int row, const QPalette& palette) { return Data_Map_Colours::Row(row, palette); }
    static QColor Overlap_Colour(const QPalette& palette) { return Data_Map_Colours::Overlap(palette); }
    static QColor Hatch_Colour(const QPalette& palette) { return Data_Map_Colours::Hatch(palette); }

    // Bytes per line at a width, and at the present width.
    static int Per_Line_For(int width);
    int Per_Line() const;
    // The byte under a point of the widget, -1 outside the cells.
    int Byte_At(QPoint point) const;
    // The cell of a byte.
    QRect Cell_Rect(int byte) const;
    // What hovering a byte says.
    QString Byte_Text(int byte) const;

    // The size of the map drawn with lines of per_line bytes.
    QSize Size_For(int per_line) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  Q_SIGNALS:
    void Row_Clicked(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void Pick(int byte);
    void Show_Focus_Text();

    const String_Table& Strings;
    Topic_Table_Kind Table_Kind;
    const Topic_Table_Data* Table = nullptr;
    std::unique_ptr<Data_Map> Model;
    int Selected = 0;
    int Focused = 0;
};

} // namespace kt
