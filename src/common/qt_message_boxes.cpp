// SPDX-License-Identifier: MIT
#include "common/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace kt {

namespace {

// A modal dialog that is open is preferred, so the box stacks above it rather than behind it; with
// no active window the parent is null and the box stands alone.
QWidget* Box_Parent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

void Qt_Message_Boxes::Error(const QString& text)
{
    QMessageBox::critical(Box_Parent(), QStringLiteral("Error"), text, QMessageBox::Ok);
}

void Qt_Message_Boxes::Warning(const QString& text)
{
    QMessageBox::warning(Box_Parent(), QStringLiteral("Warning"), text, QMessageBox::Ok);
}

bool Qt_Message_Boxes::Confirm(const QString& text)
{
    // No is the default button, so Enter pressed without a choice answers false.
    return QMessageBox::question(Box_Parent(), QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void Qt_Message_Boxes::Information(const QString& text)
{
    QMessageBox::information(Box_Parent(), QStringLiteral("Information"), text, QMessageBox::Ok);
}

void Run_Guarded(Message_Boxes& boxes, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        boxes.Error(QString::fromUtf8(e.what()));
    } catch (...) {
        boxes.Error(QStringLiteral("Unexpected error"));
    }
}

} // namespace kt
