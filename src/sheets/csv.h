// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include "storage/bounded_file.h"

namespace kt {

// Files larger than this are not read as sheets: the one limit of every file the program reads.
inline constexpr qint64 Csv_File_Limit = Max_Input_File_Size;

// What is wrong with a sheet's text, before any cell is looked at.
enum class Csv_Fault {
    None,
    Not_Utf8,    // the bytes are not valid UTF-8
    Open_Quote,  // a quoted field runs to the end of the file
    After_Quote, // a character other than the separator or a line break follows a closing quote
    No_Header,   // the text holds no record at all
    Nul,         // a field holds the character U+0000, which no document can hold
};

// How a sheet's text is laid out: its separator, its line end and whether it starts with a
// byte-order mark. The default is what the program writes.
struct Csv_Style final {
    QChar separator = u',';
    QString line_break = QStringLiteral("\r\n");
    bool bom = true;

    bool operator==(const Csv_Style&) const = default;
};

// One record: its fields and the line of the file on which it starts (1 for the first line).
struct Csv_Record final {
    QStringList fields;
    int line = 0;
};

struct Csv_Sheet final {
    Csv_Style style;           // the header's separator and line end, the byte-order mark if there was one
    QList<Csv_Record> records; // the header first; lines holding nothing are left out
    Csv_Fault fault = Csv_Fault::None;
    int fault_line = 0;        // where the fault was found
    int fault_column = 0;      // the field (from 1) in which it was found, 0 when none
    QString fault_column_name; // the header's name of that field (trimmed), empty when it has none

    bool Ok() const { return fault == Csv_Fault::None; }
};

// Reads a comma- or semicolon-separated text as RFC 4180 describes it: fields in double quotes may
// hold separators, line breaks and doubled quotes; records end with CR LF, LF or CR. A UTF-8
// byte-order mark is skipped. The separator is the first comma or semicolon of the header record
// outside quotes (a comma when the header has neither). A record that holds only one empty field
// (a blank line) is left out. A quote inside an unquoted field is kept as a character.
Csv_Sheet Read_Csv(QByteArrayView bytes);

// Writes records as RFC 4180 text in UTF-8: by default with a byte-order mark, so that spreadsheet
// programs take it for UTF-8, commas and CR LF; a sheet read before may ask for its own style. A
// field is quoted only when it holds the separator, a quote or a line break.
QByteArray Write_Csv(const QList<QStringList>& records, const Csv_Style& style = {});

// Spreadsheet programs run a cell that begins with "=", "+", "-", "@", a tab or a carriage return
// as a formula. A written cell that begins with one of them, or with an apostrophe, gets one
// apostrophe in front (the spreadsheets' own mark of a text cell); a read cell loses the first of
// two leading apostrophes or the apostrophe before one of those characters, and is otherwise
// taken as it stands. So every cell reads back exactly as it was written, and a hand-made cell
// such as "'note" keeps its apostrophe.
QString Csv_Protect_Cell(const QString& cell);
QString Csv_Unprotect_Cell(const QString& cell);

// Reads a whole file of at most Csv_File_Limit bytes through the bounded reader (a link, a pipe or
// a device is refused); error is the reason when it cannot.
QByteArray Read_Sheet_File(const QString& path, QString& error);

} // namespace kt
