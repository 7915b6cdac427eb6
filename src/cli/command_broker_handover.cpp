// SPDX-License-Identifier: MIT
// The commands of the broker program as kt40518-cli knows them (test-broker, monitor, diff, check,
// variants, update, fleet-update, report, certificates): each hands its command line over to that program, which
// takes this process's place (on Windows it runs as a child whose exit code this process returns),
// so its output, exit code and signals are the command's own.
#include <QCoreApplication>
#include <QDir>

#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "platform/programs.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// The broker program beside this one (a build tree or a portable folder), or in the package's
// private program folder of an installed <prefix>/bin/kt40518-cli.
QString Broker_Program_Path()
{
    return QDir::fromNativeSeparators(Sibling_Program_Path(QCoreApplication::applicationDirPath(),
                                                           Program_File_Name(QLatin1StringView(Broker_Program_Name))));
}

int Run_In_Broker_Program(const char* command, const QStringList& args)
{
    const QString path = Broker_Program_Path();
    const Program_Handover run = Hand_Over_To_Program(path, QStringList{QString::fromLatin1(command)} + args);
    if (run.started)
        return run.exit_code;
    Write_Error_Line(cli_text::Cannot_Start.arg(QDir::toNativeSeparators(path), run.error));
    return Exit_Refused;
}

} // namespace

std::unique_ptr<QCoreApplication> Make_Application(int& argc, char** argv)
{
    return std::make_unique<QCoreApplication>(argc, argv);
}

const Command Report_Command{Report_Name, Report_Usage,
                             [](const QStringList& args) { return Run_In_Broker_Program(Report_Name, args); }};
const Command Test_Broker_Command{Test_Broker_Name, Test_Broker_Usage, [](const QStringList& args) {
                                      return Run_In_Broker_Program(Test_Broker_Name, args);
                                  }};
const Command Monitor_Command{Monitor_Name, Monitor_Usage,
                              [](const QStringList& args) { return Run_In_Broker_Program(Monitor_Name, args); }};
const Command Diff_Command{Diff_Name, Diff_Usage,
                           [](const QStringList& args) { return Run_In_Broker_Program(Diff_Name, args); }};
const Command Check_Command{Check_Name, Check_Usage,
                            [](const QStringList& args) { return Run_In_Broker_Program(Check_Name, args); }};
const Command Update_Command{Update_Name, Update_Usage,
                             [](const QStringList& args) { return Run_In_Broker_Program(Update_Name, args); }};
const Command Fleet_Update_Command{Fleet_Update_Name, Fleet_Update_Usage, [](const QStringList& args) {
                                       return Run_In_Broker_Program(Fleet_Update_Name, args);
                                   }};
const Command Certificates_Command{Certificates_Name, Certificates_Usage, [](const QStringList& args) {
                                       return Run_In_Broker_Program(Certificates_Name, args);
                                   }};
const Command Variants_Command{Variants_Name, Variants_Usage,
                               [](const QStringList& args) { return Run_In_Broker_Program(Variants_Name, args); }};

} // namespace kt::cli
