// SPDX-License-Identifier: MIT
#include "gui/common/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kt {

// The size is capped to the area, then raised to the minimum, so a minimum larger than the area
// wins and the window overhangs it.
QRect Fit_Frame(const QRect& frame, const QRect& area, const QSize& minimum)
{
    if (!area.isValid())
        return frame;
    QRect fitted = frame;
    fitted.setSize(frame.size().boundedTo(area.size()).expandedTo(minimum));
    // A window mostly off the area (a screen that has gone, another screen's place) starts from
    // the area's centre; one on it only moves as far as it must.
    const QRect overlap = frame.intersected(area);
    // Less than half the frame's area on the area moves it to the centre: an 800x600 frame with
    // 200x600 visible gives 240000, below 480000.
    if (qint64(overlap.width()) * overlap.height() * 2 < qint64(frame.width()) * frame.height())
        fitted.moveCenter(area.center());
    // The max keeps the upper bound from falling below the lower one when the fitted window is
    // wider than the area. With an area from 0 to 1919 and a width of 800, an x of 1500 becomes
    // 1120.
    const int x = std::clamp(fitted.x(), area.left(), std::max(area.left(), area.right() + 1 - fitted.width()));
    const int y = std::clamp(fitted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - fitted.height()));
    fitted.moveTopLeft({x, y});
    return fitted;
}

QScreen* Home_Screen(const QWidget* window)
{
    const QWidget* home = window;
    // Climbing from window to window means a dialog is placed by its top window's screen.
    while (home->parentWidget())
        home = home->parentWidget()->window();
    if (QScreen* screen = home->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

void Place_On_Screen(QWidget* window)
{
    if (!window->isWindow() || window->isMaximized() || window->isFullScreen())
        return;
    const QScreen* screen = Home_Screen(window);
    if (!screen)
        return;
    // The frame's margins are known once the window system framed the window; before, none.
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QSize margins(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QRect fitted = Fit_Frame(outer, screen->availableGeometry(), window->minimumSize() + margins);
    if (fitted == outer)
        return;
    // resize takes the size inside the frame and move takes the frame's corner, so only the resize
    // has the margins taken off.
    if (fitted.size() != outer.size())
        window->resize(fitted.size() - margins);
    window->move(fitted.topLeft());
}

Window_Placement::Window_Placement(QObject* parent) : QObject(parent) {}

bool Window_Placement::eventFilter(QObject* watched, QEvent* event)
{
    // Only shows the program asks for are handled, not spontaneous ones from the window system.
    // Popups, tooltips, splash screens and the desktop stay where they are.
    if (event->type() == QEvent::Show && !event->spontaneous() && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
            type != Qt::Desktop)
            Place_On_Screen(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kt
