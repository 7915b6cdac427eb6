// SPDX-License-Identifier: MIT
#include "platform/program_launcher.h"

#include <QDir>

#include "platform/programs.h"

namespace kt {

Program_Run Run_Program(const QString& NomeSW, Process_Launcher& launcher, Clock& clock,
                        const std::function<void(qint64)>& idle, qint64 limit_ms)
{
    // Default launch settings and no started callback.
    return Run_Program(NomeSW, Launch_Settings{}, launcher, clock, idle, {}, limit_ms);
}

Program_Run Run_Program(const QString& NomeSW, const Launch_Settings& settings, Process_Launcher& launcher,
                        Clock& clock, const std::function<void(qint64)>& idle,
                        const std::function<void(qint64)>& started, qint64 limit_ms)
{
    Program_Run run;
    std::unique_ptr<Running_Process> process = launcher.Start_With(NomeSW, settings);
    if (!process)
        return run;
    run.pid = process->Process_Id();
    if (started)
        started(run.pid);
    const qint64 start = clock.Now_Ms();
    for (;;) {
        // Whether the program has ended is read before the elapsed time, and the limit applies
        // only while it still runs. So a program seen to have ended is reported as Ended even when
        // waited has passed limit_ms.
        const bool ended = process->Has_Ended();
        const qint64 waited = clock.Now_Ms() - start;
        if (!ended && waited >= limit_ms) {
            run.wait = Program_Wait::Time_Limit;
            run.waited_ms = waited;
            return run;
        }
        // The sleep and the idle call also come after the program is seen to have ended, so idle
        // runs once more before Ended is returned. waited_ms is the time at that last look.
        clock.Sleep_Ms(Updater_Poll_Ms);
        if (idle)
            idle(clock.Now_Ms() - start);
        if (ended) {
            run.wait = Program_Wait::Ended;
            run.exit_code = process->Exit_Code();
            run.waited_ms = waited;
            return run;
        }
    }
}

QString Updater_Program_Path(const QString& exe_dir)
{
    // exe_dir may use either separator; it is turned into '/' for QDir, and the joined path is
    // turned back.
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(exe_dir)).filePath(Updater_Program_Name()));
}

} // namespace kt
