// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "update/update_history.h"

namespace kt::cli {

namespace {

QString Outcome_Text(const History_Entry& e)
{
    QString text = Result_Name(e.result);
    if (e.exit_code)
        text += QStringLiteral(" (exit code %1)").arg(*e.exit_code);
    if (e.duration_ms >= 0)
        text += QStringLiteral(" after %1 s").arg(double(e.duration_ms) / 1000.0, 0, 'f', 1);
    return text;
}

int Run_History(const QStringList& args)
{
    bool json = false;
    QString conf;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else if (a.startsWith(u"-"))
            return Usage_Error(QStringLiteral("unknown option %1").arg(a));
        else if (conf.isEmpty())
            conf = a;
        else
            return Usage_Error(QStringLiteral("one configuration folder only"));
    }
    if (conf.isEmpty())
        return Usage_Error(QStringLiteral("history needs a configuration folder"));
    if (const QString refused = Linked_Folder_Refusal(conf); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }
    if (!QFileInfo(conf).isDir()) {
        Write_Error_Line(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(conf)));
        return Exit_Refused;
    }
    const QList<History_Entry> entries = List_History(conf);
    if (json) {
        QJsonArray out;
        for (const History_Entry& e : entries) {
            QJsonObject o{{QStringLiteral("id"), e.id},
                          {QStringLiteral("time"), e.time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"))},
                          {QStringLiteral("address"), e.ip_address},
                          {QStringLiteral("option"), Option_Name(e.option)},
                          {QStringLiteral("read_back"), e.read_back},
                          {QStringLiteral("result"), Result_Name(e.result)},
                          {QStringLiteral("folder"), QDir::toNativeSeparators(e.folder)}};
            if (e.exit_code)
                o.insert(QStringLiteral("exit_code"), *e.exit_code);
            if (e.duration_ms >= 0)
                o.insert(QStringLiteral("duration_ms"), e.duration_ms);
            if (!e.sent_again_from.isEmpty())
                o.insert(QStringLiteral("sent_again_from"), e.sent_again_from);
            out.append(o);
        }
        Write_Out(QJsonDocument(out).toJson(QJsonDocument::Indented));
        return Exit_Ok;
    }
    if (entries.isEmpty()) {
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
                                Escape_Control_Characters(e.ip_address), Option_Name(e.option), Outcome_Text(e));
        if (!e.sent_again_from.isEmpty())
            line += QStringLiteral("  sent again from %1").arg(Escape_Control_Characters(e.sent_again_from));
        out += (line + u'\n').toUtf8();
    }
    Write_Out(out);
    return Exit_Ok;
}

} // namespace

const Command History_Command{"history",
                              "  kt40518-cli history [--json] CONFIG_DIR\n"
                              "      Lists the updates sent from a configuration, newest first: time (UTC), address,\n"
                              "      option, and how the updater ended; one line that says so when none was sent.\n",
                              Run_History};

} // namespace kt::cli
