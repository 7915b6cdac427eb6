// SPDX-License-Identifier: MIT
#include "gui/check/data_map_widget.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "common/ip_address.h"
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
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Data_Map_Widget::Set_Table(const Topic_Table_Data& table)
{
    Table = &table;
    Model = std::make_unique<Data_Map>(table);
    update();
}

void Data_Map_Widget::Set_Selected_Row(int row)
{
    if (row == Selected)
        return;
    Selected = row;
    update();
}

QColor Data_Map_Widget::Row_Colour(int row)
{
    // The colours of the printed map, so that a row looks the same on screen and in the report.
    return Data_Map_Row_Colour(row);
}

int Data_Map_Widget::Lines() const
{
    return (Model->Size() + Bytes_Per_Line - 1) / Bytes_Per_Line;
}

QSize Data_Map_Widget::sizeHint() const
{
    return {Margin + Bytes_Per_Line * Cell + 1, Lines() * Cell + 1};
}

QRect Data_Map_Widget::Cell_Rect(int byte) const
{
    return {Margin + (byte % Bytes_Per_Line) * Cell, (byte / Bytes_Per_Line) * Cell, Cell, Cell};
}

int Data_Map_Widget::Byte_At(QPoint point) const
{
    if (point.x() < Margin || point.y() < 0)
        return -1;
    const int column = (point.x() - Margin) / Cell;
    const int line = point.y() / Cell;
    if (column >= Bytes_Per_Line)
        return -1;
    const int byte = line * Bytes_Per_Line + column;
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
                     .arg(Table->Cell(row, Publish_Col::Topic), Trim_Controls(Table->Cell(row, Publish_Col::Data_Type)))
                     .arg(range->dimension)
                     .arg(range->start)
                     .arg(qint64(range->start) + range->dimension - 1);
    }
    return lines.join(u'\n');
}

void Data_Map_Widget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint(painter, true);
}

void Data_Map_Widget::Paint(QPainter& painter, bool show_selection) const
{
    const QColor free_colour = palette().color(QPalette::Base);
    const QColor grid = palette().color(QPalette::Mid);
    painter.fillRect(QRect(QPoint(0, 0), sizeHint()), palette().color(QPalette::Window));
    // Offsets of the lines.
    painter.setPen(palette().color(QPalette::WindowText));
    QFont font = painter.font();
    font.setPixelSize(Cell - 2);
    painter.setFont(font);
    for (int line = 0; line < Lines(); ++line) {
        painter.drawText(QRect(0, line * Cell, Margin - 4, Cell), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line * Bytes_Per_Line));
    }
    for (int byte = 0; byte < Model->Size(); ++byte) {
        const QRect cell = Cell_Rect(byte);
        const int owner = Model->Owner(byte);
        painter.fillRect(cell, owner == 0 ? free_colour : Row_Colour(owner));
        if (Model->Overlapped(byte)) {
            // A red veil, then red hatching: plain to see over every row colour.
            painter.fillRect(cell, QColor(0xFF, 0x40, 0x40, 110));
            painter.fillRect(cell, QBrush(QColor(0xD0, 0x00, 0x00), Qt::BDiagPattern));
        }
    }
    // The grid, then the borders between rows, then the selected row's frame.
    painter.setPen(grid);
    for (int line = 0; line <= Lines(); ++line)
        painter.drawLine(Margin, line * Cell, Margin + Bytes_Per_Line * Cell, line * Cell);
    for (int column = 0; column <= Bytes_Per_Line; ++column)
        painter.drawLine(Margin + column * Cell, 0, Margin + column * Cell, Lines() * Cell);
    if (const Data_Map_Range* range = show_selection ? Model->Range_Of(Selected) : nullptr) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        for (int byte = range->start; byte < range->End(); ++byte)
            painter.drawRect(Cell_Rect(byte).adjusted(1, 1, -1, -1));
    }
}

void Data_Map_Widget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int byte = Byte_At(event->position().toPoint());
        if (byte >= 0 && Model->Owner(byte) != 0) {
            Set_Selected_Row(Model->Owner(byte));
            Q_EMIT Row_Clicked(Model->Owner(byte));
        }
    }
    QWidget::mousePressEvent(event);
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
