// SPDX-License-Identifier: MIT
#include "gui/common/window_memory.h"

#include <QDataStream>
#include <QEvent>
#include <QRect>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

#include "gui/common/window_placement.h"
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

namespace {

// Whether a stored geometry is whole and every rectangle in it has a size: the form the window
// system's save writes (a magic number, the version, the frame and the normal rectangle, the
// screen, the maximized and full-screen flags, the screen's width and the rectangle inside the
// frame). A file edited or cut short by hand gives a window of no size, or one that cannot be
// seen; the window then keeps its default size.
bool Sound_Geometry(const QByteArray& geometry)
{
    QDataStream stream(geometry);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major < 1)
        return false;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 full_screen = 0;
    stream >> frame >> normal >> screen >> maximized >> full_screen;
    QList<QRect> rects{frame, normal};
    if (major > 1 || minor >= 1) {
        qint32 screen_width = 0;
        stream >> screen_width;
    }
    if (major >= 2) {
        QRect inside;
        stream >> inside;
        rects.append(inside);
    }
    if (stream.status() != QDataStream::Ok)
        return false;
    return std::all_of(rects.begin(), rects.end(), [](const QRect& r) { return r.width() > 0 && r.height() > 0; });
}

} // namespace

void Window_Memory::Restore()
{
    const Window_Layout layout = Load_Window_Layout(Window_Layout_Path(State));
    const QByteArray geometry = layout.value(Key(QStringLiteral("geometry")));
    const QSize default_size = Window->size();
    if (!geometry.isEmpty() && Sound_Geometry(geometry) &&
        (!Window->restoreGeometry(geometry) || Window->size().isEmpty()))
        Window->resize(default_size);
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
    // A size remembered on a larger screen, or at a smaller scale, is brought back on this one.
    if (watched == Window && event->type() == QEvent::Show && !event->spontaneous())
        Place_On_Screen(Window);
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
