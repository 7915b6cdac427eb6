// SPDX-License-Identifier: MIT
#include "gui/common/qt_message_boxes.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <exception>
#include <utility>

#include "gui/common/style_icon.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

QWidget* Box_Parent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// The icon of a box: the theme's by its freedesktop name, else the program's drawing.
QIcon Box_Icon(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return Theme_Icon({QStringLiteral("dialog-error")}, Drawn_Icon::Error);
    case QMessageBox::Warning:
        return Theme_Icon({QStringLiteral("dialog-warning")}, Drawn_Icon::Warning);
    case QMessageBox::Question:
        return Theme_Icon({QStringLiteral("dialog-question")}, Drawn_Icon::Help);
    case QMessageBox::Information:
    case QMessageBox::NoIcon:
        break;
    }
    return Theme_Icon({QStringLiteral("dialog-information")}, Drawn_Icon::Information);
}

} // namespace

void Style_Message_Box(QMessageBox& box)
{
    // Buttons carry words only, as every other button of the program: some styles put coloured
    // balls and ticks on Yes, No and OK.
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    const QMessageBox::Icon icon = box.icon();
    if (icon == QMessageBox::NoIcon)
        return;
    // Drawn at the box's pixel ratio, so that it stays sharp on dense screens.
    const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    box.setIconPixmap(Box_Icon(icon).pixmap(QSize(side, side), box.devicePixelRatio()));
}

namespace {

// Shows one box with the given standard buttons, each with its caption; returns the one clicked.
QMessageBox::StandardButton Show_Box(QMessageBox::Icon icon, const QString& title, const QString& text,
                                     const QList<std::pair<QMessageBox::StandardButton, QString>>& buttons,
                                     QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, Box_Parent());
    for (const auto& [button, caption] : buttons)
        box.addButton(button)->setText(caption);
    Style_Message_Box(box);
    box.setDefaultButton(default_button);
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

QString Qt_Message_Boxes::Text(int index) const
{
    static const String_Table defaults;
    // A language file may blank an entry: a box never shows an empty title or button.
    if (Strings && !(*Strings)[index].trimmed().isEmpty())
        return (*Strings)[index];
    return defaults[index];
}

void Qt_Message_Boxes::Error(const QString& text)
{
    Show_Box(QMessageBox::Critical, Text(text::Box_Title_Error), text, {{QMessageBox::Ok, Text(text::Box_Ok)}},
             QMessageBox::Ok);
}

void Qt_Message_Boxes::Warning(const QString& text)
{
    Show_Box(QMessageBox::Warning, Text(text::Box_Title_Warning), text, {{QMessageBox::Ok, Text(text::Box_Ok)}},
             QMessageBox::Ok);
}

bool Qt_Message_Boxes::Confirm(const QString& text)
{
    return Show_Box(QMessageBox::Question, Text(text::Box_Title_Confirm), text,
                    {{QMessageBox::Yes, Text(text::Box_Yes)}, {QMessageBox::No, Text(text::Box_No)}},
                    QMessageBox::No) == QMessageBox::Yes;
}

void Qt_Message_Boxes::Information(const QString& text)
{
    Show_Box(QMessageBox::Information, Text(text::Box_Title_Information), text, {{QMessageBox::Ok, Text(text::Box_Ok)}},
             QMessageBox::Ok);
}

void Qt_Message_Boxes::Error_With_Path(const QString& text, const QString& path)
{
    QMessageBox box(QMessageBox::Critical, Text(text::Box_Title_Error), text, QMessageBox::NoButton, Box_Parent());
    box.setObjectName(QStringLiteral("Box_Error_With_Path"));
    QPushButton* copy = box.addButton(Text(text::Open_Copy_Path), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("Btn_Copy_Path"));
    box.addButton(QMessageBox::Ok)->setText(Text(text::Box_Ok));
    Style_Message_Box(box);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == copy)
        QGuiApplication::clipboard()->setText(path);
}

void Run_Guarded(Message_Boxes& boxes, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        boxes.Error(QString::fromUtf8(e.what()));
    } catch (...) {
        boxes.Error(Current_Text(text::Unexpected_Error));
    }
}

} // namespace kt
