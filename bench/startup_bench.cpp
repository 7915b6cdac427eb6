// SPDX-License-Identifier: MIT
// Start-up of the configurator's main window to its first painted frame, against a bare window of
// the same size shown to its first frame, in the same run: once inside this process (from the
// construction over a fresh program folder; fonts and styles already loaded), once from the start
// of a new process (this program started again with --first-paint=bare|main FOLDER WxH).
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "gui/app/main_window.h"

#include "bench_report.h"
#include "window_support.h"

namespace {

using namespace kt;

QSize Main_Window_Size;
std::string Self_Path;

// The floor: a bare top-level widget of the main window's size, shown to its first paint.
void BM_Bare_Window_First_Paint(benchmark::State& state)
{
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->resize(Main_Window_Size);
        const bool painted = bench::Show_Until_Painted(*window);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("the bare window was never painted");
            break;
        }
    }
}
BENCHMARK(BM_Bare_Window_First_Paint)->Unit(benchmark::kMillisecond);

// The main window as the program starts it: a program folder seen for the first time (the folders
// are created, the settings file is missing, the language is the default), every child window
// built, then shown to its first paint. The folder is made and removed outside the clock.
void BM_Main_Window_First_Paint(benchmark::State& state)
{
    bench::Silent_Boxes boxes;
    bench::No_Fetch fetch;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        auto window = std::make_unique<Main_Window>(folder->path(), boxes, fetch);
        const bool painted = bench::Show_Until_Painted(*window);
        state.PauseTiming();
        window.reset(); // destroyed without closing: the settings file is not written
        folder.reset();
        state.ResumeTiming();
        if (!painted) {
            state.SkipWithError("the main window was never painted");
            break;
        }
    }
    if (boxes.Shown != 0)
        state.SkipWithError("the start-up showed a message");
}
BENCHMARK(BM_Main_Window_First_Paint)->Unit(benchmark::kMillisecond);

// The same two windows, each in a new process of this program started for it: from the start of
// the process to the first painted frame, which the child reports with one byte on a pipe. Both
// children load the same libraries, so the difference is what the main window does.
bool Spawn_Until_Painted(const char* which, const QString& folder, pid_t& child)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const QByteArray folder_arg = QFile::encodeName(folder);
    char self[] = "/proc/self/exe";
    std::string mode = std::string("--first-paint=") + which;
    std::string size = std::to_string(Main_Window_Size.width()) + "x" + std::to_string(Main_Window_Size.height());
    char* args[] = {self, mode.data(), const_cast<char*>(folder_arg.constData()), size.data(), nullptr};
    const int spawned = posix_spawn(&child, Self_Path.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char byte = 0;
    const bool painted = spawned == 0 && read(fds[0], &byte, 1) == 1 && byte == 'P';
    close(fds[0]);
    if (spawned != 0)
        child = -1;
    return painted;
}

// Waits for the child; adds the processor time it used (user and system) to cpu_ms.
bool Reap(pid_t child, double& cpu_ms)
{
    int status = 0;
    rusage usage{};
    if (child <= 0 || wait4(child, &status, 0, &usage) != child)
        return false;
    cpu_ms += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Process_First_Paint(benchmark::State& state, const char* which)
{
    double child_cpu_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        pid_t child = -1;
        state.ResumeTiming();
        const bool painted = Spawn_Until_Painted(which, folder->path(), child);
        state.PauseTiming();
        const bool ok = Reap(child, child_cpu_ms) && painted;
        folder.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the child process did not paint its window");
            break;
        }
    }
    // The child leaves right after its first paint, so its processor time is that of the start-up.
    state.counters[bench::Child_Cpu_Counter] = benchmark::Counter(child_cpu_ms, benchmark::Counter::kAvgIterations);
}
void BM_Process_Bare_Window_First_Paint(benchmark::State& state)
{
    Process_First_Paint(state, "bare");
}
BENCHMARK(BM_Process_Bare_Window_First_Paint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Process_Main_Window_First_Paint(benchmark::State& state)
{
    Process_First_Paint(state, "main");
}
BENCHMARK(BM_Process_Main_Window_First_Paint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The child: shows one window over the folder, says 'P' on standard output at its first paint.
int Child_First_Paint(int argc, char** argv, const std::string& which, const QString& folder, const QSize& size)
{
    QApplication app(argc, argv);
    bench::Silent_Boxes boxes;
    bench::No_Fetch fetch;
    std::unique_ptr<QWidget> window;
    if (which == "main") {
        window = std::make_unique<Main_Window>(folder, boxes, fetch);
    } else {
        window = std::make_unique<QWidget>();
        window->resize(size);
    }
    if (!bench::Show_Until_Painted(*window))
        return 1;
    if (write(STDOUT_FILENO, "P", 1) != 1)
        return 1;
    // Nothing is saved: leave without the teardown, which is no part of the start-up.
    std::_Exit(0);
}

// Before the clock runs: one main window and one bare window shown once, so that neither
// measurement carries the process's first font and style loading.
bool Warm_Up()
{
    QTemporaryDir folder;
    bench::Silent_Boxes boxes;
    bench::No_Fetch fetch;
    Main_Window window(folder.path(), boxes, fetch);
    if (!bench::Show_Until_Painted(window))
        return false;
    Main_Window_Size = window.size();
    QWidget bare;
    bare.resize(Main_Window_Size);
    return bench::Show_Until_Painted(bare);
}

} // namespace

int main(int argc, char** argv)
{
    bench::Default_To_Offscreen();
    if (argc == 4 && std::strncmp(argv[1], "--first-paint=", 14) == 0) {
        int width = 0;
        int height = 0;
        if (std::sscanf(argv[3], "%dx%d", &width, &height) != 2)
            return 1;
        return Child_First_Paint(argc, argv, argv[1] + 14, QFile::decodeName(argv[2]), QSize(width, height));
    }
    QApplication app(argc, argv);
    Self_Path = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!Warm_Up()) {
        std::fprintf(stderr, "no window was painted\n");
        return 1;
    }
    const QString platform = QGuiApplication::platformName();
    std::printf("Platform: %s; window size %dx%d\n", qPrintable(platform), Main_Window_Size.width(),
                Main_Window_Size.height());
    bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto* floor = reporter.Find("BM_Bare_Window_First_Paint");
    const auto* main_window = reporter.Find("BM_Main_Window_First_Paint");
    if (!floor || !main_window)
        return 1;
    const std::string name =
        "Start-up to first paint in-process, main window / bare window (" + platform.toStdString() + ")";
    bench::Print_Figure(name.c_str(), bench::Ratio_Text(*main_window, *floor), "within 3x",
                        bench::Met(main_window->real_ms <= 3 * floor->real_ms));
    const auto* process_floor = reporter.Find("BM_Process_Bare_Window_First_Paint");
    const auto* process_main = reporter.Find("BM_Process_Main_Window_First_Paint");
    if (!process_floor || !process_main)
        return 1;
    const std::string process_name =
        "Start-up to first paint from process start, main / bare (" + platform.toStdString() + ")";
    bench::Print_Figure(process_name.c_str(), bench::Ratio_Text(*process_main, *process_floor), "within 3x",
                        bench::Met(process_main->real_ms <= 3 * process_floor->real_ms));
    return 0;
}
