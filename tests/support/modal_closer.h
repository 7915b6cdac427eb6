// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace kt::test {

// Acts on the next modal window that opens (other than besides, a modal window already open that
// the test does not mean): runs action on it, or rejects it when no action is given. Whatever is
// still open five seconds after the action is rejected (closed, when it is not a dialog), and the
// watch ends when no modal window opens within five seconds, so a test never hangs on a window.
// Returns the watch: a test that expects no modal window stops it by deleting it.
inline QPointer<QTimer> When_Modal_Opens(std::function<void(QWidget*)> action = {}, QWidget* besides = nullptr)
{
    auto* poll = new QTimer(qApp);
    const QPointer<QWidget> other(besides);
    const auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, other, deadline, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == other) {
            if (deadline->hasExpired())
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        const QPointer<QWidget> opened(modal);
        const auto dismiss = [opened] {
            if (!opened || !opened->isVisible())
                return;
            if (auto* dialog = qobject_cast<QDialog*>(opened.data()))
                dialog->reject();
            else
                opened->close();
        };
        if (!action) {
            dismiss();
            return;
        }
        action(modal);
        if (opened && opened->isVisible())
            QTimer::singleShot(5000, opened, dismiss);
    });
    poll->start(10);
    return poll;
}

// Clicks the push button of that object name inside window; a missing button fails the test
// instead of ending the program.
inline bool Press(QWidget* window, const char* object_name)
{
    auto* button = window ? window->findChild<QPushButton*>(QString::fromUtf8(object_name)) : nullptr;
    if (!button) {
        ADD_FAILURE() << "no button " << object_name << " in "
                      << (window ? window->objectName().toStdString() : std::string("(no window)"));
        return false;
    }
    button->click();
    return true;
}

} // namespace kt::test
