// SPDX-License-Identifier: MIT
#include "fleet/fleet_run.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include "sheets/csv.h"
#include "common/escaped_text.h"
#include "platform/programs.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "update/update_outcome.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

const QString Passed_Word = QStringLiteral("passed");
// The device being updated when the progress was written: a run killed there left it so.
const QString Sending_Word = QStringLiteral("sending");

QString Progress_Path(const QString& folder)
{
    return QDir(folder).filePath(Fleet_Progress_File_Name);
}

// The devices passed so far, in order, with the digest of the images each passed with.
using Passed_List = QList<std::pair<QString, QByteArray>>;

QString Write_Progress(const QString& folder, const Passed_List& passed, const QString& sending = {})
{
    QList<QStringList> records{{QStringLiteral("name"), QStringLiteral("outcome"), QStringLiteral("images")}};
    for (const auto& [name, digest] : passed)
        records.append({Csv_Protect_Cell(name), Passed_Word, QString::fromLatin1(digest)});
    if (!sending.isEmpty())
        records.append({Csv_Protect_Cell(sending), Sending_Word, QString()});
    return Atomic_Save(Progress_Path(folder), Write_Csv(records));
}

// Reads the progress file: the devices passed, in order.
Passed_List Read_Progress(const QString& folder, QString& error, QStringList* sending = nullptr)
{
    Passed_List passed;
    const QString path = Progress_Path(folder);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return passed;
    const QByteArray bytes = Read_Sheet_File(path, error);
    if (!error.isEmpty()) {
        error = Read_Refusal(QDir::toNativeSeparators(path), error);
        return passed;
    }
    const Csv_Sheet sheet = Read_Csv(bytes);
    if (!sheet.Ok()) {
        error = Current_Text(text::Fleet_Progress_Unreadable)
                    .arg(QDir::toNativeSeparators(path), QString::number(sheet.fault_line));
        return passed;
    }
    for (qsizetype r = 1; r < sheet.records.size(); ++r) {
        const QStringList& fields = sheet.records[r].fields;
        if (fields.value(1) == Passed_Word)
            passed.append({Csv_Unprotect_Cell(fields.value(0)), fields.value(2).toLatin1()});
        else if (fields.value(1) == Sending_Word && sending)
            sending->append(Csv_Unprotect_Cell(fields.value(0)));
    }
    return passed;
}

// A file the run writes into the fleet folder: refused unless absent or a regular file.
QString Output_File_Refusal(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (Is_Link(path))
        return Write_Refusal(shown, Link_Refused_Reason());
    if (!QFileInfo::exists(path))
        return {};
    if (!Regular_File_Time(path))
        return Write_Refusal(shown, Current_Text(text::Fleet_Not_Regular_File));
    return {};
}

QString Duration_Text(qint64 ms)
{
    return ms < 0 ? QString() : QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

QStringList Read_Fleet_Progress(const QString& folder, QString& error)
{
    QStringList names;
    for (const auto& [name, digest] : Read_Progress(folder, error))
        names.append(name);
    return names;
}

QHash<QString, QByteArray> Read_Fleet_Progress_Images(const QString& folder, QString& error)
{
    QHash<QString, QByteArray> done;
    QStringList sending;
    for (const auto& [name, digest] : Read_Progress(folder, error, &sending))
        done.insert(name, digest);
    // A run killed while it updated a device: the device is done when its update passed with the
    // images it has now (its history tells); the plan compares the digests.
    for (const QString& name : sending)
        done.insert(name, Sending_Word.toLatin1());
    return done;
}

QStringList Check_Fleet_Files(const QString& folder)
{
    QStringList problems;
    for (const QString& name : {Fleet_Report_File_Name, Fleet_Progress_File_Name}) {
        if (const QString refused = Output_File_Refusal(QDir(folder).filePath(name)); !refused.isEmpty())
            problems.append(refused);
    }
    if (!Is_Writable_Folder(folder))
        problems.append(Write_Refusal(QDir::toNativeSeparators(QDir(folder).filePath(Fleet_Report_File_Name)),
                                      Current_Text(text::Fleet_Folder_Not_Writable)));
    return problems;
}

bool Fleet_Run_Result::Nothing_Sent() const
{
    if (sent > 0 || stop == Stop::Busy)
        return false;
    return std::any_of(lines.cbegin(), lines.cend(), [](const Fleet_Line& l) {
        return l.status == Fleet_Status::Skipped_Address || l.status == Fleet_Status::Failed ||
               l.status == Fleet_Status::Interrupted;
    });
}

QList<Fleet_Line> Plan_Fleet_Run(const Fleet_Plan& plan, const Fleet_Options& options, const QStringList& chosen,
                                 const QHash<QString, QByteArray>& done_earlier)
{
    const QSet<QString> wanted(chosen.cbegin(), chosen.cend());
    QList<Fleet_Line> lines;
    int canaries = 0;
    for (const Fleet_Device& device : plan.devices) {
        if (!wanted.isEmpty() && !wanted.contains(device.name))
            continue;
        Fleet_Line line;
        line.name = device.name;
        line.address = device.address;
        // Done earlier only with the images it has now: changed since, it is planned again.
        const auto done = done_earlier.constFind(device.name);
        const bool sending = done != done_earlier.constEnd() && *done == Sending_Word.toLatin1();
        if (done != done_earlier.constEnd() && !done->isEmpty() && !device.images_digest.isEmpty() &&
            (*done == device.images_digest || (sending && device.passed_digest == device.images_digest)))
            line.status = Fleet_Status::Done_Earlier;
        else if (device.interrupted && !options.retry_interrupted)
            line.status = Fleet_Status::Interrupted;
        else if (options.only_changed && !device.Needs_Update())
            line.status = Fleet_Status::Skipped_Unchanged;
        else if (device.address.isEmpty())
            line.status = Fleet_Status::Skipped_Address;
        else
            line.canary = canaries++ < options.canary;
        lines.append(line);
    }
    // The canaries go first, the others keep their order.
    std::stable_partition(lines.begin(), lines.end(), [](const Fleet_Line& l) { return l.canary; });
    return lines;
}

Fleet_Run_Result Run_Fleet(const QString& folder, const Fleet_Plan& plan, const Fleet_Options& options,
                           const QStringList& chosen, const Fleet_Run_Calls& calls)
{
    Fleet_Run_Result result;
    const QHash<QString, QByteArray> done = Read_Fleet_Progress_Images(folder, result.progress_error);
    Passed_List passed = Read_Progress(folder, result.progress_error);
    if (!result.progress_error.isEmpty())
        return result; // nothing is sent when it is unclear what was done already
    // The run's own files are checked before the first device: a refusal at the end would come
    // after the devices were updated.
    if (const QStringList problems = Check_Fleet_Files(folder); !problems.isEmpty()) {
        result.progress_error = problems.join(u'\n');
        return result;
    }
    result.lines = Plan_Fleet_Run(plan, options, chosen, done);
    // Those a killed run was sending and that turned out done count as passed from now on.
    for (const Fleet_Line& line : std::as_const(result.lines)) {
        if (line.status == Fleet_Status::Done_Earlier &&
            std::none_of(passed.cbegin(), passed.cend(), [&](const auto& p) { return p.first == line.name; })) {
            const auto device = std::find_if(plan.devices.cbegin(), plan.devices.cend(),
                                             [&](const Fleet_Device& d) { return d.name == line.name; });
            passed.append({line.name, device->images_digest});
        }
    }

    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        Fleet_Line& line = result.lines[i];
        if (line.status != Fleet_Status::To_Do)
            continue;
        if (calls.stop_requested && calls.stop_requested()) {
            result.stop = Fleet_Run_Result::Stop::Interrupted;
            break;
        }
        const auto device = std::find_if(plan.devices.cbegin(), plan.devices.cend(),
                                         [&](const Fleet_Device& d) { return d.name == line.name; });
        if (calls.progress)
            calls.progress(result.lines, i, false);
        // Marked before anything is sent: a run killed during this device tells its resume to look
        // at the device's history rather than send again.
        if (const QString error = Write_Progress(folder, passed, line.name); !error.isEmpty()) {
            result.progress_error = error;
            result.stop = Fleet_Run_Result::Stop::Interrupted;
            break;
        }
        const Device_Update update = calls.update(*device);
        line.outcome = update.outcome;
        line.post_flight = update.post_flight;
        if (update.busy) {
            // Nothing was sent: another update holds the job file. The device stays to do.
            result.stop = Fleet_Run_Result::Stop::Busy;
            result.busy_holder = update.outcome;
            if (const QString error = Write_Progress(folder, passed); !error.isEmpty())
                result.progress_error = error;
            if (calls.progress)
                calls.progress(result.lines, i, true);
            break;
        }
        if (update.left_interrupted) {
            line.status = Fleet_Status::Interrupted;
            line.outcome = Fleet_Status_Name(Fleet_Status::Interrupted);
            if (const QString error = Write_Progress(folder, passed); !error.isEmpty())
                result.progress_error = error;
            if (calls.progress)
                calls.progress(result.lines, i, true);
            if (!result.progress_error.isEmpty()) {
                result.stop = Fleet_Run_Result::Stop::Interrupted;
                break;
            }
            continue;
        }
        if (update.sent)
            ++result.sent;
        line.duration_ms = update.duration_ms;
        if (update.passed) {
            line.status = Fleet_Status::Passed;
            passed.erase(
                std::remove_if(passed.begin(), passed.end(), [&](const auto& p) { return p.first == line.name; }),
                passed.end());
            passed.append({line.name, device->images_digest});
        } else if (update.interrupted) {
            line.status = Fleet_Status::Stopped;
        } else {
            line.status = Fleet_Status::Failed;
            ++result.failures;
        }
        // A device stopped by the interruption stays marked as being sent: its resume looks at its
        // history (the updater may have taken the images although the post-flight was cut short).
        if (const QString error =
                Write_Progress(folder, passed, line.status == Fleet_Status::Stopped ? line.name : QString());
            !error.isEmpty() && result.progress_error.isEmpty())
            result.progress_error = error;
        if (calls.progress)
            calls.progress(result.lines, i, true);
        if (!result.progress_error.isEmpty() || update.interrupted) {
            // Without its progress, a stopped run could not resume safely; after a Ctrl-C the run
            // ends with the device it was updating.
            result.stop = Fleet_Run_Result::Stop::Interrupted;
            break;
        }
        if (!update.passed && line.canary) {
            result.stop = Fleet_Run_Result::Stop::Canary_Failed;
            break;
        }
        if (options.max_failures > 0 && result.failures >= options.max_failures) {
            result.stop = Fleet_Run_Result::Stop::Max_Failures;
            break;
        }
    }
    // A run that updated everything it planned starts afresh next time; one that left interrupted
    // devices alone keeps its progress, so that sending those again is a resume.
    if (result.Ok())
        result.progress_error = Write_Progress(folder, {});
    if (const QString error =
            Atomic_Save(QDir(folder).filePath(Fleet_Report_File_Name), Fleet_Report_Csv(result.lines));
        !error.isEmpty() && result.progress_error.isEmpty())
        result.progress_error = error;
    return result;
}

QString Fleet_Status_Name(Fleet_Status status)
{
    switch (status) {
    case Fleet_Status::Passed:
        return Current_Text(text::Fleet_Status_Passed);
    case Fleet_Status::Failed:
        return Current_Text(text::Fleet_Status_Failed);
    case Fleet_Status::Skipped_Address:
        return Current_Text(text::Fleet_Status_Skipped_Address);
    case Fleet_Status::Skipped_Unchanged:
        return Current_Text(text::Fleet_Status_Skipped_Unchanged);
    case Fleet_Status::Done_Earlier:
        return Current_Text(text::Fleet_Status_Done_Earlier);
    case Fleet_Status::Interrupted:
        return Interrupted_Outcome_Line();
    case Fleet_Status::Stopped:
        return Current_Text(text::Fleet_Status_Stopped);
    case Fleet_Status::To_Do:
        break;
    }
    return Current_Text(text::Fleet_Status_To_Do);
}

QString Fleet_Stop_Text(Fleet_Run_Result::Stop stop)
{
    switch (stop) {
    case Fleet_Run_Result::Stop::Canary_Failed:
        return Current_Text(text::Fleet_Stop_Canary_Failed);
    case Fleet_Run_Result::Stop::Max_Failures:
        return Current_Text(text::Fleet_Stop_Max_Failures);
    case Fleet_Run_Result::Stop::Interrupted:
        return Current_Text(text::Fleet_Stop_Interrupted);
    case Fleet_Run_Result::Stop::Busy:
        return Current_Text(text::Fleet_Stop_Busy_Plain);
    case Fleet_Run_Result::Stop::Completed:
        break;
    }
    return Current_Text(text::Fleet_Stop_Completed);
}

QByteArray Fleet_Report_Csv(const QList<Fleet_Line>& lines)
{
    QList<QStringList> records{{QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("outcome"),
                                QStringLiteral("post_flight"), QStringLiteral("duration_s"), QStringLiteral("canary"),
                                QStringLiteral("detail")}};
    for (const Fleet_Line& l : lines) {
        QStringList row{l.name,
                        l.address,
                        Fleet_Status_Name(l.status),
                        l.post_flight,
                        Duration_Text(l.duration_ms),
                        l.canary ? QStringLiteral("yes") : QStringLiteral("no"),
                        l.outcome};
        for (QString& cell : row)
            cell = Csv_Protect_Cell(cell);
        records.append(row);
    }
    return Write_Csv(records);
}

QString Fleet_Report_Table(const QList<Fleet_Line>& lines)
{
    const QStringList header{QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("Outcome"),
                             QStringLiteral("Duration"), QStringLiteral("Post-flight")};
    QList<QStringList> rows{header};
    for (const Fleet_Line& l : lines) {
        QString outcome = Fleet_Status_Name(l.status);
        if (l.canary)
            outcome += QStringLiteral(" (canary)");
        // The updater's line says why a device failed; the post-flight column says what came back.
        if (l.status == Fleet_Status::Failed && l.post_flight.isEmpty() && !l.outcome.isEmpty())
            outcome += QStringLiteral(": ") + l.outcome;
        // Names, addresses and the updater's line come from files and other programs: escaped, so
        // that none can forge a line or move the terminal's cursor.
        rows.append({Escape_Control_Characters(l.name),
                     l.address.isEmpty() ? QStringLiteral("-") : Escape_Control_Characters(l.address),
                     Escape_Control_Characters(outcome),
                     l.duration_ms < 0 ? QStringLiteral("-") : Duration_Text(l.duration_ms) + QStringLiteral(" s"),
                     l.post_flight.isEmpty() ? QStringLiteral("-") : Escape_Control_Characters(l.post_flight)});
    }
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        text += line + u'\n';
    }
    return text;
}

} // namespace kt
