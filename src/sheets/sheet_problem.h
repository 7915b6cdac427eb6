// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "sheets/csv.h"

namespace kt {

class String_Table;

// String-table indices of the sheet texts.
enum : int {
    Str_Sheet_Import_Button = 900,
    Str_Sheet_Export_Button = 901,
    Str_Sheet_Import_Hint = 902,
    Str_Sheet_Export_Hint = 903,
    Str_Sheet_Import_Caption = 904,
    Str_Sheet_Export_Caption = 905,
    Str_Sheet_File_Filter = 906,
    Str_Sheet_Replace_Rows = 907,
    Str_Sheet_Not_Imported = 908,
    Str_Sheet_Line_Column = 909,
    Str_Sheet_Line = 910,
    Str_Sheet_Not_Utf8 = 911,
    Str_Sheet_Open_Quote = 912,
    Str_Sheet_After_Quote = 913,
    Str_Sheet_No_Header = 914,
    Str_Sheet_Field_Count = 915,
    Str_Sheet_Unknown_Column = 916,
    Str_Sheet_Twice_Column = 917,
    Str_Sheet_Missing_Column = 918,
    Str_Sheet_Empty_Topic = 919,
    Str_Sheet_Not_Item = 920,
    Str_Sheet_Too_Many_Rows = 921,
    Str_Sheet_More_Problems = 922,
    Str_Sheet_Not_Read = 923,
    Str_Sheet_Not_Written = 924,
    Str_Sheet_Exported = 925,
    Str_Sheet_Exported_One = 926,     // 925 for one row
    Str_Sheet_Line_Field = 927,       // 909 for a column without a name
    Str_Sheet_Nul = 928,              // a field holds U+0000
    Str_Sheet_One_More_Problem = 929, // 922 for one problem
    Str_Sheet_Field_Count_One = 930,  // 915 for a line of one field
    Str_Sheet_Replace_Row = 931,      // 907 for one row
};

// The text that says a count: the singular form of a plural text (907, 915, 922, 925) when
// count is 1, otherwise text itself.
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
