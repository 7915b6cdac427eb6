// SPDX-License-Identifier: MIT
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include "broker/connection_test.h"
#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "compiler/configuration.h"
#include "storage/bounded_file.h"
#include "params/par_gen_document.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "cli/cli_texts.h"

namespace kt::cli {

// Loads ParGen.xml and the topic document from conf_dir, then takes the broker parameters into
// values. Returns -1 when both steps succeed; otherwise it writes the reason and returns
// Exit_Refused. Callers treat any value of 0 or more as the exit code. configuration is set even
// when the result is refused.
int Read_Broker_Configuration(const QString& conf_dir, std::unique_ptr<Loaded_Configuration>& configuration,
                              Par_Gen_Values& values)
{
    const QDir dir(conf_dir);
    configuration = std::make_unique<Loaded_Configuration>(dir.filePath(QStringLiteral("ParGen.xml")),
                                                           dir.filePath(Topic_Document_Name));
    // A missing ParGen.xml gets its own message, which names the path.
    if (configuration->Par_Gen().status == File_Read_Status::Absent) {
        Write_Error_Line(cli_text::File_Does_Not_Exist.arg(QDir::toNativeSeparators(configuration->Par_Gen().path)));
        return Exit_Refused;
    }
    if (const QString refused = Broker_Parameters(*configuration, values); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }
    return -1;
}

namespace {

int Run_Test_Broker(const QStringList& args)
{
    QString conf_dir;
    double timeout_s = Connection_Test::Default_Time_Limit_Ms / 1000.0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--timeout" || a.startsWith(u"--timeout=")) {
            QString value;
            if (a == u"--timeout") {
                if (i + 1 >= args.size())
                    return Usage_Error(cli_text::Timeout_Needs_Seconds);
                value = args[++i];
            } else {
                // Skips "--timeout=", which is ten characters long.
                value = a.mid(10);
            }
            bool ok = false;
            timeout_s = value.toDouble(&ok);
            // The accepted range is above 0 up to 3600 seconds; "--timeout=0" and "--timeout=abc"
            // are usage errors.
            if (!ok || timeout_s <= 0 || timeout_s > 3600)
                return Usage_Error(cli_text::Timeout_Needs_Seconds_Range);
        } else if (const int code = Take_Folder_Argument(a, conf_dir); code >= 0) {
            return code;
        }
    }
    if (const int code = Check_Folder_Argument(conf_dir, "test-broker"); code >= 0)
        return code;
    std::unique_ptr<Loaded_Configuration> loaded;
    Par_Gen_Values values;
    if (const int code = Read_Broker_Configuration(conf_dir, loaded, values); code >= 0)
        return code;
    const Loaded_Configuration& configuration = *loaded;

    const String_Table strings;
    Connection_Test test(strings);
    // Rounds to the nearest millisecond: 2.5 seconds gives 2500.
    test.Set_Time_Limit(static_cast<int>(timeout_s * 1000.0 + 0.5));
    QEventLoop loop;
    QObject::connect(&test, &Connection_Test::Finished, &loop, &QEventLoop::quit);
    test.Start(values, configuration.Topics().bytes);
    // Is_Running is checked after Start, so a test that finished within Start does not leave exec
    // waiting for a Finished signal that has already passed.
    if (test.Is_Running())
        loop.exec();
    QString out;
    // Every step line, then the summary, goes out in a single write; the exit is Exit_Ok only when
    // the test connected.
    for (int i = 0; i < test.Steps().size(); ++i)
        out += test.Step_Line(i) + u'\n';
    out += test.Summary() + u'\n';
    Write_Out(out.toUtf8());
    return test.Connected() ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Test_Broker_Command{Test_Broker_Name, Test_Broker_Usage, Run_Test_Broker};

} // namespace kt::cli
