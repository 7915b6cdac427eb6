// SPDX-License-Identifier: MIT
#include "sheets/topic_csv.h"

#include <vector>

#include "check/configuration_check.h"
#include "check/finding.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The table columns that a sheet carries, in document order.
std::vector<int> Stored_Columns(Topic_Table_Kind kind)
{
    // Column 0 is skipped, as is any column without an attribute name. The kept values are table
    // column numbers, so the header and every exported record list their fields in the same order.
    std::vector<int> stored;
    const QList<Topic_Column>& columns = Topic_Columns(kind);
    for (int c = 1; c < columns.size(); ++c) {
        if (columns.at(c).attribute)
            stored.push_back(c);
    }
    return stored;
}

// The texts a list or check-box column can hold besides the empty one; empty for free text.
QStringList Allowed_Items(const Topic_Column& column)
{
    if (column.editor == Topic_Editor_Kind::Check_Box)
        return {QStringLiteral("Y"), QStringLiteral("N")};
    if (column.editor == Topic_Editor_Kind::List)
        return column.items;
    return {};
}

// The checks one imported row must pass before the table may take it: the editor's rules. Any
// further check of a row (the device findings of the configuration check) joins here, reporting
// through the same problem list.
void Check_Imported_Row(const Topic_Table_Data& table, int row, int line, const std::vector<int>& field_of_column,
                        QList<Sheet_Problem>& problems)
{
    const bool publish = table.Kind() == Topic_Table_Kind::Publish;
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    const auto where = [&](int column) {
        Sheet_Problem problem;
        problem.line = line;
        // field_of_column gives the sheet field (from 1) that fills a table column, so a problem
        // points at the field in the file, not the table position. A column the sheet lacks gets
        // 0, which Sheet_Problem_Text shows as the whole line.
        problem.column = field_of_column[static_cast<std::size_t>(column)];
        problem.column_name = QString::fromUtf8(columns.at(column).attribute);
        return problem;
    };

    // A blank topic in column 1 is reported here, and the rule checks below may add further
    // problems for the same row.
    if (Topic_Blank(table.Cell(row, 1))) {
        Sheet_Problem problem = where(1);
        problem.text = text::Sheet_Empty_Topic;
        problems.append(problem);
    }
    for (int c = 1; c < columns.size(); ++c) {
        const QStringList items = Allowed_Items(columns.at(c));
        const QString& cell = table.Cell(row, c);
        // Free-text columns, columns without a name, empty cells and cells that match an item
        // exactly (case counts) pass. A "y" in a check-box column is reported together with the
        // list "Y, N".
        if (items.isEmpty() || !columns.at(c).attribute || cell.isEmpty() || items.contains(cell))
            continue;
        Sheet_Problem problem = where(c);
        problem.text = text::Sheet_Not_Item;
        problem.args = {cell, items.join(QStringLiteral(", "))};
        problems.append(problem);
    }
    const int byte_count = publish ? Topic_Byte_IN : Topic_Byte_OUT;
    // Each rule break names the table column it concerns. Its suffix is kept apart so that
    // Sheet_Problem_Text appends it after filling the arguments.
    for (const Topic_Rule_Break& broken : Check_Topic_Row(table, row, byte_count)) {
        Sheet_Problem problem = where(broken.column);
        problem.text = broken.rule_text;
        problem.suffix = broken.suffix;
        problems.append(problem);
    }
}

} // namespace

// The names are the columns' attribute texts in table order; Import_Topic_Csv matches them back
// without regard to case.
QStringList Topic_Csv_Header(Topic_Table_Kind kind)
{
    QStringList header;
    const QList<Topic_Column>& columns = Topic_Columns(kind);
    for (const int c : Stored_Columns(kind))
        header.append(QString::fromUtf8(columns.at(c).attribute));
    return header;
}

QByteArray Export_Topic_Csv(const Topic_Table_Data& table, const Csv_Style& style)
{
    const std::vector<int> stored = Stored_Columns(table.Kind());
    QList<QStringList> records;
    // The header comes first, then table rows 1 to Topic_List_Length. Every cell goes through
    // Csv_Protect_Cell, so no cell starts like a formula, and an import's Csv_Unprotect_Cell
    // restores it exactly.
    records.append(Topic_Csv_Header(table.Kind()));
    const int rows = Topic_List_Length(table);
    for (int row = 1; row <= rows; ++row) {
        QStringList record;
        record.reserve(static_cast<qsizetype>(stored.size()));
        for (const int c : stored)
            record.append(Csv_Protect_Cell(table.Cell(row, c)));
        records.append(record);
    }
    // Passing style lets an imported sheet be written back with its own separator, line end and
    // byte-order mark.
    return Write_Csv(records, style);
}

Topic_Csv_Import Import_Topic_Csv(QByteArrayView bytes, Topic_Table_Kind kind)
{
    Topic_Csv_Import result(kind);
    const Csv_Sheet sheet = Read_Csv(bytes);
    // A text fault ends the import with that single problem and no rows, and the style stays at
    // its default.
    if (!sheet.Ok()) {
        result.problems.append(Csv_Fault_Problem(sheet));
        return result;
    }
    result.style = sheet.style;

    // The header: which table column each field fills (0 for an ignored field with no name).
    const QList<Topic_Column>& columns = Topic_Columns(kind);
    const Csv_Record& header = sheet.records.front();
    // column_of_field gives each header field (from 0) its table column, or 0 for a field that
    // fills none. field_of_column is its inverse, indexed by table column.
    std::vector<int> column_of_field(static_cast<std::size_t>(header.fields.size()), 0);
    std::vector<int> field_of_column(static_cast<std::size_t>(columns.size()), 0);
    const auto header_problem = [&](int field, int text, const QString& arg) {
        Sheet_Problem problem;
        problem.line = header.line;
        problem.column = field;
        problem.column_name = field > 0 ? header.fields[field - 1].trimmed() : QString();
        problem.text = text;
        problem.args = {arg};
        result.problems.append(problem);
    };
    for (qsizetype f = 0; f < header.fields.size(); ++f) {
        // Names are trimmed and compared without regard to case, so a name with surrounding spaces
        // or in other letter case still finds its column.
        const QString name = header.fields[f].trimmed();
        if (name.isEmpty())
            continue;
        int found = 0;
        for (int c = 1; c < columns.size() && found == 0; ++c) {
            if (columns.at(c).attribute &&
                name.compare(QString::fromUtf8(columns.at(c).attribute), Qt::CaseInsensitive) == 0)
                found = c;
        }
        const int field = static_cast<int>(f) + 1;
        // An unknown name and a second field naming an already taken column are both header
        // problems. The first field with a given name keeps the column.
        if (found == 0) {
            header_problem(field, text::Sheet_Unknown_Column, name);
        } else if (field_of_column[static_cast<std::size_t>(found)] != 0) {
            header_problem(field, text::Sheet_Twice_Column, name);
        } else {
            field_of_column[static_cast<std::size_t>(found)] = field;
            column_of_field[static_cast<std::size_t>(f)] = found;
        }
    }
    // A required column the header never names is reported with field 0, so the message gives only
    // the header's line and the column's name as its argument.
    for (int c = 1; c < columns.size(); ++c) {
        const Topic_Column& column = columns.at(c);
        if (column.rule == Topic_Attribute_Rule::Required && field_of_column[static_cast<std::size_t>(c)] == 0)
            header_problem(0, text::Sheet_Missing_Column, QString::fromUtf8(column.attribute));
    }
    // Any header problem ends the import before a row is read, because the records could not be
    // mapped onto table columns.
    if (!result.problems.isEmpty())
        return result;

    const QString no_flag = QStringLiteral("N");
    for (qsizetype r = 1; r < sheet.records.size(); ++r) {
        const Csv_Record& record = sheet.records[r];
        // A record whose fields are all empty, such as a line of only separators, is skipped and
        // takes no row.
        bool all_empty = true;
        for (const QString& field : record.fields)
            all_empty = all_empty && field.isEmpty();
        if (all_empty)
            continue;

        bool extra = false;
        for (qsizetype f = header.fields.size(); f < record.fields.size(); ++f)
            extra = extra || !record.fields[f].isEmpty();
        // Too few fields is an error, while extra fields pass only when empty. With a 3-field
        // header, "a,b,c," passes, but "a,b" is reported with args {"2", "3"}.
        if (record.fields.size() < header.fields.size() || extra) {
            Sheet_Problem problem;
            problem.line = record.line;
            problem.text = text::Sheet_Field_Count;
            problem.args = {QString::number(record.fields.size()), QString::number(header.fields.size())};
            result.problems.append(problem);
            continue;
        }
        bool unnamed = false;
        for (qsizetype f = 0; f < header.fields.size(); ++f) {
            // Only the first non-empty value under an unnamed field is reported for each record,
            // and the row is still imported.
            if (column_of_field[static_cast<std::size_t>(f)] == 0 && !record.fields[f].isEmpty() && !unnamed) {
                // A value under a column without a name would be lost.
                Sheet_Problem problem;
                problem.line = record.line;
                problem.column = static_cast<int>(f) + 1;
                problem.text = text::Sheet_Unknown_Column;
                problem.args = {QString()};
                result.problems.append(problem);
                unnamed = true;
            }
        }
        // The limit is checked before a row is taken. Once Topic_Data_Rows rows are filled, the
        // next non-empty record is reported once and the rest of the sheet is not read.
        if (result.rows == Topic_Data_Rows) {
            Sheet_Problem problem;
            problem.line = record.line;
            problem.text = text::Sheet_Too_Many_Rows;
            problem.args = {QString::number(Topic_Data_Rows)};
            result.problems.append(problem);
            break;
        }

        // Rows are numbered from 1 and count only records that passed the field-count check.
        const int row = ++result.rows;
        for (int c = 1; c < columns.size(); ++c) {
            const Topic_Column& column = columns.at(c);
            const int field = field_of_column[static_cast<std::size_t>(c)];
            // Columns without an attribute get their load_fill text, and optional flags absent
            // from the sheet get "N". Any other column absent from the sheet is not set.
            if (!column.attribute)
                result.table.Set_Cell(row, c, column.load_fill);
            else if (field > 0)
                result.table.Set_Cell(row, c, Csv_Unprotect_Cell(record.fields[field - 1]));
            else if (column.rule == Topic_Attribute_Rule::Optional_Flag)
                result.table.Set_Cell(row, c, no_flag);
        }
        // row_lines holds the file line of each imported row at index row - 1, which
        // Import_Finding_Lines uses to map findings back to the file.
        result.row_lines.append(record.line);
        Check_Imported_Row(result.table, row, record.line, field_of_column, result.problems);
    }
    return result;
}

QStringList Import_Finding_Lines(const Topic_Csv_Import& imported, const Topic_Table_Data& other,
                                 const String_Table& strings)
{
    // The imported table is put on its own side and other on the opposite side, so the
    // configuration check sees one publish and one subscribe table.
    const bool publish = imported.table.Kind() == Topic_Table_Kind::Publish;
    const Topic_Table_Data& pub = publish ? imported.table : other;
    const Topic_Table_Data& sub = publish ? other : imported.table;
    const QString section = publish ? QStringLiteral("MQTT_Publish") : QStringLiteral("MQTT_Subscribe");
    QStringList lines;
    for (const Finding& f : Check_Topic_Tables_Findings(pub, sub)) {
        // Only findings in the imported table's section whose row is covered by row_lines are
        // kept. Findings on the other table, or with row 0, are dropped.
        if (f.section != section || f.row < 1 || f.row > imported.row_lines.size())
            continue;
        const int line = imported.row_lines.at(f.row - 1);
        const QString where = f.element.isEmpty() ? QStringLiteral("Line %1").arg(line)
                                                  : QStringLiteral("Line %1 (%2)").arg(line).arg(f.element);
        lines.append(QStringLiteral("%1: %2: %3").arg(where, Severity_Keyword(f.severity), f.Text(strings)));
    }
    return lines;
}

} // namespace kt
