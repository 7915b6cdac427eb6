// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "common/message_boxes.h"

class QAbstractItemModel;

namespace kt {

// The row operations of the fixed-size table editors. A table is an item model whose column 0
// numbers the rows and whose other columns (hidden ones included) hold texts, read and written
// through Qt::EditRole. A column whose cells are Qt::ItemIsUserCheckable is a check-box column
// holding "Y" or "N". Row numbers are the table's own: row 0 is the header, data row r is model
// row r - 1, so the operations take rows from 1 to rowCount().

// The texts of the string table, fetched when a message is shown.
using Text_Lookup = std::function<QString(int index)>;

// Removes row r's content, moving the rows below it up; the last row becomes empty.
void Grid_Delete_Row(int row, QAbstractItemModel& grid);

// Empties row r, moving it and the rows below it down; the last row's content is lost.
void Grid_Insert_Row(int row, QAbstractItemModel& grid);

// Replaces the clipboard with the texts of data columns 1 to C - 1 of row r.
void Grid_Copy_Row(const QAbstractItemModel& grid, int row, QStringList& clipboard);

// Writes the clipboard into row r. Refuses with Rows_Copy_First when nothing was copied from this
// table (copied false), with Rows_Copy_Invalid when the clipboard does not fit the table, and asks
// with Rows_Overwrite_Question before overwriting a row in use (a text column not blank). Returns
// true when the row was written.
bool Grid_Paste_Row(QAbstractItemModel& grid, int row, const QStringList& clipboard, bool copied, Message_Boxes& boxes,
                    const Text_Lookup& text);

// Whether row r holds a text that is not blank in a column that is not a check box.
bool Grid_Row_In_Use(const QAbstractItemModel& grid, int row);

struct Grid_Cell final {
    int row = 0;    // table row, 1 = first data row
    int column = 0; // model column
    friend bool operator==(const Grid_Cell&, const Grid_Cell&) = default;
};

// Where the Enter key moves from the current cell: one visible column to the right, or to the
// first data column of the next row (row 1 after the last of data_rows). visible_columns lists
// the shown model columns in display order, the numbering column first. Empty when the current cell is not
// a data cell: the key is swallowed without moving.
std::optional<Grid_Cell> Grid_Enter_Next_Cell(Grid_Cell current, int data_rows, const QList<int>& visible_columns);

} // namespace kt
