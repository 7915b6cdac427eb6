// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>

#include "certificates/cert_doctor.h"
#include "check/certificate_expiry.h"
#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "cli/device_update.h"
#include "common/escaped_text.h"
#include "fleet/fleet_message_watch.h"
#include "fleet/fleet_plan.h"
#include "fleet/fleet_run.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "platform/clock.h"
#include "platform/echo_client.h"
#include "update/job_lock.h"
#include "update/preflight.h"
#include "update/update_outcome.h"
#include "platform/program_launcher.h"
#include "platform/programs.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// The line is escaped so device-supplied text cannot inject control characters. It is flushed at
// once, so each progress line shows up while the run is still working, even when standard output
// is buffered.
void Print_Line(const QString& text)
{
    Write_Out((Escape_Control_Characters(text) + u'\n').toUtf8());
    std::fflush(stdout);
}

// The earliest end of a configuration's certificates: "2027-01-05 (22 days left, soon)", flagged
// within the warning period; "-" without a certificate in use.
QString Expiry_Cell(const QString& conf_dir, const QDateTime& now, const String_Table& strings)
{
    // Earliest() is taken before the error is checked. A read error still wins and gives the
    // unreadable cell, even when some certificate date was found.
    const Folder_Certificates read = Read_Folder_Certificates(conf_dir, strings, now);
    const std::optional<QDateTime> earliest = read.Earliest();
    if (!read.error.isEmpty())
        return cli_text::Cell_Unreadable;
    if (!earliest)
        return QStringLiteral("-");
    // The expiry is flagged when it falls inside the warning period. With a warning period of 30
    // days, an expiry 22 days away is marked soon.
    const bool soon = *earliest < now.addDays(Expiry_Warning_Days);
    return cli_text::Expiry_Cell.arg(earliest->toString(QStringLiteral("yyyy-MM-dd")),
                                     Days_Left_Text(now, *earliest, strings), soon ? cli_text::Expiry_Soon : QString());
}

// Builds a dry-run table with a header row and one row per planned line. Each column except the
// last is padded to its widest cell plus two spaces.
QString Plan_Table(const Fleet_Plan& plan, const QList<Fleet_Line>& lines)
{
    const String_Table strings;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QStringList> rows{{cli_text::Column_Name, cli_text::Column_Address, cli_text::Column_Last_Update,
                             cli_text::Column_Changed_Since, cli_text::Column_Answers_Now,
                             cli_text::Column_Earliest_Expiry, cli_text::Column_Plan}};
    for (const Fleet_Line& line : lines) {
        // Each planned line is matched to its device in the plan by name.
        const auto d = std::find_if(plan.devices.cbegin(), plan.devices.cend(),
                                    [&](const Fleet_Device& x) { return x.name == line.name; });
        const QString address = d->address.isEmpty()
                                    ? cli_text::Cell_Missing
                                    : QStringLiteral("%1 (%2)").arg(d->address, Address_Source_Name(d->address_source));
        // The answer has three states: "-" when not probed, and otherwise yes or no.
        const QString answers = !d->answers   ? QStringLiteral("-")
                                : *d->answers ? cli_text::Cell_Yes
                                              : cli_text::Cell_No;
        // A device still to do shows the planned update, marked when it is a canary. Any other
        // status shows its own name.
        QString what = line.status == Fleet_Status::To_Do
                           ? (line.canary ? cli_text::Plan_Update_Canary : cli_text::Plan_Update)
                           : Fleet_Status_Name(line.status);
        rows.append({Escape_Control_Characters(d->name), address,
                     d->last ? Last_Update_Line(*d->last) : cli_text::Cell_Never, Change_Text(*d), answers,
                     Expiry_Cell(d->conf_dir, now, strings), what});
    }
    // Widths cover the header too. A column headed "Name" whose longest device name is "boiler-7"
    // is 8 wide, so its cells take 10 characters.
    QList<qsizetype> widths(rows.front().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    QString text;
    for (const QStringList& row : rows) {
        QString out;
        for (qsizetype c = 0; c < row.size(); ++c)
            out += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        text += out + u'\n';
    }
    return text;
}

// Accepts both "--canary=3" and "--canary 3". In the second form the index moves past the value. A
// value is valid only between low and 100000.
bool Read_Count(const QStringList& args, qsizetype& i, int low, int& value)
{
    const QString& a = args[i];
    const qsizetype eq = a.indexOf(u'=');
    // An option given last with no value yields an empty text, which toInt rejects.
    const QString text = eq >= 0 ? a.mid(eq + 1) : (i + 1 < args.size() ? args[++i] : QString());
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= 100000;
}

// Matches the exact option or the option followed by "=". For example, "--only-changed" does not
// match "--only", because the character after the name is "-", not "=".
bool Is_Option(const QString& a, const char* name)
{
    const QLatin1StringView n(name);
    return a == n || (a.startsWith(n) && a.size() > n.size() && a[n.size()] == u'=');
}

// What the command line asks of a fleet update.
struct Fleet_Update_Args final {
    QString folder;
    QString sheet;
    // Collects every --only name given, since the option may be repeated.
    QStringList only;
    Fleet_Options options;
    Device_Update_Setup setup;
    bool dry_run = false;
    // This default of eight is changed by --parallel, which is bounded to 1..64.
    int parallel = 8;
};

// Reads the arguments; returns an exit code when they end the command, -1 to go on.
int Read_Fleet_Update_Args(const QStringList& args, Fleet_Update_Args& out)
{
    // A fleet sends the configuration only unless asked for the firmware (--option 0 or 1).
    out.setup.option = Update_Option::Configuration;
    // Options are checked in order, and the folder argument is tried last. Any argument the
    // earlier branches do not take goes to Take_Folder_Argument.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--only-changed") {
            out.options.only_changed = true;
        } else if (a == u"--retry-interrupted") {
            out.options.retry_interrupted = true;
        } else if (a == u"--dry-run") {
            out.dry_run = true;
        } else if (Is_Option(a, "--sheet")) {
            const qsizetype eq = a.indexOf(u'=');
            out.sheet = eq >= 0 ? a.mid(eq + 1) : (i + 1 < args.size() ? args[++i] : QString());
            if (out.sheet.isEmpty())
                return Usage_Error(cli_text::Sheet_Needs_File);
        } else if (Is_Option(a, "--only")) {
            const qsizetype eq = a.indexOf(u'=');
            const QString name = eq >= 0 ? a.mid(eq + 1) : (i + 1 < args.size() ? args[++i] : QString());
            if (name.isEmpty())
                return Usage_Error(cli_text::Only_Needs_Name);
            out.only.append(name);
        } else if (Is_Option(a, "--canary")) {
            if (!Read_Count(args, i, 0, out.options.canary))
                return Usage_Error(cli_text::Canary_Needs_Number);
        } else if (Is_Option(a, "--max-failures")) {
            if (!Read_Count(args, i, 1, out.options.max_failures))
                return Usage_Error(cli_text::Max_Failures_Needs_Number);
        } else if (Is_Option(a, "--parallel")) {
            if (!Read_Count(args, i, 1, out.parallel) || out.parallel > 64)
                return Usage_Error(cli_text::Parallel_Needs_Number);
        } else if (const int code = Take_Update_Option(args, i, out.setup); code >= 0) {
            if (code > 0)
                return code;
        } else if (const int code = Take_Folder_Argument(a, out.folder); code >= 0) {
            return code;
        }
    }
    if (out.folder.isEmpty())
        return Usage_Error(cli_text::Fleet_Update_Needs_Folder);
    if (const QString refused = Linked_Folder_Refusal(out.folder); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }
    if (!QFileInfo(out.folder).isDir())
        return Usage_Error(cli_text::Not_A_Folder.arg(QDir::toNativeSeparators(out.folder)));
    // The folder is made absolute once here, so the plan, the progress files and the report all
    // name the same place.
    out.folder = QFileInfo(out.folder).absoluteFilePath();
    return -1;
}

// The fleet's plan, with the sheet and the names asked for checked against it; returns an exit
// code when the fleet cannot be updated, -1 to go on.
int Read_Plan(const Fleet_Update_Args& args, Fleet_Plan& plan)
{
    // An entry left pending by an update no longer running is interrupted: the job lock tells.
    plan = List_Fleet(args.folder, args.sheet, Job_Lock_Check(Configurator_Folders().Job_Dir));
    // Plan problems are always printed. They only stop the command when a sheet was given.
    for (const QString& problem : plan.problems)
        Write_Error_Line(problem);
    if (!args.sheet.isEmpty() && !plan.problems.isEmpty())
        return Exit_Refused; // a sheet that cannot be read would send to the wrong addresses
    // Every --only name must be one of the fleet's configurations. A name that matches none is a
    // usage error, not a silent skip.
    for (const QString& name : args.only) {
        if (std::none_of(plan.devices.cbegin(), plan.devices.cend(),
                         [&](const Fleet_Device& d) { return d.name == name; }))
            return Usage_Error(cli_text::Not_A_Configuration_Of.arg(Escape_Control_Characters(name),
                                                                    QDir::toNativeSeparators(args.folder)));
    }
    if (plan.devices.isEmpty()) {
        Write_Error_Line(cli_text::Holds_No_Configuration.arg(QDir::toNativeSeparators(args.folder)));
        return Exit_Refused;
    }
    return -1;
}

// Counts only the lines still to be sent. Their total drives the confirmation prompt and the
// progress numbering.
qsizetype Count_To_Do(const QList<Fleet_Line>& lines)
{
    return std::count_if(lines.cbegin(), lines.cend(),
                         [](const Fleet_Line& l) { return l.status == Fleet_Status::To_Do; });
}

// As for one device: without --yes a person is asked, and without a terminal nothing is sent.
bool Confirmed(const Fleet_Update_Args& args, qsizetype to_do)
{
    // When nothing is left to send, no question is asked, because nothing would be sent anyway.
    if (args.setup.yes || to_do == 0)
        return true;
    if (!Stdin_Is_Terminal()) {
        Write_Error_Line(cli_text::Not_A_Terminal);
        return false;
    }
    if (!Ask_On_Terminal(cli_text::Ask_Update_Devices.arg(to_do).arg(QDir::toNativeSeparators(args.folder)))) {
        Write_Error_Line(cli_text::Nothing_Sent);
        return false;
    }
    return true;
}

// One device of the run updated through the session, as update does for one.
Device_Update Update_Device(Update_Session& session, const Fleet_Update_Args& args, const Fleet_Device& device,
                            Broker_Message_Watch& watch, const String_Table& strings)
{
    QElapsedTimer timer;
    timer.start();
    const Device_Update_Setup& setup = args.setup;
    Update_Request request =
        Device_Request(setup, device.conf_dir, device.address, setup.watch_broker ? &watch : nullptr);
    // Interrupted entries are left as they are unless --retry-interrupted was given.
    request.leave_interrupted = !args.options.retry_interrupted;
    // With --wait, each device waits for an update that holds the job file; without it the session
    // finds the lock taken and the run stops naming the holder.
    std::unique_ptr<Job_Lock> waited;
    if (setup.wait_ms) {
        waited = Take_Job_Lock(setup, Holder_For(request), strings);
        request.lock = waited.get();
    }
    const Update_Result r = session.Run(request);
    // The waited lock is released as soon as the session returns, so the next device's update can
    // take it.
    waited.reset();
    Device_Update out;
    out.passed = r.Passed();
    // A device counts as sent only when the run did not stop and the update program actually
    // started.
    out.sent = r.stop == Update_Result::Stop::None && r.run.wait != Program_Wait::Not_Started;
    // Another update holds the job file: nothing was sent, the run stops naming the holder.
    out.busy = r.stop == Update_Result::Stop::Busy;
    out.left_interrupted = r.stop == Update_Result::Stop::Left_Interrupted;
    // An interrupt asked for at any time marks the device interrupted, even if its own update did
    // not stop for it.
    out.interrupted = Interrupt_Requested() || r.stop == Update_Result::Stop::Interrupted;
    out.duration_ms = timer.elapsed();
    out.post_flight = r.post_flight.ran ? r.post_flight.text : QString();
    out.outcome = r.stop == Update_Result::Stop::None
                      ? Update_Session::Outcome_Text(r.run, r.archive_error, setup.folders.Updater_Dir, strings)
                      : r.message;
    // When another update holds the job file, the holder's description replaces the session
    // message.
    if (out.busy && r.holder)
        out.outcome = Job_Holder_Text(*r.holder, strings);
    // Newlines are flattened so the outcome fits on a single progress line and a single table
    // cell.
    out.outcome.replace(u'\n', QStringLiteral("; "));
    return out;
}

// The run's end: its table, how it stopped, and what was not sent and why.
void Print_Run_Summary(const QString& folder, const Fleet_Run_Result& result)
{
    // The report table goes out first. A busy stop then names the holder, and the summary line
    // points to the report file in the fleet folder.
    Write_Out(Fleet_Report_Table(result.lines).toUtf8());
    if (result.stop == Fleet_Run_Result::Stop::Busy)
        Print_Line(QStringLiteral("%1: %2").arg(Fleet_Stop_Text(result.stop), result.busy_holder));
    Print_Line(cli_text::Fleet_Summary.arg(Fleet_Stop_Text(result.stop))
                   .arg(result.failures)
                   .arg(QDir::toNativeSeparators(QDir(folder).filePath(Fleet_Report_File_Name))));
    const auto count = [&](Fleet_Status status) {
        return std::count_if(result.lines.cbegin(), result.lines.cend(),
                             [&](const Fleet_Line& l) { return l.status == status; });
    };
    if (const auto interrupted = count(Fleet_Status::Interrupted); interrupted > 0)
        Print_Line(cli_text::Fleet_Interrupted_Earlier.arg(QString::number(interrupted), Interrupted_Detail()));
    // When nothing was sent, the counts of skipped, failed and interrupted lines explain why.
    if (result.Nothing_Sent())
        Print_Line(cli_text::Fleet_Nothing_Sent.arg(count(Fleet_Status::Skipped_Address))
                       .arg(count(Fleet_Status::Failed))
                       .arg(count(Fleet_Status::Interrupted)));
    if (!result.progress_error.isEmpty())
        Write_Error_Line(result.progress_error);
}

// Parses the arguments, reads the plan and the progress already recorded, and checks the fleet
// files. It then either prints the dry-run table or asks for confirmation and runs the fleet
// through one shared update session. Each step can end the command with its exit code.
int Run_Fleet_Update(const QStringList& arguments)
{
    Fleet_Update_Args args;
    if (const int code = Read_Fleet_Update_Args(arguments, args); code >= 0)
        return code;
    Fleet_Plan plan;
    if (const int code = Read_Plan(args, plan); code >= 0)
        return code;
    QString progress_error;
    // Progress from earlier runs feeds the plan. If it cannot be read, the command stops before
    // planning, instead of resending or skipping the wrong devices.
    const QHash<QString, QByteArray> done = Read_Fleet_Progress_Images(args.folder, progress_error);
    if (!progress_error.isEmpty()) {
        Write_Error_Line(progress_error);
        return Exit_Refused;
    }
    // Problems with the fleet files block a real run, but a dry run continues and still shows its
    // table.
    if (const QStringList problems = Check_Fleet_Files(args.folder); !problems.isEmpty() && !args.dry_run) {
        for (const QString& problem : problems)
            Write_Error_Line(problem);
        return Exit_Refused;
    }
    const QList<Fleet_Line> planned = Plan_Fleet_Run(plan, args.options, args.only, done);
    const qsizetype to_do = Count_To_Do(planned);
    if (args.dry_run) {
        // The reachability probe runs before the table is built, so that the answers column is
        // filled. It runs up to the parallel count at a time.
        Check_Answers(plan.devices, args.parallel);
        Write_Out(Plan_Table(plan, planned).toUtf8());
        Print_Line(cli_text::Fleet_Dry_Run.arg(to_do).arg(planned.size()));
        return Exit_Ok;
    }
    if (!Confirmed(args, to_do))
        return Exit_Refused;

    // Program folders are only decided for a real run, just before the session that uses them is
    // built.
    args.setup.folders = Configurator_Folders();
    const String_Table strings;
    Icmp_Echo_Client echo;
    Steady_Clock clock;
    System_Launcher launcher;
    Broker_Message_Watch watch(strings);
    Update_Session::Callbacks session_calls;
    // While the session waits, pending Qt events are processed, so timers and the broker watch
    // keep working.
    session_calls.idle = [] { QCoreApplication::processEvents(); };
    Add_Interrupt_Handling(session_calls);
    Update_Session session(strings, echo, clock, launcher, session_calls);

    Fleet_Run_Calls calls;
    calls.update = [&](const Fleet_Device& device) { return Update_Device(session, args, device, watch, strings); };
    // The position counts started devices. The finished line reuses the current count, so both
    // lines for a device show the same position when devices run one after another.
    int position = 0;
    calls.progress = [&](const QList<Fleet_Line>& lines, qsizetype index, bool finished) {
        const Fleet_Line& l = lines[index];
        if (!finished) {
            ++position;
            Print_Line(cli_text::Fleet_Updating.arg(position).arg(to_do).arg(
                l.name, l.address, l.canary ? QStringLiteral(" (canary)") : QString()));
            return;
        }
        Print_Line(
            QStringLiteral("[%1/%2] %3: %4: %5%6")
                .arg(position)
                .arg(to_do)
                .arg(l.name, Fleet_Status_Name(l.status), l.outcome,
                     l.post_flight.isEmpty() ? QString() : cli_text::Fleet_Post_Flight_Separator + l.post_flight));
    };
    calls.stop_requested = [] { return Interrupt_Requested(); };
    // Interrupt handling is installed only now. Parsing, planning and the confirmation prompt stay
    // interruptible in the ordinary way.
    Catch_Update_Interrupts();
    const Fleet_Run_Result result = Run_Fleet(args.folder, plan, args.options, args.only, calls);
    Print_Run_Summary(args.folder, result);
    return result.Ok() ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Fleet_Update_Command{Fleet_Update_Name, Fleet_Update_Usage, Run_Fleet_Update};

} // namespace kt::cli
