// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

// The worker pool of a fleet.
namespace kt::fleet {

// Runs work on as many threads as jobs asks (0: one per processor core), never more than there
// are tasks and at least one, the calling thread being one of them; returns when every one ended.
// Each work call takes tasks until none is left.
void Run_Workers(int jobs, int tasks, const std::function<void()>& work);

} // namespace kt::fleet
