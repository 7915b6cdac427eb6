// SPDX-License-Identifier: MIT
#include "fleet/worker_pool.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace kt::fleet {

void Run_Workers(int jobs, int tasks, const std::function<void()>& work)
{
    // hardware_concurrency() may answer 0 when the count is unknown, so at least one core is
    // assumed.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // For example, jobs 0 on 8 cores with 3 tasks gives clamp(8, 1, 3) = 3 workers, and 0 tasks
    // still gives one.
    const int workers = std::clamp(jobs > 0 ? jobs : cores, 1, std::max(1, tasks));
    std::vector<std::thread> threads;
    // The loop starts at 1 because the calling thread is the last worker.
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace kt::fleet
