// SPDX-License-Identifier: MIT
#include "gui/check/data_map_widget.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <vector>

#include "common/escaped_text.h"
#include "common/ip_address.h"
#include "gui/common/palette_colors.h"
#include "report/data_map_picture.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

const Topic_Table_Data& Empty_Table(Topic_Table_Kind kind)
{
    static const Topic_Table_Data publish(Topic_Table_Kind::Publish);
    static const Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    return kind == Topic_Table_Kind::Publish ? publish : subscribe;
}

} // namespace

Data_Map_Widget::Data_Map_Widget(const String_Table& strings, Topic_Table_Kind kind, QWidget* parent)
    : QWidget(parent), Strings(strings), Table_Kind(kind), Table(&Empty_Table(kind)),
      Model(std::make_unique<Data_Map>(*Table))
{
    setObjectName(kind == Topic_Table_Kind::Publish ? QStringLiteral("DM_Publish") : QStringLiteral("DM_Subscribe"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleDescription(Strings[text::Map_Keys_Hint]);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Data_Map_Widget::Set_Table(const Topic_Table_Data& table)
{
    Table = &table;
    Model = std::make_unique<Data_Map>(table);
    if (Focused >= Model->Size())
        Focused = std::max(0, Model->Size() - 1);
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
    if (hasFocus())
        Show_Focus_Text();
}

QColor Data_Map_Widget::Row_Colour(int row, const QPalette& palette)
{
    // The hues of the printed map, so that a row is recognised on screen and in the report; on
    // screen made to stand out from the free bytes and the window around them.
    const QColor wanted = Data_Map_Row_Colour(row);
    return Readable_On(Readable_On(wanted, palette.color(QPalette::Base), Graphic_Contrast),
                       palette.color(QPalette::Window), Graphic_Contrast);
}

QColor Data_Map_Widget::Overlap_Colour(const QPalette& palette)
{
    return Readable_On(Readable_On(QColor(0xFF, 0x40, 0x40), palette.color(QPalette::Base), Graphic_Contrast),
                       palette.color(QPalette::Window), Graphic_Contrast);
}

QColor Data_Map_Widget::Hatch_Colour(const QPalette& palette)
{
    // The free bytes' colour: it stands out from the overlap's fill by the same measure.
    return palette.color(QPalette::Base);
}

int Data_Map_Widget::Per_Line_For(int width)
{
    const int fits = (width - Margin - 1) / Cell;
    return std::clamp(fits / 8 * 8, Min_Bytes_Per_Line, Max_Bytes_Per_Line);
}

int Data_Map_Widget::Per_Line() const
{
    return Per_Line_For(width());
}

int Data_Map_Widget::Lines(int per_line) const
{
    return (Model->Size() + per_line - 1) / per_line;
}

QSize Data_Map_Widget::Size_For(int per_line) const
{
    return {Margin + per_line * Cell + 1, Lines(per_line) * Cell + 1};
}

QSize Data_Map_Widget::sizeHint() const
{
    return Size_For(Bytes_Per_Line);
}

QSize Data_Map_Widget::minimumSizeHint() const
{
    return {Size_For(Min_Bytes_Per_Line).width(), Size_For(Max_Bytes_Per_Line).height()};
}

int Data_Map_Widget::heightForWidth(int width) const
{
    return Size_For(Per_Line_For(width)).height();
}

QRect Data_Map_Widget::Cell_Rect(int byte) const
{
    const int per_line = Per_Line();
    return {Margin + (byte % per_line) * Cell, (byte / per_line) * Cell, Cell, Cell};
}

int Data_Map_Widget::Byte_At(QPoint point) const
{
    if (point.x() < Margin || point.y() < 0)
        return -1;
    const int per_line = Per_Line();
    const int column = (point.x() - Margin) / Cell;
    const int line = point.y() / Cell;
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
    Paint(painter, true, Per_Line());
}

void Data_Map_Widget::Paint(QPainter& painter, bool show_selection, int per_line) const
{
    Paint(painter, show_selection, per_line, palette());
}

void Data_Map_Widget::Paint(QPainter& painter, bool show_selection, int per_line, const QPalette& colours) const
{
    const QColor free_colour = colours.color(QPalette::Base);
    const QColor grid = colours.color(QPalette::Mid);
    const QColor overlap = Overlap_Colour(colours);
    const QColor hatch = Hatch_Colour(colours);
    const int lines = Lines(per_line);
    const auto cell_of = [per_line](int byte) {
        return QRect(Margin + (byte % per_line) * Cell, (byte / per_line) * Cell, Cell, Cell);
    };
    painter.fillRect(QRect(QPoint(0, 0), Size_For(per_line)), colours.color(QPalette::Window));
    // Offsets of the lines.
    painter.setPen(colours.color(QPalette::WindowText));
    QFont font = painter.font();
    font.setPixelSize(Cell - 2);
    painter.setFont(font);
    for (int line = 0; line < lines; ++line) {
        painter.drawText(QRect(0, line * Cell, Margin - 4, Cell), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line * per_line));
    }
    // Each row's colour worked out once per painting, not once per byte.
    std::vector<QColor> row_colours;
    const auto row_colour = [&](int row) {
        if (row_colours.size() <= std::size_t(row))
            row_colours.resize(std::size_t(row) + 1);
        QColor& colour = row_colours[std::size_t(row)];
        if (!colour.isValid())
            colour = Row_Colour(row, colours);
        return colour;
    };
    for (int byte = 0; byte < Model->Size(); ++byte) {
        const QRect cell = cell_of(byte);
        const int owner = Model->Owner(byte);
        if (Model->Overlapped(byte)) {
            // Red with hatching in the free bytes' colour: plain to see in either palette.
            painter.fillRect(cell, overlap);
            painter.fillRect(cell, QBrush(hatch, Qt::BDiagPattern));
        } else {
            painter.fillRect(cell, owner == 0 ? free_colour : row_colour(owner));
        }
    }
    // The grid, then the selected row's frame, then the focus cell.
    painter.setPen(grid);
    for (int line = 0; line <= lines; ++line)
        painter.drawLine(Margin, line * Cell, Margin + per_line * Cell, line * Cell);
    for (int column = 0; column <= per_line; ++column)
        painter.drawLine(Margin + column * Cell, 0, Margin + column * Cell, lines * Cell);
    if (!show_selection)
        return;
    if (const Data_Map_Range* range = Model->Range_Of(Selected)) {
        painter.setPen(QPen(colours.color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        for (int byte = range->start; byte < range->End(); ++byte)
            painter.drawRect(cell_of(byte).adjusted(1, 1, -1, -1));
    }
    if (!hasFocus())
        return;
    // The focus: a bar down the offsets, so that the map shows it wherever its focus cell is, and
    // a ring in the same colour round the focus cell, with a thin one in the free bytes' colour
    // inside it, so that it shows on a cell of any row's colour.
    const QColor focus = Focus_Colour(colours);
    painter.fillRect(QRect(0, 0, Focus_Bar, std::max(lines * Cell, Cell)), focus);
    if (Focused < Model->Size()) {
        // Drawn inside the map, so that the ring of a byte on the first line or at a line's end
        // is whole.
        const QRect map(Margin, 0, per_line * Cell + 1, lines * Cell + 1);
        const QRect ring = cell_of(Focused).adjusted(-2, -2, 3, 3).intersected(map);
        const auto frame = [&painter](const QRect& r, int width, const QColor& colour) {
            painter.fillRect(QRect(r.left(), r.top(), r.width(), width), colour);
            painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), colour);
            painter.fillRect(QRect(r.left(), r.top(), width, r.height()), colour);
            painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), colour);
        };
        frame(ring, 2, focus);
        frame(ring.adjusted(2, 2, -2, -2), 1, free_colour);
    }
}

void Data_Map_Widget::Pick(int byte)
{
    if (byte < 0 || Model->Owner(byte) == 0)
        return;
    Set_Selected_Row(Model->Owner(byte));
    Q_EMIT Row_Clicked(Model->Owner(byte));
}

void Data_Map_Widget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int byte = Byte_At(event->position().toPoint());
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
        to = event->modifiers() & Qt::ControlModifier ? 0 : Focused - Focused % per_line;
        break;
    case Qt::Key_End:
        to = event->modifiers() & Qt::ControlModifier ? last
                                                      : std::min(last, Focused - Focused % per_line + per_line - 1);
        break;
    case Qt::Key_PageUp:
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
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
            return;
        to = std::clamp(to, 0, last);
    }
    Set_Focus_Byte(to);
}

void Data_Map_Widget::Show_Focus_Text()
{
    const QRect cell = Cell_Rect(Focused);
    setAccessibleDescription(Strings[text::Map_Keys_Hint] + u'\n' + Byte_Text(Focused));
    // Inside a scrolled pane, the focus cell is brought into view.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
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
    if (event->reason() != Qt::MouseFocusReason)
        Show_Focus_Text();
}

void Data_Map_Widget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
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
        return true;
    }
    return QWidget::event(event);
}

} // namespace kt
