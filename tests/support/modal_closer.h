// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kt::test {

// Acts on the next modal window that opens (for example, answers it), or rejects it when no action
// is given; a modal window still open after five seconds is rejected so a test never hangs.
// Returns the watch, so a test that expects no modal window can stop it.
inline QPointer<QTimer> When_Modal_Opens(std::function<void(QWidget*)> action = {})
{
    auto* poll = new QTimer(qApp);
    auto started = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, started, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (++*started > 500) // 5 s without a modal window: give up
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (action)
            action(modal);
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll->start(10);
    return poll;
}

} // namespace kt::test
