// SPDX-License-Identifier: MIT
#include "sheets/csv.h"

#include <QStringDecoder>

#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

bool Is_Break(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// The line (from 1) of the first byte sequence that is not UTF-8, counting CR LF, LF and CR as
// one line break each, as the reader does; 0 when the bytes are valid.
int First_Bad_Line(QByteArrayView bytes)
{
    int line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        // A multi-byte sequence never holds a CR or LF byte, so each line decodes by itself.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString ignored = decoder.decode(bytes.sliced(start, end - start));
        if (decoder.hasError())
            return line;
        if (end >= bytes.size())
            break;
        end += (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        start = end;
        ++line;
    }
    return 0;
}

// The separator of the header record (the first line that is not blank): the comma or semicolon
// that follows its first field. A quote opens a field only at its start, as in the records.
QChar Header_Separator(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && Is_Break(text[i]))
        ++i;
    if (i < n && text[i] == u'"') {
        for (++i; i < n; ++i) {
            if (text[i] == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
        }
    }
    for (; i < n && !Is_Break(text[i]); ++i) {
        if (text[i] == u',' || text[i] == u';')
            return text[i];
    }
    return u',';
}

// The characters that make a spreadsheet take a cell for a formula, and the apostrophe that
// marks a text cell.
bool Needs_Apostrophe(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r' || c == u'\'';
}

bool Needs_Quotes(const QString& field, QChar separator)
{
    for (const QChar c : field) {
        if (c == separator || c == u'"' || Is_Break(c))
            return true;
    }
    return false;
}

} // namespace

Csv_Sheet Read_Csv(QByteArrayView bytes)
{
    Csv_Sheet sheet;
    if (const int bad = First_Bad_Line(bytes); bad != 0) {
        sheet.fault = Csv_Fault::Not_Utf8;
        sheet.fault_line = bad;
        return sheet;
    }
    // The decoder drops a byte-order mark at the start.
    sheet.style.bom = bytes.startsWith("\xEF\xBB\xBF");
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);

    const QChar separator = Header_Separator(text);
    sheet.style.separator = separator;
    int line = 1;
    Csv_Record record;
    record.line = line;
    QString field;
    bool field_start = true;
    const auto fail = [&sheet, &field](Csv_Fault fault, int at_line, int column) {
        sheet.fault = fault;
        sheet.fault_line = at_line;
        sheet.fault_column = column;
        // The column's name from the header; in the header itself, the field as far as it was read
        // when that is a whole name (text after its closing quote).
        if (column > 0 && !sheet.records.isEmpty())
            sheet.fault_column_name = sheet.records.front().fields.value(column - 1).trimmed();
        else if (column > 0 && fault == Csv_Fault::After_Quote)
            sheet.fault_column_name = field.trimmed();
        sheet.records.clear();
        return sheet;
    };
    const QChar nul(0);
    const auto end_record = [&] {
        record.fields.append(field);
        field.clear();
        const bool blank = record.fields.size() == 1 && record.fields.front().isEmpty();
        if (!blank)
            sheet.records.append(std::move(record));
        record = Csv_Record();
        field_start = true;
    };

    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (field_start && c == u'"') {
            const int opened = line;
            ++i;
            for (;;) {
                if (i >= n)
                    return fail(Csv_Fault::Open_Quote, opened, static_cast<int>(record.fields.size()) + 1);
                const QChar q = text[i];
                if (q == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // Line breaks inside quotes belong to the field as they stand.
                if (q == u'\n' || (q == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')))
                    ++line;
                else if (q == nul)
                    return fail(Csv_Fault::Nul, line, static_cast<int>(record.fields.size()) + 1);
                field += q;
                ++i;
            }
            if (i < n && text[i] != separator && !Is_Break(text[i]))
                return fail(Csv_Fault::After_Quote, line, static_cast<int>(record.fields.size()) + 1);
            field_start = false;
            continue;
        }
        if (c == separator) {
            record.fields.append(field);
            field.clear();
            field_start = true;
            ++i;
            continue;
        }
        if (Is_Break(c)) {
            const bool crlf = c == u'\r' && i + 1 < n && text[i + 1] == u'\n';
            const bool header = sheet.records.isEmpty();
            i += crlf ? 2 : 1;
            end_record();
            // The line end of the sheet is the one that ends its header.
            if (header && !sheet.records.isEmpty())
                sheet.style.line_break = crlf ? QStringLiteral("\r\n") : QString(c);
            ++line;
            record.line = line;
            continue;
        }
        // A run of plain characters is taken at once.
        qsizetype end = i + 1;
        while (end < n && text[end] != separator && !Is_Break(text[end]))
            ++end;
        const QStringView run = QStringView(text).sliced(i, end - i);
        if (run.contains(nul))
            return fail(Csv_Fault::Nul, line, static_cast<int>(record.fields.size()) + 1);
        field += run;
        i = end;
        field_start = false;
    }
    if (!(field_start && record.fields.isEmpty() && field.isEmpty()))
        end_record();
    if (sheet.records.isEmpty())
        return fail(Csv_Fault::No_Header, 1, 0);
    return sheet;
}

QByteArray Write_Csv(const QList<QStringList>& records, const Csv_Style& style)
{
    const QChar separator = style.separator;
    QString text;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const QStringList& record = records[r];
        for (qsizetype f = 0; f < record.size(); ++f) {
            if (f > 0)
                text += separator;
            const QString& field = record[f];
            // The header's first field tells a reader the separator, so it may hold neither
            // separator unquoted; nor may it start with U+FEFF, which a reader takes for a
            // byte-order mark at the start of a file.
            const bool first = r == 0 && f == 0;
            if (Needs_Quotes(field, separator) ||
                (first && (field.contains(u',') || field.contains(u';') || field.startsWith(QChar(0xFEFF))))) {
                text += u'"';
                text += QString(field).replace(u'"', QStringLiteral("\"\""));
                text += u'"';
            } else {
                text += field;
            }
        }
        text += style.line_break;
    }
    return style.bom ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : text.toUtf8();
}

QString Csv_Protect_Cell(const QString& cell)
{
    return !cell.isEmpty() && Needs_Apostrophe(cell.front()) ? u'\'' + cell : cell;
}

QString Csv_Unprotect_Cell(const QString& cell)
{
    return cell.size() >= 2 && cell.front() == u'\'' && Needs_Apostrophe(cell[1]) ? cell.mid(1) : cell;
}

QByteArray Read_Sheet_File(const QString& path, QString& error)
{
    // Through the one bounded reader: never a link, never a pipe or device, never beyond the limit.
    File_Read read = Read_Bounded_File(path, Csv_File_Limit);
    switch (read.status) {
    case File_Read_Status::Ok:
        error.clear();
        return std::move(read.bytes);
    case File_Read_Status::Absent:
        error = Current_Text(text::Csv_File_Missing);
        return {};
    case File_Read_Status::Failed:
        break;
    }
    error = read.error;
    return {};
}

} // namespace kt
