// SPDX-License-Identifier: MIT
#include "cli/topic_sheet_arguments.h"

#include <QDir>
#include <QFileInfo>

namespace kt::cli {

QString Parse_Topic_Sheet_Arguments(const QStringList& args, bool separator_allowed, Topic_Sheet_Arguments& out)
{
    bool has_csv = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // "--name value" or "--name=value".
        const auto value_of = [&](const QString& option, QString& value) {
            if (a == option) {
                if (i + 1 >= args.size())
                    return false;
                value = args[++i];
                return true;
            }
            value = a.mid(option.size() + 1);
            return true;
        };
        const auto is = [&a](const QString& option) { return a == option || a.startsWith(option + u'='); };
        QString value;
        if (is(QStringLiteral("--csv"))) {
            if (!value_of(QStringLiteral("--csv"), value) || value.isEmpty())
                return QStringLiteral("--csv needs a file");
            out.csv = value;
            has_csv = true;
        } else if (is(QStringLiteral("--section"))) {
            if (!value_of(QStringLiteral("--section"), value))
                return QStringLiteral("--section needs publish or subscribe");
            if (value == u"publish")
                out.section = Topic_Table_Kind::Publish;
            else if (value == u"subscribe")
                out.section = Topic_Table_Kind::Subscribe;
            else
                return QStringLiteral("--section needs publish or subscribe, not %1").arg(value);
        } else if (separator_allowed && is(QStringLiteral("--separator"))) {
            if (!value_of(QStringLiteral("--separator"), value) || (value != u"," && value != u";"))
                return QStringLiteral("--separator needs , or ;");
            out.separator = value.front();
        } else if (a.startsWith(u"-") && a != u"-") {
            return QStringLiteral("unknown option %1").arg(a);
        } else if (out.conf_dir.isEmpty()) {
            out.conf_dir = a;
        } else {
            return QStringLiteral("one configuration folder only");
        }
    }
    if (out.conf_dir.isEmpty())
        return QStringLiteral("a configuration folder is needed");
    if (!has_csv)
        return QStringLiteral("--csv FILE is needed");
    if (!QFileInfo(out.conf_dir).isDir())
        return QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(out.conf_dir));
    return {};
}

QString Section_Name(Topic_Table_Kind kind)
{
    return kind == Topic_Table_Kind::Publish ? QStringLiteral("publish") : QStringLiteral("subscribe");
}

QString Rows_Word(qint64 count)
{
    return count == 1 ? QStringLiteral("row") : QStringLiteral("rows");
}

} // namespace kt::cli
