// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <QThread>

namespace kt {

// Sleeps the calling thread ms milliseconds; zero or negative ms returns immediately.
void Steady_Clock::Sleep_Ms(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace kt
