// SPDX-License-Identifier: MIT
// The commands of the broker program as kt40518-cli knows them (test-broker, monitor, diff, check,
// variants, report): each hands its command line over to that program, which replaces this process, so
// its output, exit code and signals are the command's own.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "storage/os_error.h"

namespace kt::cli {

namespace {

// The broker program beside this one (a build tree or a portable folder), or in the package's
// private program folder <prefix>/libexec/kt40518 of an installed <prefix>/bin/kt40518-cli.
QString Broker_Program_Path()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString name = QLatin1StringView(Broker_Program_Name);
    const QString beside = here.filePath(name);
    const QString installed = QDir::cleanPath(here.filePath(QStringLiteral("../libexec/kt40518/") + name));
    for (const QString& path : {beside, installed}) {
        if (::access(QFile::encodeName(path).constData(), X_OK) == 0)
            return path;
    }
    return beside;
}

int Run_In_Broker_Program(const char* command, const QStringList& args)
{
    const QString path = Broker_Program_Path();
    std::vector<QByteArray> words;
    words.reserve(static_cast<std::size_t>(args.size()) + 2);
    words.push_back(QFile::encodeName(path));
    words.emplace_back(command);
    for (const QString& a : args)
        words.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv(argv[0], argv.data());
    const int error = errno;
    Write_Error_Line(
        QStringLiteral("%1 cannot be started: %2").arg(QDir::toNativeSeparators(path), Os_Error_Text(error)));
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
const Command Variants_Command{Variants_Name, Variants_Usage,
                               [](const QStringList& args) { return Run_In_Broker_Program(Variants_Name, args); }};

} // namespace kt::cli
