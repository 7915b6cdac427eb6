// SPDX-License-Identifier: MIT
#include "platform/program_launcher.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>
extern char** environ;
#endif

namespace kt {

namespace {

#ifdef Q_OS_WIN

class Windows_Process final : public Running_Process {
  public:
    explicit Windows_Process(HANDLE process) : Process(process) {}
    ~Windows_Process() override { CloseHandle(Process); }
    bool Has_Ended() override { return WaitForSingleObject(Process, 0) == WAIT_OBJECT_0; }
    std::optional<int> Exit_Code() const override
    {
        DWORD code = 0;
        if (WaitForSingleObject(Process, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(Process, &code))
            return std::nullopt;
        return static_cast<int>(code);
    }

  private:
    HANDLE Process;
};

#else

// Children that outlived the wait: they are reaped later, without blocking, so none stays a zombie
// for longer than the next update.
std::vector<pid_t>& Left_Running()
{
    static std::vector<pid_t> pids;
    return pids;
}

void Reap_Left_Running()
{
    auto& pids = Left_Running();
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

class Posix_Process final : public Running_Process {
  public:
    explicit Posix_Process(pid_t pid) : Pid(pid) {}
    ~Posix_Process() override
    {
        if (!Ended)
            Left_Running().push_back(Pid);
    }
    bool Has_Ended() override
    {
        if (!Ended) {
            int status = 0;
            const pid_t r = ::waitpid(Pid, &status, WNOHANG);
            Ended = r == Pid || (r < 0 && errno == ECHILD);
            if (r == Pid && WIFEXITED(status))
                Code = WEXITSTATUS(status);
        }
        return Ended;
    }
    std::optional<int> Exit_Code() const override { return Code; }

  private:
    pid_t Pid;
    bool Ended = false;
    std::optional<int> Code;
};

#endif

} // namespace

std::unique_ptr<Running_Process> System_Launcher::Start(const QString& program)
{
#ifdef Q_OS_WIN
    std::wstring command = L"\"" + QDir::toNativeSeparators(program).toStdWString() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return std::make_unique<Windows_Process>(info.hProcess);
#else
    Reap_Left_Running();
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0)
        return nullptr;
    return std::make_unique<Posix_Process>(pid);
#endif
}

Program_Run Run_Program(const QString& NomeSW, Process_Launcher& launcher, Clock& clock,
                        const std::function<void(qint64)>& idle, qint64 limit_ms)
{
    Program_Run run;
    std::unique_ptr<Running_Process> process = launcher.Start(NomeSW);
    if (!process)
        return run;
    const qint64 start = clock.Now_Ms();
    for (;;) {
        const bool ended = process->Has_Ended();
        const qint64 waited = clock.Now_Ms() - start;
        if (!ended && waited >= limit_ms) {
            run.wait = Program_Wait::Time_Limit;
            run.waited_ms = waited;
            return run;
        }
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
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("Ethernet_Update.exe");
#else
    const QString name = QStringLiteral("Ethernet_Update");
#endif
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(exe_dir)).filePath(name));
}

} // namespace kt
