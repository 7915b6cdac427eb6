// SPDX-License-Identifier: MIT
#include "gui/check/data_map_widget.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "common/escaped_text.h"
#include "common/ip_address.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// A table of the widget's kind, built once and kept static so that the reference outlives every
// widget. The constructor points Table at it, so Table and Model are never null before Set_Table
// is called.
const Topic_Table_Data& Empty_Table(Topic_Table_Kind kind)
{
    static const Topic_Table_Data publish(Topic_Table_Kind::Publish);
    static const Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    return kind == Topic_Table_Kind::Publish ? publish : subscribe;
}

} // namespace

// Table is declared before Model, so the initialisers run in that order and Model can be built
// from *Table.
Data_Map_Widget::Data_Map_Widget(const String_Table& strings, Topic_Table_Kind kind, QWidget* parent)
    : QWidget(parent), Strings(strings), Table_Kind(kind), Table(&Empty_Table(kind)),
      Model(std::make_unique<Data_Map>(*Table))
{
    setObjectName(kind == Topic_Table_Kind::Publish ? QStringLiteral("DM_Publish") : QStringLiteral("DM_Subscribe"));
    setMouseTracking(true);
    // StrongFocus lets both Tab and a click give the keyboard to the map, so the arrows reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(Strings[text::Map_Keys_Hint]);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width, the layout asks heightForWidth, so the number of lines follows the
    // width the map is given.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Data_Map_Widget::Set_Table(const Topic_Table_Data& table)
{
    // Only the pointer is kept: the caller's table must outlive its use here, since Byte_Text
    // reads its cells on every hover.
    Table = &table;
    Model = std::make_unique<Data_Map>(table);
    // Keeps the focus cell inside the new map. Focus 40 on a 32-byte map moves to 31; an empty map
    // gives max(0, -1) = 0.
    if (Focused >= Model->Size())
        Focused = std::max(0, Model->Size() - 1);
    // The size hints depend on the map's size, so the layout must ask again.
    updateGeometry();
    update();
}

void Data_Map_Widget::Set_Selected_Row(int row)
{
    if (row == Selected)
        return;
    Selected = row;
    update();
}

void Data_Map_Widget::Set_Focus_Byte(int byte)
{
    byte = std::clamp(byte, 0, std::max(0, Model->Size() - 1));
    if (byte == Focused)
        return;
    Focused = byte;
    update();
    // The tooltip and the accessible text follow the focus cell only while the widget has the
    // focus.
    if (hasFocus())
        Show_Focus_Text();
}

int Data_Map_Widget::Per_Line_For(int width)
{
    // Cells that fit, rounded down to a multiple of 8 and clamped to 8..128. Room for 21 cells
    // gives 16 per line; room for 5 still gives 8, wider than the width.
    const int fits = (width - Margin - 1) / Cell;
    return std::clamp(fits / 8 * 8, Min_Bytes_Per_Line, Max_Bytes_Per_Line);
}

int Data_Map_Widget::Per_Line() const
{
    return Per_Line_For(width());
}

QSize Data_Map_Widget::Size_For(int per_line) const
{
    return Data_Map_Size(*Model, per_line);
}

QSize Data_Map_Widget::sizeHint() const
{
    return Size_For(Bytes_Per_Line);
}

QSize Data_Map_Widget::minimumSizeHint() const
{
    // The least room in each direction: the width of 8-byte lines and the height of 128-byte lines
    // (the fewest lines).
    return {Size_For(Min_Bytes_Per_Line).width(), Size_For(Max_Bytes_Per_Line).height()};
}

int Data_Map_Widget::heightForWidth(int width) const
{
    return Size_For(Per_Line_For(width)).height();
}

QRect Data_Map_Widget::Cell_Rect(int byte) const
{
    return Data_Map_Cell_Rect(byte, Per_Line());
}

int Data_Map_Widget::Byte_At(QPoint point) const
{
    // Points left of the margin or above the grid give -1.
    if (point.x() < Margin || point.y() < 0)
        return -1;
    const int per_line = Per_Line();
    const int column = (point.x() - Margin) / Cell;
    const int line = point.y() / Cell;
    // Points right of the last column would otherwise wrap onto the next line.
    if (column >= per_line)
        return -1;
    const int byte = line * per_line + column;
    return byte < Model->Size() ? byte : -1;
}

QString Data_Map_Widget::Byte_Text(int byte) const
{
    if (byte < 0 || byte >= Model->Size())
        return {};
    if (Model->Owner_Count(byte) == 0)
        return Strings[text::Map_Byte_Free].arg(byte);
    QStringList lines;
    // An overlapped byte first gets one line listing all its rows, then one line per row as for
    // any used byte.
    if (Model->Overlapped(byte)) {
        QStringList rows;
        for (int row : Model->Owners(byte))
            rows << QString::number(row);
        lines << Strings[text::Map_Byte_Overlap].arg(byte).arg(rows.join(QStringLiteral(", ")));
    }
    for (int row : Model->Owners(byte)) {
        const Data_Map_Range* range = Model->Range_Of(row);
        lines << Strings[text::Map_Row_Range]
                     .arg(row)
                     .arg(Escape_Control_Characters(Table->Cell(row, Publish_Col::Topic)),
                          Escape_Control_Characters(Trim_Controls(Table->Cell(row, Publish_Col::Data_Type))))
                     .arg(range->dimension)
                     .arg(range->start)
                     .arg(qint64(range->start) + range->dimension - 1);
    }
    return lines.join(u'\n');
}

void Data_Map_Widget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The focus cell is passed as -1 while the widget lacks the focus, so no ring is drawn.
    Paint_Data_Map(painter, *Model, Per_Line(), palette(), {Selected, hasFocus() ? Focused : -1});
}

void Data_Map_Widget::Pick(int byte)
{
    // Owner 0 marks a free byte; clicking it or pressing Enter on it asks for no row.
    if (byte < 0 || Model->Owner(byte) == 0)
        return;
    Set_Selected_Row(Model->Owner(byte));
    Q_EMIT Row_Clicked(Model->Owner(byte));
}

void Data_Map_Widget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int byte = Byte_At(event->position().toPoint());
        // A click on any byte moves the focus cell there, even a free one; only a used byte also
        // picks a row.
        if (byte >= 0) {
            Focused = byte;
            update();
        }
        Pick(byte);
    }
    QWidget::mousePressEvent(event);
}

void Data_Map_Widget::keyPressEvent(QKeyEvent* event)
{
    const int per_line = Per_Line();
    const int last = Model->Size() - 1;
    int to = Focused;
    switch (event->key()) {
    case Qt::Key_Left:
        to = Focused - 1;
        break;
    case Qt::Key_Right:
        to = Focused + 1;
        break;
    case Qt::Key_Up:
        to = Focused - per_line;
        break;
    case Qt::Key_Down:
        to = Focused + per_line;
        break;
    case Qt::Key_Home:
        // Home goes to the start of the present line: focus 37 with 16 per line gives 32.
        // Ctrl+Home gives byte 0.
        to = event->modifiers() & Qt::ControlModifier ? 0 : Focused - Focused % per_line;
        break;
    case Qt::Key_End:
        to = event->modifiers() & Qt::ControlModifier ? last
                                                      : std::min(last, Focused - Focused % per_line + per_line - 1);
        break;
    case Qt::Key_PageUp:
        // A page is 8 lines.
        to = Focused - 8 * per_line;
        break;
    case Qt::Key_PageDown:
        to = Focused + 8 * per_line;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // As a click does: the byte's text gives way to the row picked.
        QToolTip::hideText();
        Pick(Focused);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Up and down stop at the first and the last line; left and right run on over line ends.
    if (to < 0 || to > last) {
        // Right on the last byte does nothing. Down from the last line past the end clamps to the
        // last byte.
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
            return;
        to = std::clamp(to, 0, last);
    }
    Set_Focus_Byte(to);
}

void Data_Map_Widget::Show_Focus_Text()
{
    const QRect cell = Cell_Rect(Focused);
    // The accessible description carries the byte text, so screen readers hear what the tooltip
    // shows.
    setAccessibleDescription(Strings[text::Map_Keys_Hint] + u'\n' + Byte_Text(Focused));
    // Inside a scrolled pane, the focus cell is brought into view.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        // Only the nearest enclosing scroll area that has a widget is scrolled; the search stops
        // there.
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
            const QPoint at = mapTo(area->widget(), cell.center());
            area->ensureVisible(at.x(), at.y(), Cell, Cell);
            break;
        }
    }
    if (isVisible())
        QToolTip::showText(mapToGlobal(cell.bottomRight()), Byte_Text(Focused), this, cell);
}

void Data_Map_Widget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    // Focus gained by a click arrives before the press moves the focus cell, so text shown here
    // would describe the byte focused before the click.
    if (event->reason() != Qt::MouseFocusReason)
        Show_Focus_Text();
}

void Data_Map_Widget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Hides the focus text and repaints to drop the focus bar and ring.
    QToolTip::hideText();
    update();
}

bool Data_Map_Widget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int byte = Byte_At(help->pos());
        if (byte < 0)
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), Byte_Text(byte), this, Cell_Rect(byte));
        // The tooltip event is handled here and never passed on: a point outside the cells closes
        // any open tip.
        return true;
    }
    return QWidget::event(event);
}

} // namespace kt
