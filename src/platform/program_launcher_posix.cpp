// SPDX-License-Identifier: MIT
#include "platform/program_launcher.h"

#include <QFile>

#include <cerrno>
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

  private:
    pid_t Pid;
    bool Ended = false;
    std::optional<int> Code;
};

} // namespace

std::unique_ptr<Running_Process> System_Launcher::Start(const QString& program)
{
    Reap_Left_Running();
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) != 0)
        return nullptr;
    return std::make_unique<Posix_Process>(pid);
}

} // namespace kt
