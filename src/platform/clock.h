// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace kt {

// Time as the waiting loops of the device update see it: a millisecond tick and a sleep. Tests
// drive the loops with a clock whose sleep only moves the tick on.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual qint64 Now_Ms() = 0;       // monotonic milliseconds
    virtual void Sleep_Ms(int ms) = 0; // blocks the calling thread
};

// The real clock: a monotonic timer and a thread sleep.
class Steady_Clock final : public Clock {
  public:
    Steady_Clock() { Timer.start(); }
    qint64 Now_Ms() override { return Timer.elapsed(); }
    void Sleep_Ms(int ms) override;

  private:
    QElapsedTimer Timer;
};

} // namespace kt
