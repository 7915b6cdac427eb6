// SPDX-License-Identifier: MIT
#include "platform/program_launcher.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kt {

namespace {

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
    qint64 Process_Id() const override { return Pid; }

  private:
    pid_t Pid;
    bool Ended = false;
    std::optional<int> Code;
};

} // namespace

std::unique_ptr<Running_Process> System_Launcher::Start(const QString& program)
{
    return Start_With(program, Launch_Settings{});
}

std::unique_ptr<Running_Process> System_Launcher::Start_With(const QString& program, const Launch_Settings& settings)
{
    Reap_Left_Running();
    const QByteArray path = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    const QByteArray folder = QFile::encodeName(settings.working_dir);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return nullptr;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return nullptr;
    }
    bool ready = true;
    // dup2 onto itself clears close-on-exec in the child only, so the program inherits the
    // descriptor (and with it the open file's lock) while this process's copy stays as it was.
    if (settings.inherit_descriptor >= 0)
        ready =
            ::posix_spawn_file_actions_adddup2(&actions, settings.inherit_descriptor, settings.inherit_descriptor) == 0;
    if (ready && !folder.isEmpty())
        ready = ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData()) == 0;
    // A program of its own group also starts with SIGPIPE blocked: when the terminal or pipe it
    // inherited from us goes away (we were killed, a pipeline ended), a write fails with EPIPE
    // instead of ending the program in the middle of its work.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGPIPE);
    if (ready && settings.own_process_group)
        ready = ::posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
                ::posix_spawnattr_setsigmask(&attributes, &blocked) == 0 &&
                ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK) == 0;
    pid_t pid = 0;
    const bool started = ready && ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, environ) == 0;
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return nullptr;
    return std::make_unique<Posix_Process>(pid);
}

} // namespace kt
