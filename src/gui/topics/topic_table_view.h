// SPDX-License-Identifier: MIT
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

#include "common/table_rows.h"
#include "topics/topic_tables.h"

class QAbstractButton;

namespace kt {

// The cell editors of a topic table, made only while a cell is edited: a fixed drop-down for list
// columns, an editable drop-down with its suggestions for the Template column, a line for text.
// Check-box cells need no editor: a click toggles them between "Y" and "N".
class Topic_Cell_Delegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Check boxes are drawn, and clicked, in the middle of their cells.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // A cell shows its text with every control or invisible character escaped (an escape as
    // \x1b, U+202E as \u{202e}), its lines as lines; its editor gets the text as it is.
    QString displayText(const QVariant& value, const QLocale& locale) const override;

  protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // Ctrl+Tab and Ctrl+Shift+Tab in a cell editor leave the table, as they do from a cell.
    bool eventFilter(QObject* object, QEvent* event) override;
};

// A topic table on screen: column widths and hidden columns as the table prescribes, rows of fixed
// height, the Enter-key move and the double-click of a cell or of the header. The numbering column
// is shown as the row header, with its caption in the corner: it stays in view when the table
// scrolls sideways and Tab and Enter never stop on it.
class Topic_Table_View final : public QTableView {
    Q_OBJECT
  public:
    explicit Topic_Table_View(QWidget* parent = nullptr);

    void Set_Topic_Model(Topic_Table_Model* model);
    Topic_Table_Model* Topic_Model() const { return Model; }

    // Hides exactly the hidden columns; shown columns keep the width the user gave them.
    void Apply_Hidden_Columns();

    // The current cell as table row (1 = first data row) and column; row 1, column 1 when none.
    Grid_Cell Current_Cell() const;
    void Set_Current_Cell(Grid_Cell cell);

    // Whether Enter moves to the next cell (read when the key is pressed).
    std::function<bool()> Jump_On_Enter;
    // The column whose double-click belongs to the editor instead of starting an in-cell edit.
    int Dialog_Column = -1;

    // Sets the column's width so that its header caption and its widest cell show whole.
    void Fit_Column(int column);

    // Closes an open cell editor, keeping what was typed.
    void Commit_Editor();

    // The Enter key in the table: moves when the option is on; never reaches the dialog.
    void Enter_Key();

    // Tab and Shift+Tab move from cell to cell; Ctrl+Tab and Ctrl+Shift+Tab call this to move the
    // focus to the dialog's next or previous control, keeping what an open cell editor holds.
    void Leave_Table(bool forward);

  Q_SIGNALS:
    // A double-click in the table; row 0 is the header.
    void Cell_Double_Clicked(int row, int column);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void updateGeometries() override;

  private:
    // The start of the first shown column at or after x (after), or of the last one at or before x.
    int Column_Start(int x, bool after) const;
    void Snap_Sideways(int value);
    QList<int> Visible_Columns() const;
    void Update_Numbering_Width();

    Topic_Table_Model* Model = nullptr;
    QAbstractButton* Corner = nullptr; // the table's corner button, above the row numbers
    int Sideways_Offset = 0;           // the last horizontal scroll value, a column's start
};

} // namespace kt
