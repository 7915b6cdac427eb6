// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/cli_command.h"
#include "sheets/csv.h"
#include "sheets/variants.h"
#include "text/string_table.h"

namespace kt::cli {

namespace {

void Write_Error_Text(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString One_Line(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Progress on standard error: a bar redrawn in place on a terminal, one plain line per device
// line otherwise. Failures are always lines of their own.
class Progress final {
  public:
    Progress() : Terminal(isatty(fileno(stderr)) != 0) {}

    void Line_Done(const Variant_Line& line, int done, int total)
    {
        const QString failure = line.ok ? QString()
                                        : QStringLiteral("kt40518-cli: line %1 (%2): %3\n")
                                              .arg(line.line)
                                              .arg(line.name, One_Line(line.reason));
        if (!Terminal) {
            Write_Error_Text(failure +
                             QStringLiteral("variants: %1/%2 line %3 %4 %5\n")
                                 .arg(done)
                                 .arg(total)
                                 .arg(line.line)
                                 .arg(line.name, line.ok ? QStringLiteral("written") : QStringLiteral("failed")));
            return;
        }
        constexpr int width = 40;
        const int filled = total > 0 ? done * width / total : width;
        const QString bar = QStringLiteral("\r[%1%2] %3/%4")
                                .arg(QString(filled, u'#'), QString(width - filled, u'.'))
                                .arg(done)
                                .arg(total);
        Write_Error_Text((failure.isEmpty() ? QString() : QStringLiteral("\r\x1b[K") + failure) + bar +
                         (done == total ? QStringLiteral("\n") : QString()));
    }

  private:
    bool Terminal;
};

QByteArray Summary(const Variant_Run& run)
{
    int name_width = 4;
    for (const Variant_Line& line : run.lines)
        name_width = std::max(name_width, static_cast<int>(line.name.size()));
    QString text = QStringLiteral("%1  %2  %3\n")
                       .arg(QStringLiteral("Line"), -6)
                       .arg(QStringLiteral("Name"), -name_width)
                       .arg(QStringLiteral("Result"));
    for (const Variant_Line& line : run.lines) {
        text += QStringLiteral("%1  %2  %3\n")
                    .arg(line.line, -6)
                    .arg(line.name, -name_width)
                    .arg(line.ok ? QStringLiteral("written") : QStringLiteral("failed: ") + One_Line(line.reason));
    }
    const int failed = run.Failed();
    text += QStringLiteral("%1 written, %2 failed, of %3 lines\n")
                .arg(run.lines.size() - failed)
                .arg(failed)
                .arg(run.lines.size());
    return text.toUtf8();
}

int Run_Variants(const QStringList& args)
{
    QStringList positional;
    QString out_dir;
    int jobs = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--out" || a.startsWith(u"--out=")) {
            out_dir = a == u"--out" ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(6);
            if (out_dir.isEmpty())
                return Usage_Error(QStringLiteral("--out needs a folder"));
        } else if (a == u"--jobs" || a.startsWith(u"--jobs=")) {
            const QString value = a == u"--jobs" ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(7);
            bool ok = false;
            jobs = value.toInt(&ok);
            if (!ok || jobs < 1 || jobs > 256)
                return Usage_Error(QStringLiteral("--jobs needs a number from 1 to 256"));
        } else if (a.startsWith(u"-") && a != u"-") {
            return Usage_Error(QStringLiteral("unknown option %1").arg(a));
        } else {
            positional.append(a);
        }
    }
    if (positional.size() != 2)
        return Usage_Error(QStringLiteral("variants needs a template folder and a sheet"));
    if (out_dir.isEmpty())
        return Usage_Error(QStringLiteral("variants needs --out DIR"));
    const QString& template_dir = positional[0];
    const QString& sheet_path = positional[1];
    if (!QFileInfo(template_dir).isDir())
        return Usage_Error(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(template_dir)));

    const String_Table strings;
    Variant_Template templ;
    if (const QString error = Load_Variant_Template(template_dir, templ); !error.isEmpty()) {
        Write_Error_Line(error);
        return Exit_Refused;
    }
    QString error;
    const QByteArray sheet = Read_Sheet_File(sheet_path, error);
    if (!error.isEmpty()) {
        Write_Error_Line(strings[Str_Sheet_Not_Read].arg(QDir::toNativeSeparators(sheet_path), error));
        return Exit_Refused;
    }

    Progress progress;
    Variant_Options options;
    options.out_dir = out_dir;
    options.jobs = jobs;
    options.progress = [&progress](const Variant_Line& line, int done, int total) {
        progress.Line_Done(line, done, total);
    };
    const Variant_Run run = Make_Variants(templ, sheet, options, strings);
    if (!run.sheet_problems.isEmpty()) {
        for (const Sheet_Problem& problem : run.sheet_problems)
            Write_Error_Line(QDir::toNativeSeparators(sheet_path) + QStringLiteral(": ") +
                             Sheet_Problem_Text(problem, strings));
        return Exit_Refused;
    }
    Write_Out(Summary(run));
    return run.Ok() ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Variants_Command{
    "variants",
    "  kt40518-cli variants TEMPLATE_DIR SHEET.csv --out DIR [--jobs N]\n"
    "      Makes one configuration per line of the sheet from the template configuration: DIR/<name>/\n"
    "      with ParGen.xml and MQTT_Set_Topic.xml, every ${column} replaced by the line's value, and\n"
    "      the compiled bin/bank1.bin and bin/bank2.bin. The header names the columns; \"name\" is the\n"
    "      configuration's name. A failing line is reported with its sheet line and the others go on;\n"
    "      progress on standard error, a summary on standard output. Exit 0 when every line was\n"
    "      written, 1 when any failed, 2 on a usage error.\n",
    Run_Variants};

} // namespace kt::cli
