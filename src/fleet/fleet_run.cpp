// SPDX-License-Identifier: MIT
#include "fleet/fleet_run.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include "sheets/csv.h"
#include "storage/atomic_save.h"

namespace kt {

namespace {

const QString Passed_Word = QStringLiteral("passed");

QString Progress_Path(const QString& folder)
{
    return QDir(folder).filePath(Fleet_Progress_File_Name);
}

QString Write_Progress(const QString& folder, const QStringList& passed)
{
    QList<QStringList> records{{QStringLiteral("name"), QStringLiteral("outcome")}};
    for (const QString& name : passed)
        records.append({Csv_Protect_Cell(name), Passed_Word});
    return Atomic_Save(Progress_Path(folder), Write_Csv(records));
}

QString Duration_Text(qint64 ms)
{
    return ms < 0 ? QString() : QString::number(double(ms) / 1000.0, 'f', 1);
}

} // namespace

QStringList Read_Fleet_Progress(const QString& folder, QString& error)
{
    QStringList passed;
    const QString path = Progress_Path(folder);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return passed;
    const QByteArray bytes = Read_Sheet_File(path, error);
    if (!error.isEmpty())
        return passed;
    const Csv_Sheet sheet = Read_Csv(bytes);
    if (!sheet.Ok()) {
        error = QStringLiteral("%1: not a readable progress file (line %2)")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(sheet.fault_line);
        return passed;
    }
    for (qsizetype r = 1; r < sheet.records.size(); ++r) {
        const QStringList& fields = sheet.records[r].fields;
        if (fields.value(1) == Passed_Word)
            passed.append(Csv_Unprotect_Cell(fields.value(0)));
    }
    return passed;
}

QList<Fleet_Line> Plan_Fleet_Run(const Fleet_Plan& plan, const Fleet_Options& options, const QStringList& chosen,
                                 const QStringList& done_earlier)
{
    const QSet<QString> wanted(chosen.cbegin(), chosen.cend());
    const QSet<QString> done(done_earlier.cbegin(), done_earlier.cend());
    QList<Fleet_Line> lines;
    int canaries = 0;
    for (const Fleet_Device& device : plan.devices) {
        if (!wanted.isEmpty() && !wanted.contains(device.name))
            continue;
        Fleet_Line line;
        line.name = device.name;
        line.address = device.address;
        if (done.contains(device.name))
            line.status = Fleet_Status::Done_Earlier;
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
    QStringList passed = Read_Fleet_Progress(folder, result.progress_error);
    if (!result.progress_error.isEmpty())
        return result; // nothing is sent when it is unclear what was done already
    result.lines = Plan_Fleet_Run(plan, options, chosen, passed);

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
        const Device_Update update = calls.update(*device);
        line.status = update.passed ? Fleet_Status::Passed : Fleet_Status::Failed;
        line.outcome = update.outcome;
        line.post_flight = update.post_flight;
        line.duration_ms = update.duration_ms;
        if (update.passed)
            passed.append(line.name);
        else
            ++result.failures;
        if (const QString error = Write_Progress(folder, passed); !error.isEmpty() && result.progress_error.isEmpty())
            result.progress_error = error;
        if (calls.progress)
            calls.progress(result.lines, i, true);
        if (!result.progress_error.isEmpty()) {
            // Without its progress, a stopped run could not resume safely: stop here.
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
    // A run that updated everything it planned starts afresh next time.
    if (result.stop == Fleet_Run_Result::Stop::Completed && result.failures == 0 && result.progress_error.isEmpty())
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
        return QStringLiteral("passed");
    case Fleet_Status::Failed:
        return QStringLiteral("failed");
    case Fleet_Status::Skipped_Address:
        return QStringLiteral("skipped: no address");
    case Fleet_Status::Skipped_Unchanged:
        return QStringLiteral("skipped: unchanged");
    case Fleet_Status::Done_Earlier:
        return QStringLiteral("done earlier");
    case Fleet_Status::To_Do:
        break;
    }
    return QStringLiteral("to do");
}

QString Fleet_Stop_Text(Fleet_Run_Result::Stop stop)
{
    switch (stop) {
    case Fleet_Run_Result::Stop::Canary_Failed:
        return QStringLiteral("stopped: the canary failed");
    case Fleet_Run_Result::Stop::Max_Failures:
        return QStringLiteral("stopped: too many failures");
    case Fleet_Run_Result::Stop::Interrupted:
        return QStringLiteral("stopped: interrupted; run again to resume");
    case Fleet_Run_Result::Stop::Completed:
        break;
    }
    return QStringLiteral("completed");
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
        rows.append({l.name, l.address.isEmpty() ? QStringLiteral("-") : l.address, outcome,
                     l.duration_ms < 0 ? QStringLiteral("-") : Duration_Text(l.duration_ms) + QStringLiteral(" s"),
                     l.post_flight.isEmpty() ? QStringLiteral("-") : l.post_flight});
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
