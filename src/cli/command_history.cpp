// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "state/program_folders.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "update/update_history.h"
#include "update/update_outcome.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Lists the update history of one configuration folder as aligned text or as JSON. Entries that
// cannot be read are reported on the error stream and make the exit code Exit_Refused.
int Run_History(const QStringList& args)
{
    bool json = false;
    QString conf;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else if (a.startsWith(u"-"))
            return Usage_Error(cli_text::Unknown_Option.arg(a));
        else if (conf.isEmpty())
            conf = a;
        else
            return Usage_Error(cli_text::One_Folder_Only);
    }
    if (conf.isEmpty())
        return Usage_Error(cli_text::History_Needs_Folder);
    if (const QString refused = Linked_Folder_Refusal(conf); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }
    if (!QFileInfo(conf).isDir()) {
        Write_Error_Line(cli_text::Not_A_Folder.arg(QDir::toNativeSeparators(conf)));
        return Exit_Refused;
    }
    // A pending entry is interrupted unless an update of ours still holds the job file for it.
    const History_Listing listing =
        Read_History(conf, Job_Lock_Check(Decide_Program_Folders(QCoreApplication::applicationDirPath()).Job_Dir));
    if (!listing.refusal.isEmpty()) {
        Write_Error_Line(listing.refusal);
        return Exit_Refused;
    }
    // An entry that cannot be read is named: it may be the record of an update that was sent.
    for (const QString& problem : listing.unreadable)
        Write_Error_Line(problem);
    // Readable entries are still listed when some cannot be read, but the command then exits with
    // Exit_Refused.
    const int exit_code = listing.unreadable.isEmpty() ? Exit_Ok : Exit_Refused;
    const QList<History_Entry>& entries = listing.entries;
    if (json) {
        QJsonArray out;
        for (const History_Entry& e : entries) {
            // Times are written in UTC with a trailing Z, so entries recorded in different time
            // zones sort and compare as text.
            QJsonObject o{{QStringLiteral("id"), e.id},
                          {QStringLiteral("time"), e.time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"))},
                          {QStringLiteral("address"), e.ip_address},
                          {QStringLiteral("option"), Option_Name(e.option)},
                          {QStringLiteral("read_back"), e.read_back},
                          {QStringLiteral("result"), Shown_Result_Name(e)},
                          {QStringLiteral("post_flight"), Post_Flight_Name(e.post_flight)},
                          {QStringLiteral("folder"), QDir::toNativeSeparators(e.folder)}};
            // Optional fields appear only when they carry a value. A negative duration leaves
            // duration_ms out of the object.
            if (e.interrupted)
                o.insert(QStringLiteral("detail"), Interrupted_Detail());
            if (e.exit_code)
                o.insert(QStringLiteral("exit_code"), *e.exit_code);
            if (e.duration_ms >= 0)
                o.insert(QStringLiteral("duration_ms"), e.duration_ms);
            if (!e.sent_again_from.isEmpty())
                o.insert(QStringLiteral("sent_again_from"), e.sent_again_from);
            if (!e.post_flight_text.isEmpty())
                o.insert(QStringLiteral("post_flight_text"), e.post_flight_text);
            if (!e.answers_at.isEmpty())
                o.insert(QStringLiteral("answers_at"), e.answers_at);
            out.append(o);
        }
        Write_Out(QJsonDocument(out).toJson(QJsonDocument::Indented));
        return exit_code;
    }
    // When no entries exist and none were unreadable, one line says so. If only unreadable entries
    // exist, standard output stays empty and the problems already printed explain why.
    if (entries.isEmpty() && listing.unreadable.isEmpty()) {
        // One line that says so, rather than nothing a reader could take for a failure.
        const String_Table strings;
        Write_Out((strings[text::History_None_Sent] + u'\n').toUtf8());
        return Exit_Ok;
    }
    QByteArray out;
    for (const History_Entry& e : entries) {
        // The address and the entry named come from files of the configuration: escaped, so that
        // neither can forge a line.
        QString line = QStringLiteral("%1  %2  %3  %4")
                           .arg(e.time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")),
                                Escape_Control_Characters(e.ip_address), Option_Name(e.option), Outcome_Line(e));
        if (!e.sent_again_from.isEmpty())
            line += cli_text::History_Sent_Again_From.arg(Escape_Control_Characters(e.sent_again_from));
        out += (line + u'\n').toUtf8();
    }
    Write_Out(out);
    return exit_code;
}

} // namespace

const Command History_Command{"history", cli_text::History_Usage, Run_History};

} // namespace kt::cli
