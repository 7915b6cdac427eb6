// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QDateTime;

namespace kt {

// The name of the product's own folder: below the data and configuration places, and the package's
// private program folder <prefix>/libexec/kt40518.
inline constexpr char Program_Folder_Name[] = "kt40518";

// A program's file name from its base name: with ".exe" on Windows, which starts a program only by
// its whole file name; the base name elsewhere. The one place that decides it.
QString Program_File_Name(QLatin1StringView base_name);

// The updater's file name: Ethernet_Update.exe on Windows, Ethernet_Update elsewhere.
QString Updater_Program_Name();

// The folder that holds file_name, a program shipped with the one in program_dir: program_dir
// itself (a build tree, a portable folder, any Windows installation), or, outside Windows, the
// package's private program folder <prefix>/libexec/kt40518 of an installed <prefix>/bin when the
// program lies only there. program_dir when neither holds it. Folder texts use the platform's
// separators. A folder outside these is never searched for a program to start.
QString Sibling_Program_Dir(const QString& program_dir, const QString& file_name);

// The whole path of that program: Sibling_Program_Dir joined with file_name.
QString Sibling_Program_Path(const QString& program_dir, const QString& file_name);

// Whether path names a program this user may start: a regular file this user may execute (on
// Windows, where any file may be started, an existing file that is not a folder).
bool Is_Executable_Program(const QString& path);

// Whether this user may create entries in folder.
bool Is_Writable_Folder(const QString& folder);

// The user's Documents folder as Windows names it (the known folder FOLDERID_Documents, which the
// user or a policy may have moved to another drive or a share), in the platform's separators; empty
// where the system has none or elsewhere than Windows, whose data places stay the usual ones.
QString User_Documents_Folder();

// The folder of the system's fonts on Windows (FOLDERID_Fonts), in the platform's separators: Qt's
// offscreen platform reads the faces of one folder only and finds none of them without it. Empty
// elsewhere, where fontconfig finds the faces.
QString System_Fonts_Folder();

// Whether standard input (or standard error) is a terminal, where a person may be asked.
bool Stdin_Is_Terminal();
bool Stderr_Is_Terminal();

// Standard output and error carry exactly the bytes the program writes: on Windows they are
// otherwise text streams that put a carriage return before every line feed, so a language file's
// CR LF would come out as CR CR LF. Called once, before anything is written.
void Use_Binary_Standard_Streams();

// Asks that the first Ctrl-C (or, on Linux, SIGTERM) only set a flag, which Interrupt_Requested then
// reports, so that a long run stops at a point of its own choosing; a second one ends the program
// as usual.
void Catch_First_Interrupt();
bool Interrupt_Requested();

// Asks that every Ctrl-C (or, on Linux, SIGINT and SIGTERM) only be counted, for as long as the
// program waits for a device update: the updater runs in a process group of its own and is never
// interrupted, so the program waits for it and says so at every further Ctrl-C. Interrupt_Requested
// is true after the first. Interrupt_Count tells how many arrived so far.
void Catch_Every_Interrupt();
int Interrupt_Count();

#ifdef _WIN32
// Whether a process with this id runs and was started within a few seconds of started (UTC), so
// that a process id the system gave again to another program is not taken for the updater.
bool Process_Started_Near(qint64 pid, const QDateTime& started);
#endif

// How a hand-over to another program went, where it returns at all.
struct Program_Handover final {
    bool started = false; // the program ran and ended; exit_code is its own
    int exit_code = 0;
    QString error; // why the program could not be started, when not started
};

// Runs program with arguments in this process's place, with this process's standard streams,
// current folder and environment, so that its output and exit code are this process's own.
// On Linux the program replaces this process and the call returns only when it could not be
// started; on Windows the program runs as a child that this process waits for, with Ctrl+C left
// to the program, and its exit code is returned. Arguments are the caller's words as they are: a
// secret never belongs among them (another user may list a process's arguments).
Program_Handover Hand_Over_To_Program(const QString& program, const QStringList& arguments);

} // namespace kt
