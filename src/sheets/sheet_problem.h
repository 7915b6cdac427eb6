// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "sheets/csv.h"

namespace kt {

class String_Table;

// The text that says a count: the singular form of a plural text (Sheet_Replace_Rows,
// Sheet_Field_Count, Sheet_More_Problems, Sheet_Exported) when count is 1, otherwise text itself.
int Sheet_Count_Text(int text, qint64 count);

// One problem of a sheet: where it is and which text says what.
struct Sheet_Problem final {
    int line = 0;        // line of the file (1 for the header), 0 for the sheet as a whole
    int column = 0;      // field of the line, from 1; 0 when the problem is the whole line
    QString column_name; // the header's name of that column
    int text = 0;        // string-table index of the text
    QStringList args;    // the values of %1 and %2 in the text
    QString suffix;      // appended to the text

    bool operator==(const Sheet_Problem&) const = default;
};

// "Line 4, column 2 (QoS): ...", "Line 4, column 9: ..." for a column without a name, or
// "Line 4: ...".
QString Sheet_Problem_Text(const Sheet_Problem& problem, const String_Table& strings);

// The problem that a sheet's text fault stands for.
Sheet_Problem Csv_Fault_Problem(const Csv_Sheet& sheet);

// The problems as lines of one message: at most limit of them, then how many more there are.
QString Sheet_Problem_List(const QList<Sheet_Problem>& problems, const String_Table& strings, int limit = 20);

} // namespace kt
