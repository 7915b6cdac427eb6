// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QStringList>
#include <QWidget>

namespace kt::test {

// The controls of a window that the keyboard reaches (shown, taking the focus by Tab) and that a
// screen reader could not name: no accessible name of their own, no label naming them (a label's
// buddy) and no text of their own. Listed by object name, or by class where they have none.
inline QStringList Unnamed_Controls(QWidget& window)
{
    QStringList unnamed;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&window) || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled())
            continue;
        // A spin box's line edit speaks for its spin box; a widget that hands its focus on (a tab
        // widget to its tab bar) is named by the one that takes it.
        if (qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) || widget->focusProxy())
            continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        const QString name = accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
        if (name.isEmpty())
            unnamed << (widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                       : widget->objectName());
    }
    return unnamed;
}

} // namespace kt::test
