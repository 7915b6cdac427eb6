// SPDX-License-Identifier: MIT
#include "platform/program_launcher.h"

#include <QDir>
#include <QFileInfo>

#include <string>

#include <windows.h>

namespace kt {

namespace {

// A started program as Windows holds it. Letting go of the handle never stops the program; a
// program still running when the wait ends is left to run, as on Linux.
class Windows_Process final : public Running_Process {
  public:
    explicit Windows_Process(HANDLE process) : Process(process) {}
    ~Windows_Process() override { CloseHandle(Process); }
    Windows_Process(const Windows_Process&) = delete;
    Windows_Process& operator=(const Windows_Process&) = delete;
    bool Has_Ended() override { return WaitForSingleObject(Process, 0) == WAIT_OBJECT_0; }
    std::optional<int> Exit_Code() const override
    {
        DWORD code = 0;
        if (WaitForSingleObject(Process, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(Process, &code))
            return std::nullopt;
        return static_cast<int>(code);
    }

    qint64 Process_Id() const override { return qint64(GetProcessId(Process)); }

  private:
    HANDLE Process;
};

} // namespace

std::unique_ptr<Running_Process> System_Launcher::Start(const QString& program)
{
    return Start_With(program, Launch_Settings{});
}

std::unique_ptr<Running_Process> System_Launcher::Start_With(const QString& program, const Launch_Settings& settings)
{
    // No arguments: the command line is the program's own quoted name. The program inherits the
    // environment and none of this process's handles (a lock cannot be passed on here: the job
    // lock records the updater's process id instead). A console process group of its own keeps a
    // Ctrl+C at the console from reaching it.
    const std::wstring application = QDir::toNativeSeparators(QFileInfo(program).absoluteFilePath()).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(settings.working_dir).toStdWString();
    const DWORD flags = settings.own_process_group ? CREATE_NEW_PROCESS_GROUP : 0;
    std::wstring command = L"\"" + application + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return std::make_unique<Windows_Process>(info.hProcess);
}

} // namespace kt
