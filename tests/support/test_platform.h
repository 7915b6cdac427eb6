// SPDX-License-Identifier: MIT
// What the tests ask of the operating system themselves (a FIFO, a link, a held folder, a
// stand-in program, the user's rights, the name of a built program), in one place with a POSIX
// and a Windows side, so that the tests read the same on both.
#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace kt::test {

// Why this system cannot make a FIFO; empty where it can.
QString Fifos_Unavailable();

// Why this system cannot make symbolic links (or, on Windows, junctions); empty where it can.
// Probed once per run.
QString Links_Unavailable();

// A script standing in for a program that the platform's launcher starts: a shell script on
// POSIX, a batch file on Windows. It pauses, writes its report, then ends with exit_code (or, on
// POSIX, by a signal).
struct Stand_In_Script {
    int pause_ms = 0;
    QString report;             // the file it writes, if any: "done", or with report_folder...
    bool report_folder = false; // ..."<number of arguments>:<current folder>"
    int exit_code = 0;
    bool killed = false; // ends by SIGKILL instead
};

// Writes the script as name (with the platform's extension) into folder and returns its path;
// executable says whether this user may start it where the system asks that of a file.
QString Write_Stand_In(const QString& folder, const QString& name, const Stand_In_Script& script,
                       bool executable = true);

// A folder as a stand-in script's report names it.
QByteArray Stand_In_Folder_Text(const QString& folder);

// Why a program cannot end by a signal on this system; empty where it can.
QString Signals_Unavailable();

// Why a file that this user may not execute can still be started here; empty where it cannot.
QString Execute_Permission_Unavailable();

// Why this system cannot exchange two folders in one step (the image pair is then committed
// another way); empty where it can.
QString Folder_Exchange_Unavailable();

// Makes a FIFO at path. Returns whether it was made; where the system has FIFOs, not making one
// fails the test.
bool Place_Fifo(const QString& path);

// Makes link a symbolic link to target, which may be a file, a folder or nothing at all. On
// Windows, a folder that cannot be linked symbolically is linked by a junction. Returns whether a
// link was made; where the system can make links, not making one fails the test.
bool Place_Link(const QString& target, const QString& link);

// A character device that a reader must never wait on: /dev/zero, or NUL on Windows.
QString Device_Path();

// Whether this process runs with the system's administrator rights (root on POSIX).
bool Has_Administrator_Rights();

// The file of a program built beside the tests, from its name without extension.
QString Built_Program(const QString& name);

// A program's console output as the tests compare it: the command line programs write their
// streams in binary on every platform, so it is the bytes they wrote.
QByteArray Console_Text(const QByteArray& output);

// Holds a folder as a living run holds its own staging folder: while it lives, nobody clears or
// removes the folder.
class Held_Folder final {
  public:
    explicit Held_Folder(const QString& path);
    ~Held_Folder();
    Held_Folder(const Held_Folder&) = delete;
    Held_Folder& operator=(const Held_Folder&) = delete;
    bool Held() const { return Handle != -1; }

  private:
    qintptr Handle = -1; // a descriptor, or on Windows a handle
};

} // namespace kt::test

// Skips the test where the system lacks what it needs, saying why.
#define KT_SKIP_WITHOUT_FIFOS()                                                                                        \
    if (const QString kt_why = ::kt::test::Fifos_Unavailable(); !kt_why.isEmpty())                                     \
    GTEST_SKIP() << kt_why.toStdString()
#define KT_SKIP_WITHOUT_FOLDER_EXCHANGE()                                                                              \
    if (const QString kt_why = ::kt::test::Folder_Exchange_Unavailable(); !kt_why.isEmpty())                           \
    GTEST_SKIP() << kt_why.toStdString()
#define KT_SKIP_WITHOUT_LINKS()                                                                                        \
    if (const QString kt_why = ::kt::test::Links_Unavailable(); !kt_why.isEmpty())                                     \
    GTEST_SKIP() << kt_why.toStdString()
