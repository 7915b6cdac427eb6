// SPDX-License-Identifier: MIT
#include "platform/programs.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "storage/os_error.h"

namespace kt {

namespace {

// Set to 1 by On_Interrupt on SIGINT or SIGTERM and never cleared in this file, so
// Interrupt_Requested stays true once a signal has come. Being volatile sig_atomic_t, it can be
// written by the handler and read by the main flow.
volatile std::sig_atomic_t Interrupted = 0;
// Counts the signals caught. It stops at 1000000, so the increment can never overflow sig_atomic_t
// however many signals arrive.
volatile std::sig_atomic_t Interrupts = 0;

// Has C linkage so it can be installed with sigaction. It only writes the two sig_atomic_t
// variables, which is what a handler may do.
extern "C" void On_Interrupt(int)
{
    Interrupted = 1;
    if (Interrupts < 1000000)
        Interrupts = Interrupts + 1;
}

} // namespace

void Catch_First_Interrupt()
{
    struct sigaction action = {};
    action.sa_handler = On_Interrupt;
    // SA_RESETHAND puts the default action back once the handler has run. The first SIGINT or
    // SIGTERM only sets the flags, and a second one ends the process.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupt_Requested()
{
    return Interrupted != 0;
}

void Catch_Every_Interrupt()
{
    struct sigaction action = {};
    action.sa_handler = On_Interrupt;
    // Without SA_RESETHAND the handler stays installed, so every later signal is counted and none
    // ends the process.
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Interrupt_Count()
{
    return int(Interrupts);
}

QString User_Documents_Folder()
{
    // Empty on this platform, where no such folder is looked up.
    return {};
}

QString System_Fonts_Folder()
{
    return {};
}

bool Stdin_Is_Terminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

bool Stderr_Is_Terminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

void Use_Binary_Standard_Streams()
{
    // The streams carry bytes as they are written.
}

bool Is_Executable_Program(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // Needs all three checks. stat must succeed, the path must be a regular file, which rules out
    // a directory with its search bit set, and access must grant execute permission.
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

bool Is_Writable_Folder(const QString& folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

Program_Handover Hand_Over_To_Program(const QString& program, const QStringList& arguments)
{
    // words owns the encoded bytes and argv only points into them, so words must stay alive and
    // unchanged until execv.
    std::vector<QByteArray> words;
    words.reserve(static_cast<std::size_t>(arguments.size()) + 1);
    words.push_back(QFile::encodeName(program));
    for (const QString& a : arguments)
        words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    // execv needs argv to end with a null pointer. argv[0] is also the path that execv runs.
    argv.push_back(nullptr);
    // execv replaces the process image and drops the stdio buffers, so output written but not yet
    // flushed would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(argv[0], argv.data());
    // Reached only when execv has failed and returned; the text is taken from the errno that execv
    // set.
    Program_Handover failed;
    failed.error = Os_Error_Text(errno);
    return failed;
}

} // namespace kt
