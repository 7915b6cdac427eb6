// SPDX-License-Identifier: MIT
#include "gui/common/window_memory.h"

#include <QEvent>
#include <QSplitter>
#include <QWidget>

#include "state/program_state.h"
#include "state/window_layout.h"

namespace kt {

Window_Memory::Window_Memory(const Program_State& state, QWidget* window, QList<QSplitter*> splitters)
    : QObject(window), State(state), Window(window), Name(window->objectName()), Splitters(std::move(splitters))
{
    Restore();
    Window->installEventFilter(this);
}

QString Window_Memory::Key(const QString& part) const
{
    return Name + u'/' + part;
}

void Window_Memory::Restore()
{
    const Window_Layout layout = Load_Window_Layout(Window_Layout_Path(State));
    const QByteArray geometry = layout.value(Key(QStringLiteral("geometry")));
    if (!geometry.isEmpty())
        Window->restoreGeometry(geometry);
    for (QSplitter* splitter : Splitters) {
        const QByteArray state = layout.value(Key(splitter->objectName()));
        if (!state.isEmpty())
            splitter->restoreState(state);
    }
}

void Window_Memory::Store() const
{
    if (Name.isEmpty())
        return;
    Window_Layout entries;
    entries.insert(Key(QStringLiteral("geometry")), Window->saveGeometry());
    for (QSplitter* splitter : Splitters)
        entries.insert(Key(splitter->objectName()), splitter->saveState());
    // A layout that cannot be written is only forgotten: the window's work is not touched by it.
    (void)Store_Window_Layout(State, entries);
}

bool Window_Memory::eventFilter(QObject* watched, QEvent* event)
{
    // Closing a window hides it, so the hide event covers both.
    if (watched == Window && event->type() == QEvent::Hide && !event->spontaneous())
        Store();
    return QObject::eventFilter(watched, event);
}

void Allow_Maximize(QWidget* window)
{
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

} // namespace kt
