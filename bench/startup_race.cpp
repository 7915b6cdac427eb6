// SPDX-License-Identifier: MIT
// A start-up race on one X display: two programs started in turn, each from its process start to
// the moment the X server maps its first top-level window, as the server itself reports it (a
// MapNotify on the root window, watched before the process is started). Each program is killed
// once its window is mapped. Prints every time, the medians and their ratio as a figure line.
//
// kt_startup_race ROUNDS NAME_A NAME_B PROGRAM_A [ARGS...] -- PROGRAM_B [ARGS...]
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

double Now_Ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Waits for a top-level window of no override-redirect to be mapped; false after timeout_ms.
bool Wait_For_Map(xcb_connection_t* connection, double timeout_ms)
{
    const double end = Now_Ms() + timeout_ms;
    pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped)
                return true;
        }
        if (xcb_connection_has_error(connection))
            return false;
        const double left = end - Now_Ms();
        if (left <= 0)
            return false;
        poll(&fd, 1, static_cast<int>(left) + 1);
    }
}

// One run: the time from the spawn to the map, or a negative number when the window never came.
double Run_Once(xcb_connection_t* connection, std::vector<char*>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const double start = Now_Ms();
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    const bool mapped = Wait_For_Map(connection, 20000);
    const double took = Now_Ms() - start;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // The window's unmap and destruction are no part of the next run.
    xcb_flush(connection);
    usleep(100000);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);
    return mapped ? took : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s ROUNDS NAME_A NAME_B PROGRAM_A [ARGS...] -- PROGRAM_B [ARGS...]\n", argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const std::string names[2] = {argv[2], argv[3]};
    std::vector<char*> programs[2];
    int which = 0;
    for (int i = 4; i < argc; ++i) {
        if (which == 0 && std::strcmp(argv[i], "--") == 0) {
            which = 1;
            continue;
        }
        programs[which].push_back(argv[i]);
    }
    if (rounds <= 0 || programs[0].empty() || programs[1].empty()) {
        std::fprintf(stderr, "need a number of rounds and two programs\n");
        return 2;
    }
    programs[0].push_back(nullptr);
    programs[1].push_back(nullptr);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    // Alternating, so that whatever the machine does meanwhile falls on both alike; one run of
    // each first, not counted, so that neither pays for the first loading of the libraries.
    std::vector<double> times[2];
    for (int round = -1; round < rounds; ++round) {
        for (int p = 0; p < 2; ++p) {
            const double took = Run_Once(connection, programs[p]);
            if (took < 0) {
                std::fprintf(stderr, "%s: no window was mapped\n", names[p].c_str());
                return 1;
            }
            if (round >= 0)
                times[p].push_back(took);
        }
    }
    xcb_disconnect(connection);
    for (int p = 0; p < 2; ++p) {
        std::printf("%s:", names[p].c_str());
        for (const double t : times[p])
            std::printf(" %.1f", t);
        std::printf(" ms\n");
    }
    const double a = Median(times[0]);
    const double b = Median(times[1]);
    std::printf("FIGURE\tStart-up race on Xvfb, process start to window mapped, %s / %s (medians of %d)\t%.2fx "
                "(%.1f ms / %.1f ms)\tunder 1.5x\t%s\n",
                names[0].c_str(), names[1].c_str(), rounds, a / b, a, b, a < 1.5 * b ? "yes" : "NO");
    return 0;
}
