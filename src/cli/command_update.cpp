// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "cli/device_update.h"
#include "common/escaped_text.h"
#include "fleet/fleet_message_watch.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "platform/clock.h"
#include "platform/echo_client.h"
#include "platform/program_launcher.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Takes seconds from "name=value", or from the next argument (moving i past it); accepts values
// above 0 up to 3600 and stores them as rounded milliseconds, so "--wait=1.5" gives 1500.
bool Read_Seconds(const QStringList& args, qsizetype& i, qint64& ms)
{
    const QString& a = args[i];
    const qsizetype eq = a.indexOf(u'=');
    const QString text = eq >= 0 ? a.mid(eq + 1) : (i + 1 < args.size() ? args[++i] : QString());
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 3600)
        return false;
    ms = qint64(seconds * 1000.0 + 0.5);
    return true;
}

// Matches the bare option or the option followed directly by '=': for "--option", "--option=1"
// matches but "--optional" does not.
bool Is_Option(const QString& a, const char* name)
{
    const QLatin1StringView n(name);
    return a == n || (a.startsWith(n) && a.size() > n.size() && a[n.size()] == u'=');
}

// Control characters in the text are escaped before printing, and stdout is flushed at once so
// these lines keep their order relative to the status lines on standard error.
void Print_Line(const QString& text)
{
    Write_Out((Escape_Control_Characters(text) + u'\n').toUtf8());
    std::fflush(stdout);
}

// What is going on while a step waits, on standard error; the steps' lines go to standard output.
void Print_Status(const QString& text)
{
    const QByteArray bytes = (Escape_Control_Characters(text) + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString Echo_Line(const Update_Result& r)
{
    // Shows how many of the echo attempts got a reply.
    return cli_text::Echo_Answered.arg(r.ping.replies).arg(r.ping.attempts);
}

int Run_Update(const QStringList& args)
{
    QString conf_dir;
    QString address;
    Device_Update_Setup setup;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // The address is accepted as "--address=x" or "--address x"; an empty value, or the option
        // given last with nothing after it, is a usage error.
        if (Is_Option(a, "--address")) {
            const qsizetype eq = a.indexOf(u'=');
            address = eq >= 0 ? a.mid(eq + 1) : (i + 1 < args.size() ? args[++i] : QString());
            if (address.isEmpty())
                return Usage_Error(cli_text::Address_Needs_Value);
        } else if (const int code = Take_Update_Option(args, i, setup); code >= 0) {
            if (code > 0)
                return code;
        } else if (const int folder = Take_Folder_Argument(a, conf_dir); folder >= 0) {
            return folder;
        }
    }
    if (const int code = Check_Folder_Argument(conf_dir, "update"); code >= 0)
        return code;
    // The address is checked after the folder, so a folder problem is reported first.
    if (address.isEmpty())
        return Usage_Error(cli_text::Update_Needs_Address);

    setup.folders = Configurator_Folders();
    const String_Table strings;
    Icmp_Echo_Client echo;
    Steady_Clock clock;
    System_Launcher launcher;
    Broker_Message_Watch watch(strings);
    // The broker watch goes into the request only with --watch-broker; otherwise the post-flight
    // gets a null watch.
    Update_Request request =
        Device_Request(setup, QFileInfo(conf_dir).absoluteFilePath(), address, setup.watch_broker ? &watch : nullptr);

    // Interrupts are caught before the session is built, so the waiting and post-flight callbacks
    // count every Ctrl-C.
    Catch_Update_Interrupts();
    Update_Session::Callbacks calls;
    // While the session waits, queued Qt events keep being handled even though there is no event
    // loop here.
    calls.idle = [] { QCoreApplication::processEvents(); };
    // Each stage change prints one status line on standard error; Idle prints nothing.
    calls.stage = [&](Update_Stage stage) {
        switch (stage) {
        case Update_Stage::Checking:
            Print_Status(cli_text::Echo_Checking.arg(address));
            break;
        case Update_Stage::Waiting:
            // The updater's limit is shown in whole seconds, truncated.
            Print_Status(cli_text::Updater_Started.arg(Updater_Time_Limit_Ms / 1000));
            break;
        case Update_Stage::Post_Flight:
            // The first-message limit is added to the post-flight line only when the broker is
            // watched.
            Print_Status(cli_text::Post_Flight_Watching.arg(setup.echo_limit_ms / 1000)
                             .arg(setup.watch_broker
                                      ? cli_text::Post_Flight_First_Message.arg(setup.message_limit_ms / 1000)
                                      : QString()));
            break;
        case Update_Stage::Idle:
            break;
        }
    };
    // Must come after the other callbacks are set: it captures the current post_flight and waiting
    // callbacks and calls them after printing its own lines.
    Add_Interrupt_Handling(calls);
    Update_Session session(strings, echo, clock, launcher, calls);

    // One update at a time: the job file stays ours from the compile until the updater has ended.
    const std::unique_ptr<Job_Lock> lock = Take_Job_Lock(setup, Holder_For(request), strings);
    // Take_Job_Lock has already written the reason when it returns null.
    if (!lock)
        return Exit_Refused;
    // The request holds a raw pointer to the lock; the lock lives until this function returns,
    // which is after session.Run.
    request.lock = lock.get();

    // The pre-flight judges freshly compiled images and is shown before the question, so the user
    // knows what is sent.
    if (const QString error = session.Compile(request); !error.isEmpty()) {
        Write_Error_Line(strings[text::Update_Compile_Refused].arg(error));
        return Exit_Refused;
    }
    // The pre-flight checks the images just compiled; every line is printed, and a blocking result
    // stops before any question is asked or anything is sent.
    const Preflight_Report preflight = session.Preflight(request);
    for (const Preflight_Line& line : preflight.lines)
        Print_Line(Preflight_Line_Text(line));
    if (preflight.Blocks()) {
        Write_Error_Line(preflight.First_Error());
        return Exit_Refused;
    }
    // Without --yes, the user must confirm on a terminal; when standard input is not a terminal,
    // the command is refused rather than reading an answer from it.
    if (!setup.yes) {
        if (!Stdin_Is_Terminal()) {
            Write_Error_Line(cli_text::Not_A_Terminal);
            return Exit_Refused;
        }
        // An interrupt that arrives during the question counts as no, even if the answer was yes.
        if (!Ask_On_Terminal(cli_text::Ask_Send.arg(Option_Name(request.option), Escape_Control_Characters(address))) ||
            Interrupt_Requested()) {
            Write_Error_Line(cli_text::Nothing_Sent);
            return Exit_Refused;
        }
    }

    const Update_Result r = session.Run(request);
    // Stops that only report a message end here; stops from the echo check print the echo line
    // first. None, Job_File and Not_Recorded fall through to the reports below.
    switch (r.stop) {
    case Update_Result::Stop::None:
    case Update_Result::Stop::Job_File:
    case Update_Result::Stop::Not_Recorded:
        break;
    case Update_Result::Stop::Preflight:
    case Update_Result::Stop::Busy:
    case Update_Result::Stop::Lock_Error:
    case Update_Result::Stop::Compile:
    case Update_Result::Stop::Interrupted:
    case Update_Result::Stop::Left_Interrupted:
        Write_Error_Line(r.message);
        return Exit_Refused;
    case Update_Result::Stop::Not_Found:
    case Update_Result::Stop::Address_Error:
    case Update_Result::Stop::Echo_Error:
        Print_Line(Echo_Line(r));
        Write_Error_Line(r.message);
        return Exit_Refused;
    }
    // For Not_Recorded, the echo line is printed, then the archive message on standard error.
    if (r.stop == Update_Result::Stop::Not_Recorded) {
        Print_Line(Echo_Line(r));
        Write_Error_Line(cli_text::Archive_Not_Made + r.message);
        return Exit_Refused;
    }
    Print_Line(Echo_Line(r));
    // A Job_File stop is reported after the echo line, before any job file or outcome line.
    if (r.stop == Update_Result::Stop::Job_File) {
        Write_Error_Line(cli_text::Job_File_Prefix + r.message);
        return Exit_Refused;
    }
    Print_Line(
        cli_text::Job_File_Line.arg(QDir::toNativeSeparators(QDir(request.job_dir).filePath(Update_Job_File_Name))));
    if (r.archived)
        Print_Line(cli_text::Archive_Line.arg(QDir::toNativeSeparators(r.archived->folder)));
    Print_Line(QStringLiteral("updater: ") + Update_Session::Outcome_Text(r.run, {}, request.updater_dir, strings));
    // The post-flight line shows passed or failed when the post-flight ran, and a not-run line
    // otherwise.
    if (r.post_flight.ran)
        Print_Line(cli_text::Post_Flight_Line.arg(r.post_flight.Passed() ? cli_text::Passed : cli_text::Failed,
                                                  r.post_flight.text));
    else
        Print_Line(cli_text::Post_Flight_Not_Run);
    // An archive that was made but also reported an error gets a line of its own.
    if (r.archived && !r.archive_error.isEmpty())
        Print_Line(QStringLiteral("archive: ") + strings[text::Update_Not_Archived].arg(r.archive_error));
    Print_Line(cli_text::Outcome_Line.arg(r.Passed() ? cli_text::Passed : cli_text::Failed));
    // After the outcome line, a requested interrupt adds its line on standard error.
    if (const QString line = Interrupted_Line(); !line.isEmpty())
        Write_Error_Line(line);
    return r.Passed() ? Exit_Ok : Exit_Refused;
}

} // namespace

// When the program runs from a folder named Program_Data_Name whose parent is named libexec, the
// folders are decided from ../../bin if that folder exists; otherwise they are decided from the
// program's own folder. For example, <prefix>/libexec/<name> leads to <prefix>/bin.
Program_Folders Configurator_Folders()
{
    const QString here = QCoreApplication::applicationDirPath();
    // <prefix>/libexec/kt40518 holds this program in an installed tree; the configurator is in
    // <prefix>/bin.
    const QDir dir(here);
    if (dir.dirName() == QLatin1StringView(Program_Data_Name) &&
        QDir(dir.filePath(QStringLiteral(".."))).dirName() == u"libexec") {
        const QString bin = QDir::cleanPath(dir.filePath(QStringLiteral("../../bin")));
        if (QFileInfo(bin).isDir())
            return Decide_Program_Folders(bin);
    }
    return Decide_Program_Folders(here);
}

// Returns -1 for an argument not handled here, 0 when it takes one, and the result of Usage_Error
// for a bad value; --yes and --watch-broker only set their flags.
int Take_Update_Option(const QStringList& args, qsizetype& i, Device_Update_Setup& setup)
{
    const QString& a = args[i];
    if (a == u"--yes") {
        setup.yes = true;
    } else if (a == u"--watch-broker") {
        setup.watch_broker = true;
    } else if (Is_Option(a, "--option")) {
        const qsizetype eq = a.indexOf(u'=');
        const QString text = eq >= 0 ? a.mid(eq + 1) : (i + 1 < args.size() ? args[++i] : QString());
        // Only the exact texts "0", "1" and "2" are accepted, so "01" or "1.0" are refused before
        // toInt runs.
        if (text != u"0" && text != u"1" && text != u"2")
            return Usage_Error(cli_text::Option_Needs_Value);
        setup.option = Update_Option_From_Index(text.toInt());
    } else if (Is_Option(a, "--answer-within")) {
        if (!Read_Seconds(args, i, setup.echo_limit_ms))
            return Usage_Error(cli_text::Answer_Within_Needs_Seconds);
    } else if (Is_Option(a, "--message-within")) {
        if (!Read_Seconds(args, i, setup.message_limit_ms))
            return Usage_Error(cli_text::Message_Within_Needs_Seconds);
    } else if (Is_Option(a, "--wait")) {
        qint64 ms = 0;
        if (!Read_Seconds(args, i, ms))
            return Usage_Error(cli_text::Wait_Needs_Seconds);
        // wait_ms is optional; giving it a value marks that --wait was used, and Take_Job_Lock
        // retries only in that case.
        setup.wait_ms = ms;
    } else {
        return -1;
    }
    return 0;
}

Update_Request Device_Request(const Device_Update_Setup& setup, const QString& conf_dir, const QString& host,
                              Message_Watch* watch)
{
    // Copies the setup's option, folders and post-flight limits into a new request; read_back is
    // always set, and watch may be null.
    Update_Request request;
    request.host = host;
    request.option = setup.option;
    request.read_back = true;
    request.master_dir = setup.folders.Master_Dir;
    request.conf_dir = conf_dir;
    request.job_dir = setup.folders.Job_Dir;
    request.updater_dir = setup.folders.Updater_Dir;
    request.post_flight.echo_limit_ms = setup.echo_limit_ms;
    request.post_flight.message_limit_ms = setup.message_limit_ms;
    request.post_flight.watch = watch;
    return request;
}

QString Preflight_Line_Text(const Preflight_Line& line)
{
    // Any mark other than Ok or Warning prints as "error".
    const char* mark = line.mark == Preflight_Line::Mark::Ok        ? "ok"
                       : line.mark == Preflight_Line::Mark::Warning ? "warning"
                                                                    : "error";
    return cli_text::Pre_Flight_Line.arg(QLatin1StringView(mark), line.text);
}

// Writes the question to standard error and reads one line. Only "y" or "yes" count as yes, in any
// case and with surrounding space trimmed. End of input or a read error gives no, and so does
// anything else. A longer line is read only up to 63 bytes of the buffer.
bool Ask_On_Terminal(const QString& question)
{
    const QByteArray text = (question + QStringLiteral(" [y/N] ")).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
    std::fflush(stderr);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin))
        return false;
    const QString a = QString::fromLocal8Bit(answer).trimmed().toLower();
    return a == u"y" || a == u"yes";
}

// While another holder has the lock and --wait allows it, retries every 200 ms. Writes a line and
// returns null when: the lock fails with no holder named, no wait was given, the wait has run out,
// or an interrupt arrives.
std::unique_ptr<Job_Lock> Take_Job_Lock(const Device_Update_Setup& setup, const Job_Holder& me,
                                        const String_Table& strings)
{
    Steady_Clock clock;
    const qint64 start = clock.Now_Ms();
    bool told = false;
    for (;;) {
        std::optional<Job_Holder> holder;
        QString error;
        if (std::unique_ptr<Job_Lock> lock = Job_Lock::Try_Take(setup.folders.Job_Dir, me, &holder, &error))
            return lock;
        if (!holder) {
            Write_Error_Line(strings[text::Update_Lock_Failed].arg(error));
            return nullptr;
        }
        const QString who = Job_Holder_Text(*holder, strings);
        // With no --wait, the first busy answer ends the attempt; with --wait=5, tries go on until
        // 5000 ms have passed since start.
        if (!setup.wait_ms || clock.Now_Ms() - start >= *setup.wait_ms) {
            Write_Error_Line(strings[text::Update_Busy].arg(who) +
                             (setup.wait_ms ? cli_text::Waited_Nothing_Sent.arg(*setup.wait_ms / 1000)
                                            : cli_text::Nothing_Sent_Wait_Hint));
            return nullptr;
        }
        if (!told) {
            // The waiting line is printed once, with the wait rounded up to whole seconds: 1500 ms
            // shows as 2.
            Print_Status(cli_text::Job_File_Waiting.arg((*setup.wait_ms + 999) / 1000).arg(who));
            told = true;
        }
        if (Interrupt_Requested()) {
            Write_Error_Line(cli_text::Interrupted_While_Waiting);
            return nullptr;
        }
        // An interrupt is checked before each sleep, so waiting ends within about 200 ms of a
        // Ctrl-C.
        clock.Sleep_Ms(200);
    }
}

namespace {

// How many interrupts were already answered with the waiting line.
int Interrupts_Told = 0;

} // namespace

void Catch_Update_Interrupts()
{
    // Every interrupt is counted, not only the first, so the callbacks below can answer each
    // Ctrl-C.
    Catch_Every_Interrupt();
}

void Add_Interrupt_Handling(Update_Session::Callbacks& calls)
{
    // interrupted reports whether any interrupt has been requested.
    calls.interrupted = [] { return Interrupt_Requested(); };
    calls.post_flight = [inner = calls.post_flight](const Post_Flight_Progress& progress) {
        // Prints one line for each interrupt not yet answered, since Interrupt_Count may have
        // risen by more than one between calls; the time left is rounded up and never goes below
        // zero, so a limit of 30000 with 29500 waited shows 1.
        for (const int count = Interrupt_Count(); Interrupts_Told < count;) {
            ++Interrupts_Told;
            Print_Status(cli_text::Interrupted_Watching.arg(
                (std::max<qint64>(0, progress.limit_ms - progress.waited_ms) + 999) / 1000));
        }
        if (inner)
            inner(progress);
    };
    calls.waiting = [inner = calls.waiting](qint64 waited_ms) {
        // Every Ctrl-C gets its line, even two that arrived between two looks.
        for (const int count = Interrupt_Count(); Interrupts_Told < count;) {
            ++Interrupts_Told;
            // The time left is measured against the updater's limit: with 5200 ms waited of a
            // 10000 ms limit, 4800 ms are left and shown as 5.
            const qint64 rest = std::max<qint64>(0, Updater_Time_Limit_Ms - waited_ms);
            Print_Status(cli_text::Interrupted_Waiting_For_Updater.arg((rest + 999) / 1000));
        }
        if (inner)
            inner(waited_ms);
    };
}

QString Interrupted_Line()
{
    if (!Interrupt_Requested())
        return {};
    // Empty when no interrupt was requested; otherwise Interrupted_Recorded if at least one
    // interrupt already got its waiting line, and Interrupted if not.
    return Interrupts_Told > 0 ? cli_text::Interrupted_Recorded : cli_text::Interrupted;
}

const Command Update_Command{Update_Name, Update_Usage, Run_Update};

} // namespace kt::cli
