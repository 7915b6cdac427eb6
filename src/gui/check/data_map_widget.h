// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

#include <memory>

#include "check/data_map.h"

namespace kt {

class String_Table;

// One data array drawn as a grid of byte cells, 48 to a line: every byte coloured by the row that
// uses it, overlapping bytes hatched in red, free bytes plain. Painted in one go with QPainter.
// Hovering a byte names its row; clicking it asks for that row.
class Data_Map_Widget final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Bytes_Per_Line = 48;
    static constexpr int Cell = 12;   // pixels per byte cell
    static constexpr int Margin = 36; // left, for the offsets of the lines

    Data_Map_Widget(const String_Table& strings, Topic_Table_Kind kind, QWidget* parent = nullptr);

    // Rebuilds the map from the table (the table is kept for the hover texts).
    void Set_Table(const Topic_Table_Data& table);
    const Data_Map& Map() const { return *Model; }
    Topic_Table_Kind Kind() const { return Table_Kind; }

    // The row drawn with a frame (the row the user picked); 0 for none.
    void Set_Selected_Row(int row);
    int Selected_Row() const { return Selected; }

    // The colour of a row's bytes, the same for a row whatever the table holds.
    static QColor Row_Colour(int row);
    // The byte under a point of the widget, -1 outside the cells.
    int Byte_At(QPoint point) const;
    // The cell of a byte.
    QRect Cell_Rect(int byte) const;
    // What hovering a byte says.
    QString Byte_Text(int byte) const;

    // Draws the map at the painter's origin, in the widget's size; show_selection: with the frame
    // of the row picked.
    void Paint(QPainter& painter, bool show_selection) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  Q_SIGNALS:
    void Row_Clicked(int row);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int Lines() const;

    const String_Table& Strings;
    Topic_Table_Kind Table_Kind;
    const Topic_Table_Data* Table = nullptr;
    std::unique_ptr<Data_Map> Model;
    int Selected = 0;
};

} // namespace kt
