// SPDX-License-Identifier: MIT
#pragma once

#include <QtCore/qtestsupport_core.h>

#include <chrono>
#include <utility>

namespace kt::test {

// Runs the event loop until condition() holds, checking it between passes, and returns whether it
// holds; gives up after timeout. Returns at once, without running the loop, when it holds already.
// Tests wait on what they expect to happen instead of sleeping a fixed time: the timeout is a
// safety net for a machine under load, never a measure.
template <typename Condition>
[[nodiscard]] bool Wait_Until(Condition&& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    return QTest::qWaitFor(std::forward<Condition>(condition), static_cast<int>(timeout.count()));
}

} // namespace kt::test
