// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "sheets/csv.h"
#include "fleet/variants.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "topics/topic_tables.h"
#include "platform/programs.h"
#include "text/text_ids.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Writes the text as UTF-8 bytes exactly as given and adds no line end, so callers can include a
// carriage return or a terminal control sequence. The flush makes each progress update reach the
// screen before the next device line is worked on.
void Write_Error_Text(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// A value on one line of output: control characters escaped, so none can make a line of its own.
QString One_Line(const QString& text)
{
    return Escape_Control_Characters(text);
}

// A line's name as output shows it: one that is empty (or only blanks, which count as empty) is
// named as empty.
QString Shown_Name(const Variant_Line& line, const String_Table& strings)
{
    // A blank name gets the table's text for an empty name. Any other name keeps its letters, with
    // backslashes doubled, so a name that holds escape-like letters cannot look like an escaped
    // character.
    return Topic_Blank(line.name) ? strings[text::Variants_Empty_Name]
                                  : Escape_Control_Characters(line.name, Backslash::Escape);
}

// Failure is checked first, so a failed line never shows as unchanged or updated; after it come
// unchanged, updated and written, in that order. A warning count appears only when it is above
// zero: an updated line with 2 warnings gets Updated_With_Warnings filled with 2.
QString Result_Of(const Variant_Line& line, const String_Table& strings)
{
    if (!line.ok)
        return QStringLiteral("failed: ") + One_Line(line.reason);
    if (line.unchanged)
        return strings[text::Variants_Unchanged];
    if (line.updated)
        return line.warnings > 0 ? cli_text::Updated_With_Warnings.arg(line.warnings) : cli_text::Updated;
    return line.warnings > 0 ? strings[text::Variants_Written_With_Warnings].arg(line.warnings) : cli_text::Written;
}

// Progress on standard error: a bar redrawn in place on a terminal, one plain line per device
// line otherwise. Failures are always lines of their own.
class Progress final {
  public:
    // Whether standard error is a terminal is asked once, at construction, and that answer picks
    // the output form for every later line.
    explicit Progress(const String_Table& strings) : Strings(strings), Terminal(Stderr_Is_Terminal()) {}

    void Line_Done(const Variant_Line& line, int done, int total)
    {
        const QString name = Shown_Name(line, Strings);
        // "line 4 (dev-4)", and for an empty name "line 4 (empty)".
        const QString which = Topic_Blank(line.name) ? cli_text::Variant_Line_Blank_Name.arg(line.line).arg(name)
                                                     : cli_text::Variant_Line_Named.arg(line.line).arg(name);
        // The failure text carries its own line end, so it stays on screen above the bar or before
        // the plain progress line.
        const QString failure =
            line.ok ? QString() : QStringLiteral("kt40518-cli: %1: %2\n").arg(which, One_Line(line.reason));
        // The order matches Result_Of: failed wins over unchanged, and unchanged wins over
        // updated.
        const QString done_word = !line.ok         ? cli_text::Failed
                                  : line.unchanged ? cli_text::Unchanged
                                  : line.updated   ? cli_text::Updated
                                                   : cli_text::Written;
        if (!Terminal) {
            Write_Error_Text(failure +
                             cli_text::Variants_Progress.arg(done).arg(total).arg(line.line).arg(name, done_word));
            return;
        }
        // Example: done 3 of total 8 gives 3 * 40 / 8 = 15 '#' and 25 '.'. A total of 0 draws a
        // full bar instead of dividing by zero.
        constexpr int width = 40;
        const int filled = total > 0 ? done * width / total : width;
        const QString bar = QStringLiteral("\r[%1%2] %3/%4")
                                .arg(QString(filled, u'#'), QString(width - filled, u'.'))
                                .arg(done)
                                .arg(total);
        // On a terminal, a failure first returns the cursor and clears the half-drawn bar, then
        // prints its line, and the bar is redrawn after it. Only when done equals total does a
        // line end close the bar, so later output starts on a fresh line.
        Write_Error_Text((failure.isEmpty() ? QString() : QStringLiteral("\r\x1b[K") + failure) + bar +
                         (done == total ? QStringLiteral("\n") : QString()));
    }

  private:
    const String_Table& Strings;
    bool Terminal;
};

// Builds the standard-output table of line number, shown name and result, then the kept devices
// (if any), then one counts line.
QByteArray Summary(const Variant_Run& run, const String_Table& strings)
{
    // Names are measured after escaping, so the column fits what is actually printed. 4 is the
    // narrowest the name column gets.
    int name_width = 4;
    QStringList names;
    for (const Variant_Line& line : run.lines) {
        names.append(Shown_Name(line, strings));
        name_width = std::max(name_width, static_cast<int>(names.back().size()));
    }
    // A negative field width in QString::arg pads on the right, so the columns are left-aligned.
    // The line column is 6 wide and the name column is as wide as the longest shown name.
    QString text = QStringLiteral("%1  %2  %3\n")
                       .arg(cli_text::Column_Line, -6)
                       .arg(cli_text::Column_Name, -name_width)
                       .arg(cli_text::Column_Result);
    int warnings = 0;
    for (qsizetype i = 0; i < run.lines.size(); ++i) {
        const Variant_Line& line = run.lines[i];
        text +=
            QStringLiteral("%1  %2  %3\n").arg(line.line, -6).arg(names[i], -name_width).arg(Result_Of(line, strings));
        // Warnings of failed lines are left out of the total, just as Result_Of shows no warnings
        // for them.
        if (line.ok)
            warnings += line.warnings;
    }
    const int failed = run.Failed();
    if (!run.kept.isEmpty()) {
        QStringList kept;
        for (const QString& name : run.kept)
            kept.append(Escape_Control_Characters(name, Backslash::Escape));
        text += strings[text::Variants_Kept_Devices].arg(kept.join(QStringLiteral(", "))) + u'\n';
    }
    // The succeeded count is all lines minus run.Failed(). For example, 10 lines with 2 failures
    // fill in 8, 2, 10 and the warning total.
    text +=
        strings[text::Variants_Summary].arg(run.lines.size() - failed).arg(failed).arg(run.lines.size()).arg(warnings) +
        u'\n';
    return text.toUtf8();
}

// Takes --out and --jobs in either "--name value" or "--name=value" form. Any other argument
// starting with '-' is refused, except "-" alone, which counts as a positional argument.
int Run_Variants(const QStringList& args)
{
    QStringList positional;
    QString out_dir;
    int jobs = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--out" || a.startsWith(u"--out=")) {
            // mid(6) skips "--out=". A missing or empty value is refused here, rather than later
            // as a missing option.
            out_dir = a == u"--out" ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(6);
            if (out_dir.isEmpty())
                return Usage_Error(cli_text::Out_Needs_Folder);
        } else if (a == u"--jobs" || a.startsWith(u"--jobs=")) {
            // mid(7) skips "--jobs=". Without the option, jobs stays 0 and is passed as is to
            // Make_Variants. A given value must be a whole number from 1 to 256.
            const QString value = a == u"--jobs" ? (i + 1 < args.size() ? args[++i] : QString()) : a.mid(7);
            bool ok = false;
            jobs = value.toInt(&ok);
            if (!ok || jobs < 1 || jobs > 256)
                return Usage_Error(cli_text::Jobs_Needs_Number);
        } else if (a.startsWith(u"-") && a != u"-") {
            return Usage_Error(cli_text::Unknown_Option.arg(a));
        } else {
            positional.append(a);
        }
    }
    // Exactly two positional arguments are required: the template folder first, then the sheet
    // file.
    if (positional.size() != 2)
        return Usage_Error(cli_text::Variants_Needs_Inputs);
    if (out_dir.isEmpty())
        return Usage_Error(cli_text::Variants_Needs_Out);
    const QString& template_dir = positional[0];
    const QString& sheet_path = positional[1];
    if (!QFileInfo(template_dir).isDir())
        return Usage_Error(cli_text::Not_A_Folder.arg(QDir::toNativeSeparators(template_dir)));
    // Nothing is written through an output folder that is a link.
    if (Is_Link(out_dir)) {
        Write_Error_Line(Write_Refusal(out_dir, Link_Refused_Reason()));
        return Exit_Refused;
    }

    const String_Table strings;
    Variant_Template templ;
    // The template is loaded before the sheet is read. Either failure ends the run with
    // Exit_Refused before any variant is made.
    if (const QString error = Load_Variant_Template(template_dir, templ); !error.isEmpty()) {
        Write_Error_Line(error);
        return Exit_Refused;
    }
    QString error;
    const QByteArray sheet = Read_Sheet_File(sheet_path, error);
    if (!error.isEmpty()) {
        Write_Error_Line(Read_Refusal(sheet_path, error));
        return Exit_Refused;
    }

    Progress progress(strings);
    Variant_Options options;
    options.out_dir = out_dir;
    // The folder holding the sheet goes into the options as QFileInfo::path gives it, which is "."
    // for a bare file name.
    options.sheet_dir = QFileInfo(sheet_path).path();
    options.jobs = jobs;
    // The callback holds progress by reference. progress lives until this function returns, which
    // is past the Make_Variants call that invokes the callback.
    options.progress = [&progress](const Variant_Line& line, int done, int total) {
        progress.Line_Done(line, done, total);
    };
    const Variant_Run run = Make_Variants(templ, sheet, options, strings);
    // Sheet problems end the run with every problem listed, each prefixed by the sheet's path, and
    // no summary is printed.
    if (!run.sheet_problems.isEmpty()) {
        for (const Sheet_Problem& problem : run.sheet_problems)
            Write_Error_Line(QDir::toNativeSeparators(sheet_path) + QStringLiteral(": ") +
                             Sheet_Problem_Text(problem, strings));
        return Exit_Refused;
    }
    // Once per run, before the summary: the columns that hold secrets in clear.
    if (!run.secret_columns.isEmpty())
        Write_Error_Line(QStringLiteral("warning: ") +
                         strings[text::Variants_Secrets_In_Sheet].arg(run.secret_columns.join(QStringLiteral(", "))));
    Write_Out(Summary(run, strings));
    // Any failed line makes the exit code Exit_Refused, even though the summary has already been
    // printed.
    return run.Ok() ? Exit_Ok : Exit_Refused;
}

} // namespace

// Registers the command with its name and usage text. main finds it by name and calls Run_Variants
// with the arguments after the command name.
const Command Variants_Command{Variants_Name, Variants_Usage, Run_Variants};

} // namespace kt::cli
