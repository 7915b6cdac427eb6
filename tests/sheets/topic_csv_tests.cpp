// SPDX-License-Identifier: MIT
// Topic tables to CSV and back: the same document byte for byte, and every problem of an import
// reported with its line and column.
#include <gtest/gtest.h>

#include "sheet_test_support.h"
#include "sheets/csv.h"
#include "sheets/topic_csv.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "text/text_ids.h"

namespace kt {
namespace {

using test::L;
using test::U;

// Fills a row from its stored columns in document order.
void Set_Row(Topic_Table_Data& table, int row, const QStringList& stored)
{
    // Checks the topic-table CSV layer directly, without the command-line program or the editor.
    // Export_Topic_Csv writes a table in a Csv_Style of separator, line end and a flag.
    // Import_Topic_Csv reads a sheet back into a table and returns the row count, the style it
    // found and a list of Sheet_Problem entries, each with a line, a column and a text id.
    // Sheet_Problem_List and Sheet_Problem_Text render those problems through a String_Table, and
    // Read_Csv gives the raw fields. The tests compare serialized documents or exported bytes byte
    // for byte.
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    qsizetype next = 0;
    // Column 0 is skipped. A column marked attribute takes the next stored value, any other gets
    // its load_fill, and value() gives empty text once the list runs out.
    for (int c = 1; c < columns.size(); ++c) {
        if (columns.at(c).attribute)
            table.Set_Cell(row, c, stored.value(next++));
        else
            table.Set_Cell(row, c, columns.at(c).load_fill);
    }
}

// A document holding what a sheet can break: separators, quotes, line breaks of every kind in
// templates, non-ASCII topics, blanks at the ends, XML's reserved characters.
QByteArray Tricky_Document()
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    // Row 1 mixes non-ASCII letters in the Topic, a CRLF in the Template and blanks at both ends
    // of the Mnemonic.
    Set_Row(publish, 1,
            L({"Anlage/Größe/温度", "Y", "1", "Int", "2", "0", "", "", "{\"v\":$VALUE$,\r\n\"u\":\"°C\"}", "Y", "N",
               "Y", "1000", " leading and trailing "}));
    // Row 2 puts both separators in the Topic, a lone LF and a lone CR in the Template, an empty
    // QoS, and XML's reserved characters in the Mnemonic.
    Set_Row(publish, 2,
            L({"a,b;c", "N", "", "String", "20", "1439", "10.0.0.1", "in", "line1\nline2\rline3", "", "", "", "",
               "say \"hi\" & <bye>"}));
    // The subscribe row has a Template quoted as a whole and a semicolon in its Mnemonic.
    Set_Row(subscribe, 1, L({"plant/+/cmd", "", "2", "Float", "8", "100", "", "502", "TCP", "", "\"$VALUE$\"", "m;1"}));
    return Serialize_Topic_Document(publish, subscribe);
}

TEST(Topic_Csv, Export_Then_Import_Gives_The_Same_Document_Byte_For_Byte)
{
    const QByteArray document = Tricky_Document();
    // Both separators are tried, since each of them appears inside a field of the tricky document.
    for (const QChar separator : {QChar(u','), QChar(u';')}) {
        SCOPED_TRACE(separator.toLatin1());
        // The tables come from parsing the serialized document, so they hold what loading a file
        // gives.
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(document.constData(), static_cast<size_t>(document.size())));
        Topic_Table_Data publish(Topic_Table_Kind::Publish);
        Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
        ASSERT_TRUE(Read_Topic_Document(doc, publish, subscribe).Ok());

        const Topic_Csv_Import pub = Import_Topic_Csv(
            Export_Topic_Csv(publish, Csv_Style{separator, QStringLiteral("\r\n"), true}), Topic_Table_Kind::Publish);
        const Topic_Csv_Import sub =
            Import_Topic_Csv(Export_Topic_Csv(subscribe, Csv_Style{separator, QStringLiteral("\r\n"), true}),
                             Topic_Table_Kind::Subscribe);
        // The problem list is rendered only when an import fails, to show why.
        ASSERT_TRUE(pub.Ok()) << Sheet_Problem_List(pub.problems, String_Table()).toStdString();
        ASSERT_TRUE(sub.Ok()) << Sheet_Problem_List(sub.problems, String_Table()).toStdString();
        EXPECT_EQ(pub.rows, 2);
        EXPECT_EQ(sub.rows, 1);
        // The document built from the imported tables must equal the original byte for byte.
        EXPECT_EQ(Serialize_Topic_Document(pub.table, sub.table), document);
    }
}

TEST(Topic_Csv, Export_Has_The_Document_Names_As_Header_And_Stops_At_The_First_Empty_Topic)
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Set_Row(publish, 1, L({"t", "N", "0", "Int", "1", "0", "", "", "$VALUE$", "N", "N", "N", "", "m"}));
    // Row 2 is left empty, so row 3 lies after the first empty Topic.
    Set_Row(publish, 3, L({"after the gap", "N", "0", "Int", "1", "0", "", "", "", "N", "N", "N", "", "m"}));
    // The default export starts with the UTF-8 byte-order mark, uses commas and CRLF, and names
    // the columns as the document does. It ends with row 1, so the row after the gap is not
    // written.
    EXPECT_EQ(Export_Topic_Csv(publish),
              QByteArray("\xEF\xBB\xBF"
                         "Topic,Retained,QoS,DataType,Dimension,Position,IPAddress,InputTemplate,Template,OnChange,"
                         "OnCMD,OnTimer,Time,Mnemonic\r\n"
                         "t,N,0,Int,1,0,,,$VALUE$,N,N,N,,m\r\n"));
    // The subscribe header has Port and EthType where publish has OnChange, OnCMD, OnTimer and
    // Time.
    EXPECT_EQ(Topic_Csv_Header(Topic_Table_Kind::Subscribe),
              L({"Topic", "Retained", "QoS", "DataType", "Dimension", "Position", "IPAddress", "Port", "EthType",
                 "InputTemplate", "Template", "Mnemonic"}));
}

TEST(Topic_Csv, A_Spreadsheet_File_With_Semicolons_Comes_Back_Unchanged)
{
    // As a spreadsheet program saves it: semicolons, quoted line breaks, columns in its own order,
    // optional columns left out, LF line ends.
    const QByteArray sheet = "\xEF\xBB\xBF"
                             "Topic;QoS;Retained;DataType;Dimension;Position;Template;Mnemonic\n"
                             "a/b;1;N;Int;4;10;\"{\"\"x\"\":$VALUE$;\r\n\"\"y\"\":1}\";first\n"
                             "c/d;;Y;String;32;20;\"two\nlines\";\"semi;colon\"\n";
    const Topic_Csv_Import imported = Import_Topic_Csv(sheet, Topic_Table_Kind::Publish);
    ASSERT_TRUE(imported.Ok()) << Sheet_Problem_List(imported.problems, String_Table()).toStdString();
    EXPECT_EQ(imported.rows, 2);
    // Doubled quotes inside the quoted field become single, and the CRLF inside the quotes stays
    // in the cell.
    EXPECT_EQ(imported.table.Cell(1, Publish_Col::Template), U("{\"x\":$VALUE$;\r\n\"y\":1}"));
    // An empty QoS field stays empty rather than taking a default.
    EXPECT_EQ(imported.table.Cell(2, Publish_Col::QoS), QString());
    EXPECT_EQ(imported.table.Cell(2, Publish_Col::On_Timer), U("N")); // absent, as a document without it
    // Swap, which is not among the exported column names, also reads N.
    EXPECT_EQ(imported.table.Cell(2, Publish_Col::Swap), U("N"));

    // Exported again in the sheet's own layout, in the document's column order.
    const QByteArray again = Export_Topic_Csv(imported.table, imported.style);
    EXPECT_EQ(again, QByteArray("\xEF\xBB\xBF"
                                "Topic;Retained;QoS;DataType;Dimension;Position;IPAddress;InputTemplate;Template;"
                                "OnChange;OnCMD;OnTimer;Time;Mnemonic\n"
                                "a/b;N;1;Int;4;10;;;\"{\"\"x\"\":$VALUE$;\r\n\"\"y\"\":1}\";N;N;N;;first\n"
                                "c/d;Y;;String;32;20;;;\"two\nlines\";N;N;N;;\"semi;colon\"\n"));
    // A second import and export changes nothing, so the first export is already stable.
    const Topic_Csv_Import twice = Import_Topic_Csv(again, Topic_Table_Kind::Publish);
    ASSERT_TRUE(twice.Ok());
    EXPECT_EQ(Export_Topic_Csv(twice.table, twice.style), again);
}

// One expected finding. line counts sheet lines with the header as 1. column counts from 1 and is
// 0 for a finding about a whole line or the header as a whole. text is a message id, given by name
// or as a number.
struct Expected_Problem {
    int line;
    int column;
    int text;
    // Compared with the problem's suffix followed by its first argument, so one string covers
    // either.
    const char* suffix_or_arg;
};

void Expect_Problems(const QByteArray& sheet, Topic_Table_Kind kind, const QList<Expected_Problem>& expected)
{
    const Topic_Csv_Import imported = Import_Topic_Csv(sheet, kind);
    const String_Table strings;
    // The list rendered with a limit of 100 appears in every failure below.
    SCOPED_TRACE(Sheet_Problem_List(imported.problems, strings, 100).toStdString());
    // The count is checked first, then each finding in order, so the order in which the import
    // reports is part of what is checked.
    ASSERT_EQ(imported.problems.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Sheet_Problem& p = imported.problems[i];
        EXPECT_EQ(p.line, expected[i].line) << i;
        EXPECT_EQ(p.column, expected[i].column) << i;
        EXPECT_EQ(p.text, expected[i].text) << i;
        const QString detail = p.suffix + p.args.value(0);
        EXPECT_EQ(detail, U(expected[i].suffix_or_arg)) << i;
    }
}

TEST(Topic_Csv, Import_Reports_Every_Problem_With_Line_And_Column)
{
    // Line 3 spans two lines (a quoted line break), so the rows after it start one line later.
    const QByteArray sheet = "Topic,Retained,QoS,DataType,Dimension,Position,Template,OnTimer,Time,Mnemonic\r\n"
                             "ok,N,1,Int,2,0,$VALUE$,N,,m\r\n"
                             "q,N,3,Int,2,0,\"two\r\nlines\",N,,m\r\n"
                             "no type,N,1,,0,0,,N,,m\r\n"
                             "int 3,yes,1,Int,3,1440,$V,Y,0,m\r\n"
                             "float 2,N,1,Float,2,-1,,Y,1000000000,m\r\n"
                             "string 0,N,1,String,0,abc,,N,abc,m\r\n"
                             "  ,N,1,Int,1,0,,N,,m\r\n"
                             "short,N,1\r\n"
                             ",,,,,,,,,\r\n"
                             "int8,N,2,Int,8,1439,$VALUE$,Y,1,\r\n";
    Expect_Problems(sheet, Topic_Table_Kind::Publish,
                    {
                        {3, 3, text::Sheet_Not_Item, "3"},
                        {5, 4, 752, ""},
                        {6, 2, text::Sheet_Not_Item, "yes"},
                        {6, 5, 753, ""},
                        {6, 6, 756, "1439"},
                        {6, 7, 778, ""},
                        {6, 9, 789, ""},
                        {7, 5, 754, ""},
                        {7, 6, 756, "1439"},
                        {8, 5, 755, ""},
                        {8, 6, 756, "1439"},
                        {9, 1, text::Sheet_Empty_Topic, ""},
                        {10, 0, text::Sheet_Field_Count, "3"},
                    });

    // Here column 7 comes before columns 5 and 6: a value outside its list is reported before the
    // rule findings of the same line.
    Expect_Problems("Topic;QoS;Retained;DataType;Dimension;Position;EthType;Template;Mnemonic\n"
                    "s;0;;Base64;0;1440;SCTP;$;m\n",
                    Topic_Table_Kind::Subscribe,
                    {
                        {2, 7, text::Sheet_Not_Item, "SCTP"},
                        {2, 5, 760, ""},
                        {2, 6, 761, "1439"},
                        {2, 8, 780, ""},
                    });
}

TEST(Topic_Csv, Import_Refuses_A_Header_Or_Text_It_Cannot_Place)
{
    // Column names are matched without regard to case, so qos counts as a second QoS. The empty
    // name after the last comma raises nothing while no value stands under it.
    Expect_Problems("Topic,Retained,QoS,Mnemonic,Channel,qos,\n", Topic_Table_Kind::Publish,
                    {{1, 5, text::Sheet_Unknown_Column, "Channel"}, {1, 6, text::Sheet_Twice_Column, "qos"}});
    // Blanks around a name and lower case are accepted; only the missing Mnemonic is reported,
    // with column 0.
    Expect_Problems("topic , Retained,QoS\n", Topic_Table_Kind::Subscribe,
                    {{1, 0, text::Sheet_Missing_Column, "Mnemonic"}});
    // An unclosed quote is told at the line and column where the field began.
    Expect_Problems("Topic,Retained,QoS,Mnemonic\nt,N,1,\"m\n", Topic_Table_Kind::Publish,
                    {{2, 4, text::Sheet_Open_Quote, ""}});
    // A value under a column without a name would be lost.
    Expect_Problems("Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic,\nt,N,1,Int,1,0,m,lost\n",
                    Topic_Table_Kind::Publish, {{2, 8, text::Sheet_Unknown_Column, ""}});

    QByteArray too_many = "Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic\n";
    for (int row = 1; row <= Topic_Data_Rows + 1; ++row)
        too_many += "t" + QByteArray::number(row) + ",N,1,Int,1,0,m\n";
    Expect_Problems(too_many, Topic_Table_Kind::Publish, {{Topic_Data_Rows + 2, 0, text::Sheet_Too_Many_Rows, "1024"}});
}

TEST(Topic_Csv, Problem_Texts_Name_Line_Column_And_Rule)
{
    const String_Table strings;
    const Topic_Csv_Import imported =
        Import_Topic_Csv("Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic\nt,N,3,Int,1,2000,m\nshort\n",
                         Topic_Table_Kind::Publish);
    // A limit of 2 shows two findings and counts the rest in the singular; a limit of 1 counts two
    // in the plural.
    EXPECT_EQ(Sheet_Problem_List(imported.problems, strings, 2),
              U("Line 2, column 3 (QoS): \"3\" is not one of: 0, 1, 2\n"
                "Line 2, column 6 (Position): !! [MQTT Publish] Position must be beetween 0 and 1439\n"
                "... and 1 more problem"));
    EXPECT_EQ(Sheet_Problem_List(imported.problems, strings, 1),
              U("Line 2, column 3 (QoS): \"3\" is not one of: 0, 1, 2\n"
                "... and 2 more problems"));
    // A finding with column 0 names no column in its text.
    EXPECT_EQ(Sheet_Problem_Text(imported.problems.back(), strings),
              U("Line 3: the line has 1 field, the header has 7"));

    // A fault of the text names the column by its header; a column the header does not name is
    // told by its number alone.
    const struct {
        // Held as a QByteArray so the last case can give an explicit length of 40 and keep its
        // NUL.
        QByteArray sheet;
        const char* text;
    } faults[] = {
        {"Topic,Retained,QoS,Mnemonic\nt,N,1,\"m\n", "Line 2, column 4 (Mnemonic): a quoted field is not closed"},
        {"Topic,Retained,QoS,Mnemonic\n\"t\"x,N,1,m\n",
         "Line 2, column 1 (Topic): text follows the closing quote of a field"},
        {"Topic,Retained,QoS,Mnemonic\nt,N,1,m,,,,,\"x\"y\n",
         "Line 2, column 9: text follows the closing quote of a field"},
        {"\"Topic\" x,QoS\n", "Line 1, column 1 (Topic): text follows the closing quote of a field"},
        {"Topic,Retained,QoS,Mnemonic\nt,N,1,m\xC3\n", "Line 2: the text is not valid UTF-8"},
        {QByteArray("Topic,Retained,QoS,Mnemonic\nt,N,\"1\n\0\",m\n", 40),
         "Line 3, column 3 (QoS): the field holds a NUL character (byte 0), which no document can hold"},
    };
    for (const auto& f : faults) {
        const Topic_Csv_Import broken = Import_Topic_Csv(f.sheet, Topic_Table_Kind::Publish);
        ASSERT_EQ(broken.problems.size(), 1) << f.text;
        EXPECT_EQ(Sheet_Problem_Text(broken.problems.front(), strings), U(f.text));
    }
}

// Spreadsheet programs run a cell that begins with =, +, -, @, a tab or a carriage return as a
// formula: the export puts an apostrophe in front (and before a cell that begins with one), the
// import takes it away, and every cell comes back byte for byte.
TEST(Topic_Csv, Cells_That_Look_Like_Formulas_Are_Written_As_Text_And_Read_Back_Unchanged)
{
    // written is what Read_Csv gives back for the field. An apostrophe goes before the formula
    // starters and before a leading apostrophe. A cell that starts with a blank, holds = later on,
    // or is empty goes out as it is.
    const struct {
        const char* cell;
        const char* written; // the field as it stands in the sheet, quotes aside
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"+49 30 1234", "'+49 30 1234"},
        {"-1", "'-1"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"\tcmd", "'\tcmd"},
        {"\rcmd", "'\rcmd"},
        {"'", "''"},
        {"''", "'''"},
        {"'=1", "''=1"},
        {"'note", "''note"},
        {"=", "'="},
        {"a=b", "a=b"},
        {" =x", " =x"},
        {"plain", "plain"},
        {"", ""},
    };
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    int row = 0;
    for (const auto& c : cases) {
        ++row;
        // Each case fills both the Template and the Mnemonic of its own row, rows 1 to 15.
        Set_Row(publish, row, L({"t", "N", "0", "Int", "1", "0", "", "", c.cell, "N", "N", "N", "", c.cell}));
    }
    const Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    for (const QChar separator : {QChar(u','), QChar(u';')}) {
        SCOPED_TRACE(separator.toLatin1());
        const QByteArray sheet = Export_Topic_Csv(publish, Csv_Style{separator, QStringLiteral("\r\n"), true});
        // Read_Csv parses the sheet without the topic rules, to show each field as written with
        // its quotes taken off.
        const Csv_Sheet read = Read_Csv(sheet);
        ASSERT_TRUE(read.Ok());
        // There is one record for the header plus one per case.
        ASSERT_EQ(read.records.size(), static_cast<qsizetype>(std::size(cases)) + 1);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const QStringList& fields = read.records[static_cast<qsizetype>(i) + 1].fields;
            // Fields 8 and 13, counting from 0, are the Template and Mnemonic of the publish
            // header.
            EXPECT_EQ(fields.value(8), U(cases[i].written)) << cases[i].cell;  // Template
            EXPECT_EQ(fields.value(13), U(cases[i].written)) << cases[i].cell; // Mnemonic
            // Csv_Unprotect_Cell reverses Csv_Protect_Cell for every case on its own, apart from
            // any sheet.
            EXPECT_EQ(Csv_Unprotect_Cell(Csv_Protect_Cell(U(cases[i].cell))), U(cases[i].cell));
        }
        const Topic_Csv_Import imported = Import_Topic_Csv(sheet, Topic_Table_Kind::Publish);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const int r = static_cast<int>(i) + 1;
            EXPECT_EQ(imported.table.Cell(r, Publish_Col::Template), U(cases[i].cell));
            EXPECT_EQ(imported.table.Cell(r, Publish_Col::Mnemonic), U(cases[i].cell));
        }
        // With the apostrophes removed, the whole document matches the one exported.
        EXPECT_EQ(Serialize_Topic_Document(imported.table, subscribe), Serialize_Topic_Document(publish, subscribe));
    }
    // A hand-made cell keeps an apostrophe that marks nothing.
    const Topic_Csv_Import hand_made =
        Import_Topic_Csv("Topic,Retained,QoS,Mnemonic\n'quoted',N,0,'=x\n", Topic_Table_Kind::Publish);
    EXPECT_EQ(hand_made.table.Cell(1, Publish_Col::Topic), U("'quoted'"));
    EXPECT_EQ(hand_made.table.Cell(1, Publish_Col::Mnemonic), U("=x"));
}

} // namespace
} // namespace kt
