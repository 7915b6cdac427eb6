// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include "sheets/csv.h"
#include "sheets/sheet_problem.h"
#include "topics/topic_tables.h"

namespace kt {

// The columns of a topic table in a sheet: the document's attribute names in the document's order
// (14 for publish, 12 for subscribe). The columns the document does not keep are not in it.
QStringList Topic_Csv_Header(Topic_Table_Kind kind);

// The rows a table stores (those before the first empty Topic) as a sheet: the header, then one
// record per row with the cells as they stand, each protected from being run as a formula
// (Csv_Protect_Cell); Import_Topic_Csv takes them back unchanged.
QByteArray Export_Topic_Csv(const Topic_Table_Data& table, const Csv_Style& style = {});

struct Topic_Csv_Import final {
    explicit Topic_Csv_Import(Topic_Table_Kind kind) : table(kind) {}

    Topic_Table_Data table; // the rows read, in the table's columns, as the document reader fills them
    int rows = 0;           // the number of rows read
    Csv_Style style;        // the sheet's own, for an export that gives the same file back
    QList<Sheet_Problem> problems;
    QList<int> row_lines; // the sheet line of each row read, row 1 first

    bool Ok() const { return problems.isEmpty(); }
};

// Reads a sheet into a fresh table and checks every row as the editor would before saving it. The
// header names the columns (in any order, case and surrounding blanks ignored); a column the
// document requires (Topic, Retained, QoS, Mnemonic) must be there, an absent optional one reads
// as the document reader reads an absent attribute. Every problem is reported, each with its line
// and column; the table is only to be used when there is none. Lines whose fields are all empty
// are skipped.
Topic_Csv_Import Import_Topic_Csv(QByteArrayView bytes, Topic_Table_Kind kind);

// The findings on what the device will do (ranges, overlaps, topics, templates...) that the
// imported rows would bring, with the other table as it stands: one line each, naming the sheet
// line and column ("Line 3, column 6 (Position): warning: ..."). They never refuse an import.
QStringList Import_Finding_Lines(const Topic_Csv_Import& imported, const Topic_Table_Data& other,
                                 const String_Table& strings);

} // namespace kt
