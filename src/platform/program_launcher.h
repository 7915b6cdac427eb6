// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/clock.h"

namespace kt {

// How long the configurator waits for the updater, and how often it looks.
constexpr qint64 Updater_Time_Limit_Ms = 150000;
constexpr int Updater_Poll_Ms = 10;

// A started program. Letting go of it never stops the program.
class Running_Process {
  public:
    virtual ~Running_Process() = default;
    virtual bool Has_Ended() = 0;
    // The exit code once the program has ended normally; nothing while it runs, after a crash or
    // where the platform does not tell.
    virtual std::optional<int> Exit_Code() const { return std::nullopt; }
    // The program's process id, where the launcher knows it (0 otherwise).
    virtual qint64 Process_Id() const { return 0; }
};

// How a program is started besides its name.
struct Launch_Settings final {
    QString working_dir; // the program's current folder; empty: this process's
    // A descriptor of this process the program inherits (Linux; -1: none), so that what it holds,
    // such as the job file's lock, is held for as long as the program runs.
    int inherit_descriptor = -1;
    // The program runs in a process group of its own, so a Ctrl-C at the terminal (or a signal to
    // this process's group) never reaches it.
    bool own_process_group = false;
};

// Starts programs without arguments; the program inherits the environment and, unless settings
// say otherwise, the current folder.
class Process_Launcher {
  public:
    virtual ~Process_Launcher() = default;
    // nullptr when the program cannot be started.
    virtual std::unique_ptr<Running_Process> Start(const QString& program) = 0;
    // The same with settings; a launcher that does not take them starts the program plainly.
    virtual std::unique_ptr<Running_Process> Start_With(const QString& program, const Launch_Settings& settings)
    {
        static_cast<void>(settings);
        return Start(program);
    }
};

// The system's launcher: posix_spawn on Linux, CreateProcessW on Windows.
class System_Launcher final : public Process_Launcher {
  public:
    std::unique_ptr<Running_Process> Start(const QString& program) override;
    std::unique_ptr<Running_Process> Start_With(const QString& program, const Launch_Settings& settings) override;
};

enum class Program_Wait {
    Not_Started, // the program could not be started; nothing is reported
    Ended,       // the program ended within the limit
    Time_Limit,  // the limit passed; the program is left running
};

// How a run of a program went: how the wait ended, the program's exit code when it ended
// normally, and how long the configurator waited.
struct Program_Run final {
    Program_Wait wait = Program_Wait::Not_Started;
    std::optional<int> exit_code;
    qint64 waited_ms = 0;
    qint64 pid = 0; // the program's process id, where known
};

// Starts NomeSW and waits for it, looking every 10 ms, until it ends or limit_ms have passed; the
// program is never stopped. idle is called after every look with the time waited so far.
Program_Run Run_Program(const QString& NomeSW, Process_Launcher& launcher, Clock& clock,
                        const std::function<void(qint64 waited_ms)>& idle = {},
                        qint64 limit_ms = Updater_Time_Limit_Ms);

// The same with launch settings; started, when given, learns the program's process id once it runs.
Program_Run Run_Program(const QString& NomeSW, const Launch_Settings& settings, Process_Launcher& launcher,
                        Clock& clock, const std::function<void(qint64 waited_ms)>& idle,
                        const std::function<void(qint64 pid)>& started, qint64 limit_ms = Updater_Time_Limit_Ms);

// The updater beside the program (Updater_Program_Name in exe_dir), in the platform's separators.
QString Updater_Program_Path(const QString& exe_dir);

} // namespace kt
