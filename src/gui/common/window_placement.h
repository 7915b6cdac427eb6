// SPDX-License-Identifier: MIT
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace kt {

// The frame rectangle a window gets on a screen's free area: its size bounded by the area (never
// below minimum, the frame's margins included), then moved the least distance that brings it
// wholly inside. A frame that lies mostly on another screen is first centred on the area.
QRect Fit_Frame(const QRect& frame, const QRect& area, const QSize& minimum = QSize());

// The screen the program's windows open on: the one holding the window's top-level parent (the
// main window), else the window's own.
QScreen* Home_Screen(const QWidget* window);

// Brings a top-level window wholly onto its home screen's free area (Fit_Frame), keeping it where
// it is when it fits already. A maximized or full-screen window is left to the window system.
void Place_On_Screen(QWidget* window);

// Places every top-level window of the application as it is shown (Place_On_Screen), whether it
// opens at its default size or at a size remembered on another, larger or scaled screen. One is
// installed on the application by the main window; it only reads the events.
class Window_Placement final : public QObject {
  public:
    explicit Window_Placement(QObject* parent = nullptr);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kt
