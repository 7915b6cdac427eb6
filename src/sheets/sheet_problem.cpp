// SPDX-License-Identifier: MIT
#include "sheets/sheet_problem.h"

#include "text/string_table.h"

namespace kt {

QString Sheet_Problem_Text(const Sheet_Problem& problem, const String_Table& strings)
{
    QString body = strings[problem.text];
    if (problem.args.size() == 1)
        body = body.arg(problem.args[0]);
    else if (problem.args.size() >= 2)
        body = body.arg(problem.args[0], problem.args[1]);
    body += problem.suffix;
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
    switch (sheet.fault) {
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
    if (problems.size() > limit)
        lines.append(strings[Str_Sheet_More_Problems].arg(problems.size() - limit));
    return lines.join(u'\n');
}

} // namespace kt
