// SPDX-License-Identifier: MIT
#include "sheets/sheet_problem.h"

#include "text/string_table.h"

namespace kt {

int Sheet_Count_Text(int text, qint64 count)
{
    if (count != 1)
        return text;
    switch (text) {
    case Str_Sheet_Replace_Rows:
        return Str_Sheet_Replace_Row;
    case Str_Sheet_Field_Count:
        return Str_Sheet_Field_Count_One;
    case Str_Sheet_More_Problems:
        return Str_Sheet_One_More_Problem;
    case Str_Sheet_Exported:
        return Str_Sheet_Exported_One;
    default:
        return text;
    }
}

QString Sheet_Problem_Text(const Sheet_Problem& problem, const String_Table& strings)
{
    const int text = problem.text == Str_Sheet_Field_Count
                         ? Sheet_Count_Text(problem.text, problem.args.value(0).toLongLong())
                         : problem.text;
    QString body = strings[text];
    if (problem.args.size() == 1)
        body = body.arg(problem.args[0]);
    else if (problem.args.size() >= 2)
        body = body.arg(problem.args[0], problem.args[1]);
    body += problem.suffix;
    if (problem.column > 0 && problem.column_name.isEmpty())
        return strings[Str_Sheet_Line_Field].arg(QString::number(problem.line), QString::number(problem.column), body);
    if (problem.column > 0)
        return strings[Str_Sheet_Line_Column].arg(QString::number(problem.line), QString::number(problem.column),
                                                  problem.column_name, body);
    return strings[Str_Sheet_Line].arg(QString::number(problem.line), body);
}

Sheet_Problem Csv_Fault_Problem(const Csv_Sheet& sheet)
{
    Sheet_Problem problem;
    problem.line = sheet.fault_line;
    problem.column = sheet.fault_column;
    problem.column_name = sheet.fault_column_name;
    switch (sheet.fault) {
    case Csv_Fault::Nul:
        problem.text = Str_Sheet_Nul;
        break;
    case Csv_Fault::Not_Utf8:
        problem.text = Str_Sheet_Not_Utf8;
        break;
    case Csv_Fault::Open_Quote:
        problem.text = Str_Sheet_Open_Quote;
        break;
    case Csv_Fault::After_Quote:
        problem.text = Str_Sheet_After_Quote;
        break;
    case Csv_Fault::No_Header:
    case Csv_Fault::None:
        problem.text = Str_Sheet_No_Header;
        break;
    }
    return problem;
}

QString Sheet_Problem_List(const QList<Sheet_Problem>& problems, const String_Table& strings, int limit)
{
    QStringList lines;
    for (qsizetype i = 0; i < problems.size() && i < limit; ++i)
        lines.append(Sheet_Problem_Text(problems[i], strings));
    if (problems.size() > limit) {
        const qsizetype more = problems.size() - limit;
        lines.append(strings[Sheet_Count_Text(Str_Sheet_More_Problems, more)].arg(more));
    }
    return lines.join(u'\n');
}

} // namespace kt
