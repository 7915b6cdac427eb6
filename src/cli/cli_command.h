// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QCoreApplication;

namespace kt::cli {

inline constexpr int Exit_Ok = 0;
inline constexpr int Exit_Refused = 1;
inline constexpr int Exit_Usage = 2;

// One command of kt40518-cli: its name, its lines of the usage text and what it runs. Its usage
// lines are also its help: "kt40518-cli COMMAND --help" (or -h, or "kt40518-cli help COMMAND")
// prints them and exits 0 without running the command.
struct Command final {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

void Write_Out(const QByteArray& bytes);
// Errors go to standard error as exactly one line, every control or invisible character of it
// escaped (line ends become blanks).
void Write_Error_Line(QString text);
// Reports a usage error: one line saying what is wrong, then where the help is ("Try
// 'kt40518-cli COMMAND --help'." for the command being run); returns Exit_Usage.
int Usage_Error(const QString& why);

// The one configuration folder of a command line: a that is not an option becomes conf_dir. Returns
// Exit_Usage after reporting a second folder or an unknown option, otherwise -1 (go on).
int Take_Folder_Argument(const QString& a, QString& conf_dir);
// After the arguments: the folder must be given and be a folder. Returns Exit_Usage after
// reporting, otherwise -1 (go on).
int Check_Folder_Argument(const QString& conf_dir, const char* command);

// The application object of the program that runs the command line (argv[1] names the command):
// a QCoreApplication, or a QGuiApplication in the program whose commands draw (report).
std::unique_ptr<QCoreApplication> Make_Application(int& argc, char** argv);

// The commands, one file each.
extern const Command Check_Command;
extern const Command Compile_Command;
extern const Command Dump_Command;
extern const Command Diff_Command;
extern const Command History_Command;
extern const Command Language_Template_Command;
extern const Command Test_Broker_Command;
extern const Command Monitor_Command;
extern const Command Export_Topics_Command;
extern const Command Import_Topics_Command;
extern const Command Variants_Command;
extern const Command Update_Command;
extern const Command Fleet_Update_Command;
extern const Command Report_Command;
extern const Command Certificates_Command;

} // namespace kt::cli
