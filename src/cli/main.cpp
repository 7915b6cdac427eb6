// SPDX-License-Identifier: MIT
// kt40518-cli: the configurator's work from scripts, one file per command.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "cli/cli_command.h"
#include "common/product_info.h"

namespace kt::cli {

namespace {

// The commands in the order the usage text lists them.
const Command* const Commands[] = {&Compile_Command,       &Check_Command,   &Dump_Command,
                                   &Diff_Command,          &History_Command, &Language_Template_Command,
                                   &Test_Broker_Command,   &Monitor_Command, &Export_Topics_Command,
                                   &Import_Topics_Command, &Variants_Command};

QByteArray Usage_Text()
{
    QByteArray text = "Usage:\n";
    for (const Command* command : Commands)
        text += command->usage;
    text += "  kt40518-cli --help | --version\n";
    return text;
}

} // namespace

int Usage_Error(const QString& why)
{
    Write_Error_Line(why);
    std::fputs(Usage_Text().constData(), stderr);
    return Exit_Usage;
}

} // namespace kt::cli

int main(int argc, char** argv)
{
    using namespace kt::cli;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt40518-cli"));
    QCoreApplication::setApplicationVersion(kt::Software_Version);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Usage_Error(QStringLiteral("a command is needed"));
    const QString command = args.takeFirst();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        Write_Out(Usage_Text());
        return Exit_Ok;
    }
    if (command == u"--version") {
        Write_Out(QStringLiteral("kt40518-cli %1 (%2, %3)\n")
                      .arg(kt::Software_Version, kt::Software_Code, kt::Software_Desc)
                      .toUtf8());
        return Exit_Ok;
    }
    for (const Command* c : Commands) {
        if (command == QLatin1StringView(c->name))
            return c->run(args);
    }
    return Usage_Error(QStringLiteral("unknown command %1").arg(command));
}
