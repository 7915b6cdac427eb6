// SPDX-License-Identifier: MIT
#include "cli/topic_sheet_arguments.h"
#include "cli/cli_texts.h"

#include <QDir>
#include <QFileInfo>

namespace kt::cli {

// Options may come in any order and may repeat; a later --csv, --section or --separator replaces
// an earlier one. The one non-option argument is the configuration folder, and "-" alone counts as
// that argument. After the loop, a missing folder is reported before a missing --csv, and the
// folder's existence is checked last.
QString Parse_Topic_Sheet_Arguments(const QStringList& args, bool separator_allowed, Topic_Sheet_Arguments& out)
{
    bool has_csv = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // "--name value" or "--name=value".
        const auto value_of = [&](const QString& option, QString& value) {
            if (a == option) {
                // An exact option name as the last argument has no value, so the caller reports
                // its usage error.
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return true;
            }
            // This is reached only after is() matched. A non-exact match therefore always has '='
            // right after the option name, and mid skips it.
            value = a.mid(option.size() + 1);
            return true;
        };
        const auto is = [&a](const QString& option) { return a == option || a.startsWith(option + u'='); };
        QString value;
        if (is(QStringLiteral("--csv"))) {
            if (!value_of(QStringLiteral("--csv"), value) || value.isEmpty())
                return cli_text::Csv_Needs_File;
            out.csv = value;
            has_csv = true;
        } else if (is(QStringLiteral("--section"))) {
            // "--section=" gives an empty value, which is reported as not a valid section rather
            // than as a missing one.
            if (!value_of(QStringLiteral("--section"), value))
                return cli_text::Section_Needs_Value;
            if (value == u"publish")
                out.section = Topic_Table_Kind::Publish;
            else if (value == u"subscribe")
                out.section = Topic_Table_Kind::Subscribe;
            else
                return cli_text::Section_Not_Value.arg(value);
        } else if (separator_allowed && is(QStringLiteral("--separator"))) {
            if (!value_of(QStringLiteral("--separator"), value) || (value != u"," && value != u";"))
                return cli_text::Separator_Needs_Value;
            // Only "," or ";" pass the check above, so the value always has exactly one character
            // to take.
            out.separator = value.front();
        } else if (a.startsWith(u"-") && a != u"-") {
            return cli_text::Unknown_Option.arg(a);
        } else if (out.conf_dir.isEmpty()) {
            out.conf_dir = a;
        } else {
            return cli_text::One_Folder_Only;
        }
    }
    if (out.conf_dir.isEmpty())
        return cli_text::Folder_Needed;
    if (!has_csv)
        return cli_text::Csv_Needed;
    if (!QFileInfo(out.conf_dir).isDir())
        return cli_text::Not_A_Folder.arg(QDir::toNativeSeparators(out.conf_dir));
    return {};
}

QString Section_Name(Topic_Table_Kind kind)
{
    // Any kind other than Publish is named "subscribe".
    return kind == Topic_Table_Kind::Publish ? QStringLiteral("publish") : QStringLiteral("subscribe");
}

QString Rows_Word(qint64 count)
{
    // Zero takes the plural word, as in "0 rows".
    return count == 1 ? cli_text::Row : cli_text::Rows;
}

} // namespace kt::cli
