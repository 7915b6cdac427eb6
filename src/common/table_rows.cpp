// SPDX-License-Identifier: MIT
#include "common/table_rows.h"

#include <QAbstractItemModel>

#include "common/ip_address.h"
#include "common/table_rows_texts.h"

namespace kt {

namespace {

// Table row r is model row r - 1: row 1 reads model row 0.
QString Text_At(const QAbstractItemModel& grid, int row, int column)
{
    return grid.data(grid.index(row - 1, column), Qt::EditRole).toString();
}

void Set_Text(QAbstractItemModel& grid, int row, int column, const QString& text)
{
    const QModelIndex index = grid.index(row - 1, column);
    // Writing only what changes keeps the notifications few on sparse tables.
    if (grid.data(index, Qt::EditRole).toString() != text)
        grid.setData(index, text, Qt::EditRole);
}

bool Is_Check_Column(const QAbstractItemModel& grid, int column)
{
    // Only the first data row's flags are looked at; a table without rows has no check-box column.
    return grid.rowCount() > 0 && (grid.flags(grid.index(0, column)) & Qt::ItemIsUserCheckable);
}

bool Valid_Row(const QAbstractItemModel& grid, int row)
{
    return row >= 1 && row <= grid.rowCount();
}

} // namespace

void Grid_Delete_Row(int row, QAbstractItemModel& grid)
{
    const int rows = grid.rowCount();
    const int columns = grid.columnCount();
    if (!Valid_Row(grid, row))
        return;
    // Column 0 is never written, so the numbering stays. Rows are walked downward so each row
    // reads the one below before that one changes: with 5 rows, deleting row 2 gives 2←3, 3←4,
    // 4←5, then row 5 is emptied. Deleting the last row only empties it.
    for (int i = row; i < rows; ++i) {
        for (int c = 1; c < columns; ++c)
            Set_Text(grid, i, c, Text_At(grid, i + 1, c));
    }
    for (int c = 1; c < columns; ++c)
        Set_Text(grid, rows, c, QString());
}

void Grid_Insert_Row(int row, QAbstractItemModel& grid)
{
    const int rows = grid.rowCount();
    const int columns = grid.columnCount();
    if (!Valid_Row(grid, row))
        return;
    // Walked upward so each source row is read before it is overwritten: with 5 rows, inserting at
    // row 2 gives 5←4, 4←3, 3←2, then row 2 is emptied.
    for (int i = rows - 1; i >= row; --i) {
        for (int c = 1; c < columns; ++c)
            Set_Text(grid, i + 1, c, Text_At(grid, i, c));
    }
    for (int c = 1; c < columns; ++c)
        Set_Text(grid, row, c, QString());
}

void Grid_Copy_Row(const QAbstractItemModel& grid, int row, QStringList& clipboard)
{
    // The clipboard is emptied even for a refused row, so a later paste into a table with data
    // columns fails its size check.
    clipboard.clear();
    if (!Valid_Row(grid, row))
        return;
    for (int c = 1; c < grid.columnCount(); ++c)
        clipboard.append(Text_At(grid, row, c));
}

bool Grid_Row_In_Use(const QAbstractItemModel& grid, int row)
{
    // The row is not checked here; callers pass rows already checked.
    for (int c = 1; c < grid.columnCount(); ++c) {
        if (!Is_Check_Column(grid, c) && !Trim_Controls(Text_At(grid, row, c)).isEmpty())
            return true;
    }
    return false;
}

bool Grid_Paste_Row(QAbstractItemModel& grid, int row, const QStringList& clipboard, bool copied, Message_Boxes& boxes,
                    const Text_Lookup& text)
{
    if (!copied) {
        boxes.Error(text(text::Rows_Copy_First));
        return false;
    }
    if (grid.columnCount() - 1 != clipboard.size()) {
        boxes.Error(text(text::Rows_Copy_Invalid));
        return false;
    }
    // Checked after the two messages: an invalid row is refused without any box.
    if (!Valid_Row(grid, row))
        return false;
    if (Grid_Row_In_Use(grid, row) && !boxes.Confirm(text(text::Rows_Overwrite_Question)))
        return false;
    // The clipboard starts at data column 1, hence index c - 1.
    for (int c = 1; c < grid.columnCount(); ++c)
        Set_Text(grid, row, c, clipboard.at(c - 1));
    return true;
}

std::optional<Grid_Cell> Grid_Enter_Next_Cell(Grid_Cell current, int data_rows, const QList<int>& visible_columns)
{
    if (current.row < 1 || current.column < 1 || visible_columns.size() < 2)
        return std::nullopt;
    const qsizetype position = visible_columns.indexOf(current.column);
    if (position < 0)
        return std::nullopt;
    if (position < visible_columns.size() - 1)
        return Grid_Cell{current.row, visible_columns.at(position + 1)};
    // Example: visible {0, 1, 2, 4} with 10 data rows: (3, 2) moves to (3, 4), skipping hidden
    // column 3; (3, 4) moves to (4, 1); (10, 4) wraps to (1, 1).
    return Grid_Cell{current.row >= data_rows ? 1 : current.row + 1, visible_columns.at(1)};
}

} // namespace kt
