// SPDX-License-Identifier: MIT
// The CSV reader and writer: records, quoting, line breaks, separators and the faults of a text.
#include <gtest/gtest.h>

#include "sheet_test_support.h"
#include "sheets/csv.h"

namespace kt {
namespace {

using test::L;
using test::U;

struct Read_Case {
    const char* name;
    QByteArray bytes;
    QChar separator;
    QList<QStringList> records;
    QList<int> lines;
};

// The separator is the first comma or semicolon the header shows outside quotes. For "a;b,c" that
// is ';', so "b,c" stays one field. A quote opens quoting only at the start of a field; elsewhere
// it is an ordinary character.
TEST(Csv_Reader, Reads_Records_As_Rfc_4180_Describes)
{
    const Read_Case cases[] = {
        {"crlf", "a,b\r\n1,2\r\n", u',', {L({"a", "b"}), L({"1", "2"})}, {1, 2}},
        {"no final break", "a,b\n1,2", u',', {L({"a", "b"}), L({"1", "2"})}, {1, 2}},
        {"bom and semicolons",
         "\xEF\xBB\xBF"
         "a;b\n\"x;y\";\"he said \"\"hi\"\"\"\n",
         u';',
         {L({"a", "b"}), L({"x;y", "he said \"hi\""})},
         {1, 2}},
        {"the header's first separator wins", "a;b,c\n1;2,3\n", u';', {L({"a", "b,c"}), L({"1", "2,3"})}, {1, 2}},
        {"a quoted first field is skipped", "\"x,\"\"y\";b\n", u';', {L({"x,\"y", "b"})}, {1}},
        {"a quote inside the first field is a character", "a\"b;c,d\n", u';', {L({"a\"b", "c,d"})}, {1}},
        {"quoted line breaks kept as they stand",
         "a,b\n\"l1\r\nl2\nl3\",z\nq,r\n",
         u',',
         {L({"a", "b"}), L({"l1\r\nl2\nl3", "z"}), L({"q", "r"})},
         {1, 2, 5}},
        {"blank lines skipped", "a\n\nb\r\n\r\n", u',', {L({"a"}), L({"b"})}, {1, 3}},
        {"empty fields", "a,,\n,,\n", u',', {L({"a", "", ""}), L({"", "", ""})}, {1, 2}},
        {"a quote inside an unquoted field is a character", "a,b\"c\n", u',', {L({"a", "b\"c"})}, {1}},
        {"carriage returns alone end records", "a,b\r1,2\r", u',', {L({"a", "b"}), L({"1", "2"})}, {1, 2}},
        {"non-ASCII", "Größe,温度\n", u',', {L({"Größe", "温度"})}, {1}},
        {"empty quoted field and blanks kept", "\"\", a ,\" b \"\n", u',', {L({"", " a ", " b "})}, {1}},
    };
    for (const Read_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case here must read without a fault, so Ok() is asserted before anything else is
        // compared.
        const Csv_Sheet sheet = Read_Csv(c.bytes);
        ASSERT_TRUE(sheet.Ok());
        EXPECT_EQ(sheet.style.separator, c.separator);
        QList<QStringList> records;
        QList<int> lines;
        for (const Csv_Record& r : sheet.records) {
            records.append(r.fields);
            lines.append(r.line);
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(lines, c.lines);
    }
}

// Each broken text must give its fault, the line and the 1-based column where it is found, and
// that column's header name. Column 0 with no name marks a fault of the whole text: bad UTF-8 or
// no header.
TEST(Csv_Reader, Names_The_Line_And_Field_Of_A_Broken_Text)
{
    const struct {
        QByteArray bytes;
        Csv_Fault fault;
        int line;
        int column;
        const char* column_name;
    } cases[] = {
        {"a,b\n1,\"open\nstill open", Csv_Fault::Open_Quote, 2, 2, "b"},
        {"a,b\n1,2\n\"x\"y,3\n", Csv_Fault::After_Quote, 3, 1, "a"},
        {"a, b \n1,\"two\nlines\" z,3\n", Csv_Fault::After_Quote, 3, 2, "b"},
        {"a,b\n1,2,\"3\"x\n", Csv_Fault::After_Quote, 2, 3, ""},   // beyond the header
        {"\"Topic\"x,b\n", Csv_Fault::After_Quote, 1, 1, "Topic"}, // in the header itself
        {"a,\"b\n", Csv_Fault::Open_Quote, 1, 2, ""},
        {"a,b\n1,2\nok,\xC3\x28\n", Csv_Fault::Not_Utf8, 3, 0, ""},
        {"a\r\nb\r\n\xFF", Csv_Fault::Not_Utf8, 3, 0, ""},
        {"a\n\xE2\x82", Csv_Fault::Not_Utf8, 2, 0, ""}, // a sequence cut short at the end
        {"", Csv_Fault::No_Header, 1, 0, ""},
        {"\xEF\xBB\xBF\r\n\n", Csv_Fault::No_Header, 1, 0, ""},
        // A NUL character, which no document can hold, in a plain or a quoted field.
        {QByteArray("a,b\n1,x\0y\n", 10), Csv_Fault::Nul, 2, 2, "b"},
        {QByteArray("a,b\n1,2\n\"x\ny\0\",3\n", 17), Csv_Fault::Nul, 4, 1, "a"},
        {QByteArray("a\0,b\n", 5), Csv_Fault::Nul, 1, 1, ""},
        {QByteArray("a,b\n\0\n", 6), Csv_Fault::Nul, 2, 1, "a"},
    };
    // A text with a fault gives no records at all, not the ones read before the fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        const Csv_Sheet sheet = Read_Csv(c.bytes);
        EXPECT_EQ(sheet.fault, c.fault);
        EXPECT_EQ(sheet.fault_line, c.line);
        EXPECT_EQ(sheet.fault_column, c.column);
        // The header name is compared trimmed. In " b " the field is column 2, and its name is
        // "b".
        EXPECT_EQ(sheet.fault_column_name, U(c.column_name));
        EXPECT_TRUE(sheet.records.isEmpty());
    }
}

// The style holds the separator, the line end of the header's own line and whether a byte order
// mark led the text. A text with no line end gets "\r\n", and blank lines before the header don't
// decide the line end.
TEST(Csv_Reader, Keeps_The_Layout_Of_The_Header_For_Writing_The_Same_File)
{
    const struct {
        QByteArray bytes;
        Csv_Style style;
    } cases[] = {
        {"a,b\r\n1,2\n", {u',', QStringLiteral("\r\n"), false}},
        {"\xEF\xBB\xBF"
         "a;b\n",
         {u';', QStringLiteral("\n"), true}},
        {"a\r", {u',', QStringLiteral("\r"), false}},
        {"a", {u',', QStringLiteral("\r\n"), false}},
        {"\r\n\n\ra;b\n", {u';', QStringLiteral("\n"), false}}, // blank lines before the header
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(Read_Csv(c.bytes).style, c.style);
    }
}

TEST(Csv_Writer, Quotes_Only_What_Needs_It_And_Reads_Back_The_Same)
{
    // The default style writes a byte order mark, commas and "\r\n". A field is quoted only when
    // it holds the separator, a quote, CR or LF, and its quotes are doubled. Blanks, and "i;j"
    // under commas, go out as they are.
    EXPECT_EQ(Write_Csv({L({"a", "b,c", "d\"e", " f ", "g\nh", "", "i;j", "k\rl"})}),
              QByteArray("\xEF\xBB\xBF"
                         "a,\"b,c\",\"d\"\"e\", f ,\"g\nh\",,i;j,\"k\rl\"\r\n"));
    EXPECT_EQ(Write_Csv({L({"a", "i;j"}), L({"1", "2"})}, Csv_Style{u';', QStringLiteral("\n"), false}),
              QByteArray("a;\"i;j\"\n1;2\n"));
    // The header's first field never shows a reader the wrong separator.
    EXPECT_EQ(Write_Csv({L({"a,b", "c"}), L({"1,2", "3"})}, Csv_Style{u';', QStringLiteral("\n"), false}),
              QByteArray("\"a,b\";c\n1,2;3\n"));

    // These fields hold non-ASCII text, CR LF, a lone CR, a tab, a lone quote and empty fields.
    // Each separator's write then read must give back the same fields and style.
    const QList<QStringList> records = {
        L({"Topic", "Template", "Mnemonic"}),
        L({"Anlage/Größe/温度", "{\"v\":$VALUE$,\r\n\"u\":\"°C\"}", "tab\tend "}),
        L({"a,b;c", "\"", "line\rbreak"}),
        L({"", "", "x"}),
    };
    for (const QChar separator : {QChar(u','), QChar(u';')}) {
        const Csv_Style style{separator, QStringLiteral("\r\n"), true};
        const Csv_Sheet sheet = Read_Csv(Write_Csv(records, style));
        ASSERT_TRUE(sheet.Ok());
        EXPECT_EQ(sheet.style, style);
        QList<QStringList> read;
        for (const Csv_Record& r : sheet.records)
            read.append(r.fields);
        EXPECT_EQ(read, records);
    }
}

} // namespace
} // namespace kt
