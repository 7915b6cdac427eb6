// SPDX-License-Identifier: MIT
// What the window benchmarks share: services that show nothing and fetch nothing, and showing a
// window until its first frame has been painted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include "update/version_check.h"
#include "common/message_boxes.h"

namespace kt::bench {

// Counts the messages that would have been shown; no box opens.
class Silent_Boxes final : public Message_Boxes {
  public:
    void Error(const QString&) override { ++Shown; }
    void Warning(const QString&) override { ++Shown; }
    bool Confirm(const QString&) override
    {
        ++Shown;
        return true;
    }
    void Information(const QString&) override { ++Shown; }
    int Shown = 0;
};

// The version check never leaves the process.
class No_Fetch final : public Http_Fetch {
  public:
    void Get(const QUrl&, QObject*, Done done) override { done(QString()); }
};

// Quits a loop once the watched window has received its first paint event.
class Paint_Watch final : public QObject {
  public:
    explicit Paint_Watch(QEventLoop& loop) : Loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !Painted) {
            Painted = true;
            Loop.quit(); // takes effect when the paint of the whole frame has returned
        }
        return false;
    }
    bool Painted = false;

  private:
    QEventLoop& Loop;
};

// Shows the window and runs the event loop until its first frame is painted (the top-level's
// paint event and, in the same pass, its children's). False when no paint came within 10 s.
inline bool Show_Until_Painted(QWidget& window)
{
    QEventLoop loop;
    Paint_Watch watch(loop);
    window.installEventFilter(&watch);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    window.show();
    if (!watch.Painted)
        loop.exec();
    window.removeEventFilter(&watch);
    return watch.Painted;
}

// Offscreen unless the caller chose a platform.
inline void Default_To_Offscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace kt::bench
