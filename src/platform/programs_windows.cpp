// SPDX-License-Identifier: MIT
#include "platform/programs.h"

#include <QDateTime>
#include <QDir>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "storage/os_error.h"

namespace kt {

namespace {

volatile LONG Interrupted = 0;
volatile LONG Interrupts = 0;
volatile LONG Keep_Catching = 0;

BOOL WINAPI On_Console_Event(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    InterlockedIncrement(&Interrupts);
    // The second one is left to the system, which ends the program, unless every one is caught.
    const bool first = InterlockedExchange(&Interrupted, 1) == 0;
    return first || InterlockedCompareExchange(&Keep_Catching, 0, 0) != 0 ? TRUE : FALSE;
}

} // namespace

void Catch_First_Interrupt()
{
    SetConsoleCtrlHandler(On_Console_Event, TRUE);
}

bool Interrupt_Requested()
{
    return InterlockedCompareExchange(&Interrupted, 0, 0) != 0;
}

void Catch_Every_Interrupt()
{
    InterlockedExchange(&Keep_Catching, 1);
    SetConsoleCtrlHandler(On_Console_Event, TRUE);
}

int Interrupt_Count()
{
    return int(InterlockedCompareExchange(&Interrupts, 0, 0));
}

bool Process_Started_Near(qint64 pid, const QDateTime& started)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return false;
    bool is_near = false;
    FILETIME created{}, exited{}, kernel{}, user{};
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT &&
        GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        // FILETIME counts 100 ns steps from 1601-01-01 UTC.
        const qint64 ticks = (qint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
        const qint64 ms = ticks / 10000 - qint64(11644473600000);
        is_near = started.isValid() && qAbs(ms - started.toMSecsSinceEpoch()) <= 5000;
    }
    CloseHandle(process);
    return is_near;
}

namespace {

QString Known_Folder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)) && path != nullptr)
        folder = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(QString::fromWCharArray(path))));
    CoTaskMemFree(path); // also when the call failed, as the system asks
    return folder;
}

} // namespace

QString User_Documents_Folder()
{
    return Known_Folder(FOLDERID_Documents);
}

QString System_Fonts_Folder()
{
    return Known_Folder(FOLDERID_Fonts);
}

bool Stdin_Is_Terminal()
{
    return ::_isatty(::_fileno(stdin)) != 0;
}

bool Stderr_Is_Terminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

void Use_Binary_Standard_Streams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

namespace {

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a blank,
// a tab or a quote (or is empty), with the backslashes before a quote, and before the closing
// quote, doubled.
void Append_Argument(std::wstring& line, const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// While the program runs, Ctrl+C and Ctrl+Break reach it as well as this process: the program
// answers them, this process waits for it. A handler, unlike ignoring the events, is not
// inherited by the program.
BOOL WINAPI Leave_Ctrl_To_Program(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

} // namespace

bool Is_Executable_Program(const QString& path)
{
    const DWORD attributes =
        GetFileAttributesW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Is_Writable_Folder(const QString& folder)
{
    // Windows answers this only by trying: a file made and removed at once.
    const std::wstring probe =
        QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral(".kt40518-write-probe"))).toStdWString();
    const HANDLE file =
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(file);
    return true;
}

Program_Handover Hand_Over_To_Program(const QString& program, const QStringList& arguments)
{
    const std::wstring application = QDir::toNativeSeparators(program).toStdWString();
    std::wstring line;
    Append_Argument(line, application);
    for (const QString& a : arguments) {
        line += L' ';
        Append_Argument(line, a.toStdWString());
    }
    std::fflush(stdout);
    std::fflush(stderr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Program_Handover run;
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &info)) {
        run.error = Windows_Error_Text(GetLastError());
        return run;
    }
    CloseHandle(info.hThread);
    SetConsoleCtrlHandler(Leave_Ctrl_To_Program, TRUE);
    WaitForSingleObject(info.hProcess, INFINITE);
    SetConsoleCtrlHandler(Leave_Ctrl_To_Program, FALSE);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    run.started = true;
    run.exit_code = static_cast<int>(code);
    return run;
}

} // namespace kt
