// SPDX-License-Identifier: MIT
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

#include "broker/broker_settings.h"
#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "broker/live_monitor.h"
#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "compiler/configuration.h"
#include "params/par_gen_document.h"
#include "platform/programs.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Reads the value of name either from the next argument ("--count 5", moving i past it) or from
// after "name=" ("--count=5"); fails when no next argument exists, when the text is not a number,
// or when the value is not above zero, so 0 and negative values are refused.
bool Read_Number(const QStringList& args, qsizetype& i, const QString& name, double& value)
{
    QString text;
    if (args[i] == name) {
        if (i + 1 >= args.size())
            return false;
        text = args[++i];
    } else {
        // Skips the option and its equals sign: for "--timeout=2.5" with name "--timeout" (9
        // characters), the value starts at index 10 and gives "2.5".
        text = args[i].mid(name.size() + 1);
    }
    bool ok = false;
    value = text.toDouble(&ok);
    return ok && value > 0;
}

// Characters of a payload on its line, unless --full asks for all of it.
constexpr int Line_Payload_Chars = 4096;

// Status lines are written straight to standard error, apart from the message lines that Write_Out
// prints.
void Write_Status(const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

int Run_Monitor(const QStringList& args)
{
    QString conf_dir;
    // count and seconds stay 0 when they are not given, and 0 later means no message limit and no
    // time limit.
    double count = 0;
    double seconds = 0;
    double timeout_s = Live_Monitor::Default_Time_Limit_Ms / 1000.0;
    bool full = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--full") {
            full = true;
        } else if (a == u"--count" || a.startsWith(u"--count=")) {
            // The cast check refuses fractions: "--count=2.5" gives 2.5, which differs from its
            // qint64 value 2, so it is a usage error; 3 passes.
            if (!Read_Number(args, i, QStringLiteral("--count"), count) || count != static_cast<qint64>(count))
                return Usage_Error(cli_text::Count_Needs_Number);
        } else if (a == u"--timeout" || a.startsWith(u"--timeout=")) {
            // Read_Number has already refused 0 and below, so an accepted timeout is above 0 and
            // at most 3600 seconds.
            if (!Read_Number(args, i, QStringLiteral("--timeout"), timeout_s) || timeout_s > 3600)
                return Usage_Error(cli_text::Timeout_Needs_Seconds_Range);
        } else if (a == u"--seconds" || a.startsWith(u"--seconds=")) {
            if (!Read_Number(args, i, QStringLiteral("--seconds"), seconds) || seconds > 86400.0 * 365)
                return Usage_Error(cli_text::Seconds_Needs_Number);
        } else if (const int code = Take_Folder_Argument(a, conf_dir); code >= 0) {
            return code;
        }
    }
    if (const int code = Check_Folder_Argument(conf_dir, "monitor"); code >= 0)
        return code;
    std::unique_ptr<Loaded_Configuration> loaded;
    Par_Gen_Values values;
    // A return of -1 means loaded and values were filled; any other value is an exit code whose
    // reason is already written.
    if (const int code = Read_Broker_Configuration(conf_dir, loaded, values); code >= 0)
        return code;
    const Loaded_Configuration& configuration = *loaded;
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    if (const QString error = Monitor_Topics(configuration, publish, subscribe); !error.isEmpty()) {
        Write_Error_Line(error);
        return Exit_Refused;
    }
    const String_Table strings;
    Live_Monitor monitor(strings);
    // Rounds to the nearest millisecond: 1.2345 seconds gives 1234.5 + 0.5 = 1235.
    monitor.Set_Time_Limit(static_cast<int>(timeout_s * 1000.0 + 0.5));
    monitor.Set_Rows(publish, subscribe);
    // With no rows to watch, the command is refused before anything is started.
    if (monitor.Rows().isEmpty()) {
        Write_Error_Line(strings[text::No_Topics]);
        return Exit_Refused;
    }

    QEventLoop loop;
    qint64 received = 0;
    bool connected_once = false;
    // connected_once records whether the monitor ever reached Connected, and it alone decides the
    // exit code, so a watch that never connected ends refused even if it stops cleanly.
    QObject::connect(&monitor, &Live_Monitor::Status_Changed, &loop, [&] {
        Write_Status(monitor.Status_Text());
        if (monitor.Status() == Monitor_Status::Connected)
            connected_once = true;
        else if (monitor.Status() == Monitor_Status::Stopped)
            loop.quit(); // nothing more will come
    });
    // One line per message, however many rows watch its topic; a topic cannot break the line.
    QObject::connect(&monitor, &Live_Monitor::Message_Arrived, &loop,
                     [&](const QString& topic, const QByteArray& payload, const Monitor_Message& m) {
                         const QString line =
                             QStringLiteral("%1 %2%3 %4\n")
                                 .arg(m.Arrived.toString(Qt::ISODateWithMs), Escape_Control_Characters(topic),
                                      m.Retained ? QStringLiteral(" [retained]") : QString(),
                                      Payload_Display(strings, payload, full ? -1 : Line_Payload_Chars));
                         Write_Out(line.toUtf8());
                         // With a count, the loop ends once that many messages have been written;
                         // a count of 0 sets no limit. The cast is exact because count was checked
                         // to be whole.
                         if (count > 0 && ++received >= static_cast<qint64>(count))
                             loop.quit();
                     });
    // singleShot takes an int of milliseconds, so the delay is capped at the largest int before
    // the conversion.
    if (seconds > 0)
        QTimer::singleShot(static_cast<int>(qMin(seconds * 1000.0, 2147483647.0)), &loop, &QEventLoop::quit);
    // A Ctrl-C (or SIGTERM) ends the watch as its other ends do: the monitor stops and says so in
    // its last line ("Disconnected after ..."). A second one ends the program at once.
    Catch_First_Interrupt();
    // The interrupt is polled every 100 ms on the loop itself, so quitting happens between events
    // and the monitor is then stopped below like any other ending.
    QTimer interrupt_poll;
    QObject::connect(&interrupt_poll, &QTimer::timeout, &loop, [&loop] {
        if (Interrupt_Requested())
            loop.quit();
    });
    interrupt_poll.start(100);
    monitor.Start(Broker_Settings_From(values));
    // If Start has already left the monitor Stopped, no later Stopped signal would come to quit
    // the loop, so the loop is not entered.
    if (monitor.Status() != Monitor_Status::Stopped)
        loop.exec();
    // Reached after every way out of the loop: count reached, time up, interrupt, or the monitor
    // stopping on its own.
    monitor.Stop();
    return connected_once ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Monitor_Command{Monitor_Name, Monitor_Usage, Run_Monitor};

} // namespace kt::cli
