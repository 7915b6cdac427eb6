// SPDX-License-Identifier: MIT
#include "sheets/sheet_problem.h"

#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

int Sheet_Count_Text(int text, qint64 count)
{
    // Only a count of exactly 1 picks a singular text; 0 and any count of 2 or more keep the
    // plural, and a text the switch does not list is returned as it stands.
    if (count != 1)
        return text;
    switch (text) {
    case text::Sheet_Replace_Rows:
        return text::Sheet_Replace_Row;
    case text::Sheet_Field_Count:
        return text::Sheet_Field_Count_One;
    case text::Sheet_More_Problems:
        return text::Sheet_One_More_Problem;
    case text::Sheet_Exported:
        return text::Sheet_Exported_One;
    default:
        return text;
    }
}

QString Sheet_Problem_Text(const Sheet_Problem& problem, const String_Table& strings)
{
    // Only the field-count text is made singular here, judged by its first argument (the number of
    // fields found): args {"1", "3"} choose Sheet_Field_Count_One. A missing or non-numeric first
    // argument reads as 0 and keeps the plural.
    const int text = problem.text == text::Sheet_Field_Count
                         ? Sheet_Count_Text(problem.text, problem.args.value(0).toLongLong())
                         : problem.text;
    QString body = strings[text];
    // One argument fills %1, and two or more fill %1 and %2. Any further arguments are dropped.
    if (problem.args.size() == 1)
        body = body.arg(problem.args[0]);
    else if (problem.args.size() >= 2)
        body = body.arg(problem.args[0], problem.args[1]);
    // The suffix is added after the arguments are filled, so a % sequence inside it is never
    // replaced by an argument.
    body += problem.suffix;
    // A column with no header name gives the line and field number, a named column adds the name,
    // and column 0 gives only the line.
    if (problem.column > 0 && problem.column_name.isEmpty())
        return strings[text::Sheet_Line_Field].arg(QString::number(problem.line), QString::number(problem.column),
                                                   body);
    if (problem.column > 0)
        return strings[text::Sheet_Line_Column].arg(QString::number(problem.line), QString::number(problem.column),
                                                    problem.column_name, body);
    return strings[text::Sheet_Line].arg(QString::number(problem.line), body);
}

Sheet_Problem Csv_Fault_Problem(const Csv_Sheet& sheet)
{
    Sheet_Problem problem;
    problem.line = sheet.fault_line;
    problem.column = sheet.fault_column;
    problem.column_name = sheet.fault_column_name;
    switch (sheet.fault) {
    case Csv_Fault::Nul:
        problem.text = text::Sheet_Nul;
        break;
    case Csv_Fault::Not_Utf8:
        problem.text = text::Sheet_Not_Utf8;
        break;
    case Csv_Fault::Open_Quote:
        problem.text = text::Sheet_Open_Quote;
        break;
    case Csv_Fault::After_Quote:
        problem.text = text::Sheet_After_Quote;
        break;
    case Csv_Fault::No_Header:
    // None shares the no-header text, so even a sheet without a fault yields a problem;
    // Import_Topic_Csv calls this only when the sheet is not Ok().
    case Csv_Fault::None:
        problem.text = text::Sheet_No_Header;
        break;
    }
    return problem;
}

QString Sheet_Problem_List(const QList<Sheet_Problem>& problems, const String_Table& strings, int limit)
{
    QStringList lines;
    for (qsizetype i = 0; i < problems.size() && i < limit; ++i)
        lines.append(Sheet_Problem_Text(problems[i], strings));
    // With 25 problems and the default limit of 20, twenty lines are listed and a last line counts
    // 5 more through the plural text. With 21 problems the last line uses the singular text.
    if (problems.size() > limit) {
        const qsizetype more = problems.size() - limit;
        lines.append(strings[Sheet_Count_Text(text::Sheet_More_Problems, more)].arg(more));
    }
    return lines.join(u'\n');
}

} // namespace kt
