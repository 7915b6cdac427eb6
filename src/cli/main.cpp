// SPDX-License-Identifier: MIT
// kt40518-cli: the configurator's work from scripts, one file per command.
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#include "platform/programs.h"
#include "cli/cli_command.h"
#include "common/product_info.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// The commands in the order the usage text lists them.
const Command* const Commands[] = {&Compile_Command,       &Check_Command,    &Dump_Command,
                                   &Diff_Command,          &History_Command,  &Language_Template_Command,
                                   &Test_Broker_Command,   &Monitor_Command,  &Export_Topics_Command,
                                   &Import_Topics_Command, &Variants_Command, &Update_Command,
                                   &Fleet_Update_Command,  &Report_Command,   &Certificates_Command};

// The command being run, for the pointer of a usage error to its help. The tool runs one command
// per process, chosen once by main.
const Command* Running = nullptr;

QByteArray Usage_Text()
{
    QByteArray text = "Usage:\n";
    for (const Command* command : Commands)
        text += command->usage;
    text += "  kt40518-cli help COMMAND | COMMAND --help\n"
            "      Prints the help of one command.\n"
            "  kt40518-cli --help | --version\n";
    return text;
}

QByteArray Command_Help(const Command& command)
{
    return QByteArray("Usage:\n") + command.usage;
}

const Command* Find_Command(const QString& name)
{
    for (const Command* c : Commands) {
        if (name == QLatin1StringView(c->name))
            return c;
    }
    return nullptr;
}

bool Is_Help_Option(const QString& a)
{
    return a == u"--help" || a == u"-h";
}

} // namespace

int Usage_Error(const QString& why)
{
    Write_Error_Line(why);
    const QByteArray pointer = Running ? QByteArray("Try 'kt40518-cli ") + Running->name + " --help'.\n"
                                       : QByteArray("Try 'kt40518-cli --help'.\n");
    std::fputs(pointer.constData(), stderr);
    return Exit_Usage;
}

} // namespace kt::cli

int main(int argc, char** argv)
{
    using namespace kt::cli;
    kt::Use_Binary_Standard_Streams();
    const std::unique_ptr<QCoreApplication> app = Make_Application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt40518-cli"));
    QCoreApplication::setApplicationVersion(kt::Software_Version);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Usage_Error(kt::cli_text::Command_Needed);
    const QString command = args.takeFirst();
    if (Is_Help_Option(command) || command == u"help") {
        // The whole usage, or the help of the one command named.
        if (args.isEmpty()) {
            Write_Out(Usage_Text());
            return Exit_Ok;
        }
        const Command* wanted = args.size() == 1 ? Find_Command(args.front()) : nullptr;
        if (!wanted)
            return Usage_Error(args.size() == 1 ? kt::cli_text::Unknown_Command.arg(args.front())
                                                : kt::cli_text::Takes_One_Command.arg(command));
        Write_Out(Command_Help(*wanted));
        return Exit_Ok;
    }
    if (command == u"--version") {
        Write_Out(QStringLiteral("kt40518-cli %1 (%2, %3)\n")
                      .arg(kt::Software_Version, kt::Software_Code, kt::Software_Desc)
                      .toUtf8());
        return Exit_Ok;
    }
    const Command* c = Find_Command(command);
    if (!c)
        return Usage_Error(kt::cli_text::Unknown_Command.arg(command));
    // A command's help wins over every other argument, as people expect of --help.
    if (std::any_of(args.cbegin(), args.cend(), Is_Help_Option)) {
        Write_Out(Command_Help(*c));
        return Exit_Ok;
    }
    Running = c;
    return c->run(args);
}
