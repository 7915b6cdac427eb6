// SPDX-License-Identifier: MIT
#include "cli/cli_command.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "common/escaped_text.h"
#include "storage/bounded_file.h"
#include "cli/cli_texts.h"

namespace kt::cli {

void Write_Out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Write_Error_Line(QString text)
{
    // Line ends become blanks (a reader's message may run over lines); every other control or
    // invisible character a name, path or value brings is escaped.
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray bytes = QStringLiteral("kt40518-cli: %1\n").arg(Escape_Control_Characters(text)).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

int Take_Folder_Argument(const QString& a, QString& conf_dir)
{
    if (a.startsWith(u"-") && a != u"-")
        return Usage_Error(cli_text::Unknown_Option.arg(a));
    if (!conf_dir.isEmpty())
        return Usage_Error(cli_text::One_Folder_Only);
    conf_dir = a;
    return -1;
}

int Check_Folder_Argument(const QString& conf_dir, const char* command)
{
    if (conf_dir.isEmpty())
        return Usage_Error(cli_text::Needs_Configuration_Folder.arg(QLatin1StringView(command)));
    // A configuration folder that is a link could lead anywhere: nothing is read from it.
    if (const QString refused = Linked_Folder_Refusal(conf_dir); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }
    if (!QFileInfo(conf_dir).isDir())
        return Usage_Error(cli_text::Not_A_Folder.arg(QDir::toNativeSeparators(conf_dir)));
    return -1;
}

} // namespace kt::cli
