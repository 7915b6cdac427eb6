// SPDX-License-Identifier: MIT
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/table_rows.h"
#include "common/xml_document.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "topics/topic_validation.h"

namespace kt {
namespace {

using Pub = Topic_Table_Kind;

// Fills a row from "column=text" pairs.
void Fill(Topic_Table_Data& table, int row, std::initializer_list<std::pair<int, const char16_t*>> cells)
{
    // Applies the pairs in list order through Set_Cell, so a column named twice keeps the later
    // text; cells not named keep whatever they held before.
    for (const auto& [column, text] : cells)
        table.Set_Cell(row, column, QString::fromUtf16(text));
}

// A publish row that passes every rule.
void Good_Publish_Row(Topic_Table_Data& t, int row)
{
    using namespace Publish_Col;
    // Each value sits inside the range the validation accepts: Int with Dimension 2 (Int allows 1,
    // 2, 4 or 8), Position 0 (0 to 1439), a Template with an even count of '$', and On_Timer "N",
    // so Time is never checked. Retained and QoS are set, though validation ignores them.
    Fill(t, row,
         {{Topic, u"plant/temp"},
          {Retained, u"N"},
          {QoS, u"1"},
          {Data_Type, u"Int"},
          {Dimension, u"2"},
          {Position, u"0"},
          {Template, u"$VALUE$"},
          {On_Timer, u"N"},
          {Mnemonic, u"m"}});
}

// The subscribe counterpart: Float with Dimension 4 (Float allows only 4 or 8) and Position 10. No
// Retained is set, which validation ignores.
void Good_Subscribe_Row(Topic_Table_Data& t, int row)
{
    using namespace Subscribe_Col;
    Fill(t, row,
         {{Topic, u"plant/cmd"},
          {QoS, u"0"},
          {Data_Type, u"Float"},
          {Dimension, u"4"},
          {Position, u"10"},
          {Template, u"$VALUE$"},
          {Mnemonic, u"m"}});
}

// Parses XML bytes and reads them into two fresh tables, one of each kind. The members are
// declared before the constructor body runs, so both tables already exist when Read_Topic_Document
// fills them.
struct Read_Tables {
    Topic_Table_Data publish{Pub::Publish};
    Topic_Table_Data subscribe{Pub::Subscribe};
    Topic_Read_Result result;

    // A parse failure is only recorded as a test failure; reading still runs on whatever the
    // parser left in doc, so a case can go on to check the cells.
    explicit Read_Tables(const QByteArray& xml)
    {
        pugi::xml_document doc;
        const Xml_Load_Result loaded = Load_Xml_Bytes(xml, doc);
        EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
        result = Read_Topic_Document(doc, publish, subscribe);
    }
};

// ---------------------------------------------------------------------------------------------
// The topic document

TEST(TopicDocument, WritesRootSectionsAttributesAndComment)
{
    // Two empty tables still give the root, both sections as empty elements and the version
    // comment after the root, with no declaration and no whitespace between nodes.
    Topic_Table_Data pub(Pub::Publish);
    Topic_Table_Data sub(Pub::Subscribe);
    EXPECT_EQ(Serialize_Topic_Document(pub, sub),
              QByteArray("<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe/></MQTT_Set_Topic><!--SW_VERSION = 1.000-->"));

    // Column 0 is the numbering column, so data columns run from 1 to Column_Count() - 1 and each
    // gets "p" plus its own number. The expected bytes hold p2 to p13 and p17 but not p14, p15 or
    // p16: those columns are not stored. p1 is replaced just below.
    for (int c = 1; c < pub.Column_Count(); ++c)
        pub.Set_Cell(1, c, QStringLiteral("p%1").arg(c));
    // A Topic with blanks at both ends is written as it stands, without trimming.
    pub.Set_Cell(1, Publish_Col::Topic, QStringLiteral(" t "));
    // Of the subscribe columns 1 to 14, s12 and s13 are missing from the expected bytes, so those
    // two are not stored either.
    for (int c = 1; c < sub.Column_Count(); ++c)
        sub.Set_Cell(1, c, QStringLiteral("s%1").arg(c));
    // Attributes appear in column order, and the Topic attribute name comes from the column, not
    // from the cell text.
    EXPECT_EQ(
        Serialize_Topic_Document(pub, sub),
        QByteArray("<MQTT_Set_Topic><MQTT_Publish><row Topic=\" t \" Retained=\"p2\" QoS=\"p3\" DataType=\"p4\" "
                   "Dimension=\"p5\" Position=\"p6\" IPAddress=\"p7\" InputTemplate=\"p8\" Template=\"p9\" "
                   "OnChange=\"p10\" OnCMD=\"p11\" OnTimer=\"p12\" Time=\"p13\" Mnemonic=\"p17\"/></MQTT_Publish>"
                   "<MQTT_Subscribe><row Topic=\"s1\" Retained=\"s2\" QoS=\"s3\" DataType=\"s4\" Dimension=\"s5\" "
                   "Position=\"s6\" IPAddress=\"s7\" Port=\"s8\" EthType=\"s9\" InputTemplate=\"s10\" "
                   "Template=\"s11\" Mnemonic=\"s14\"/></MQTT_Subscribe></MQTT_Set_Topic>"
                   "<!--SW_VERSION = 1.000-->"));
}

// Topic_List_Length counts rows from row 1 up to the first whose Topic is empty after trimming,
// and only those rows are written. For "a", "b", "\t\r\n", "d" it gives 2: row 4 is dropped even
// though its Topic is filled.
TEST(TopicDocument, ListsEndAtTheFirstBlankTopic)
{
    struct Case {
        std::vector<const char16_t*> topics; // rows 1, 2, ...
        int stored;
    };
    const Case cases[] = {
        {{u"", u"b", u"c"}, 0}, {{u"  ", u"b"}, 0}, {{u"a", u"b", u"\t\r\n", u"d"}, 2},
        {{u"a", u" b "}, 2},    {{u"\u00A0"}, 1}, // a no-break space is a character, not a blank
    };
    for (const Case& c : cases) {
        Topic_Table_Data pub(Pub::Publish);
        // Every row first gets the good cells and then its Topic from the case, so only the Topic
        // decides where the list ends.
        for (std::size_t i = 0; i < c.topics.size(); ++i) {
            Good_Publish_Row(pub, static_cast<int>(i) + 1);
            pub.Set_Cell(static_cast<int>(i) + 1, Publish_Col::Topic, QString::fromUtf16(c.topics[i]));
        }
        EXPECT_EQ(Topic_List_Length(pub), c.stored);
        // The subscribe table is empty, so every "<row " counted belongs to the publish section.
        const QByteArray xml = Serialize_Topic_Document(pub, Topic_Table_Data(Pub::Subscribe));
        EXPECT_EQ(xml.count("<row "), c.stored) << xml.constData();
    }
}

// Fills every row and every column, so the whole table is stored and every attribute is read back,
// then checks that writing the read tables gives the first bytes unchanged.
TEST(TopicDocument, FullTablesSurviveWriteReadWriteByteForByte)
{
    // Texts that XML escaping must carry through: quotes, ampersand and angle brackets, every kind
    // of line break, tabs and runs of blanks, a character outside the basic plane, and sequences
    // that look like CDATA ends, comments and entities.
    const QString specials[] = {
        QStringLiteral("a \"quoted\" & <angled> 'text'"),
        QStringLiteral("line 1\r\nline 2\nline 3\rend"),
        QStringLiteral("\ttab and  double  blanks "),
        QStringLiteral("{\"v\":$VALUE$,\"u\":\"°C\"} äöü 温度 \U0001F600"),
        QStringLiteral("]]> -- <!-- &amp; &#13;"),
        QStringLiteral(" "),
    };
    Topic_Table_Data pub(Pub::Publish);
    Topic_Table_Data sub(Pub::Subscribe);
    // The index (row + c) % 6, or (row * c) % 6 for subscribe, spreads the specials over the grid.
    // The number appended makes even the lone blank a non-blank Topic, so no row ends the list
    // early.
    for (int row = 1; row <= Topic_Data_Rows; ++row) {
        for (int c = 1; c < pub.Column_Count(); ++c)
            pub.Set_Cell(row, c, specials[(row + c) % 6] + QString::number(row));
        for (int c = 1; c < sub.Column_Count(); ++c)
            sub.Set_Cell(row, c, specials[(row * c) % 6] + QString::number(c));
    }
    const QByteArray first = Serialize_Topic_Document(pub, sub);

    Read_Tables back(first);
    // A table filled to its last row is no longer than the table, so reading it gives no warning
    // about rows left out.
    EXPECT_TRUE(back.result.Ok()) << back.result.error.toStdString();
    EXPECT_TRUE(back.result.warnings.isEmpty());
    EXPECT_EQ(Serialize_Topic_Document(back.publish, back.subscribe), first);

    // Every stored cell comes back unchanged; the columns that are not stored get their load texts.
    const struct {
        const Topic_Table_Data& written;
        const Topic_Table_Data& read;
    } pairs[] = {{pub, back.publish}, {sub, back.subscribe}};
    // Stored columns must return what was written. Columns without an attribute are never written,
    // so they come back holding their column's load_fill instead.
    for (const auto& p : pairs) {
        const QList<Topic_Column>& columns = Topic_Columns(p.written.Kind());
        // Samples the first rows, a middle row and the last of the 1024 rows.
        for (int row : {1, 2, 3, 500, 1024}) {
            for (int c = 1; c < columns.size(); ++c) {
                const QString expected = columns[c].attribute ? p.written.Cell(row, c) : columns[c].load_fill;
                EXPECT_EQ(p.read.Cell(row, c), expected) << "row " << row << " column " << c;
            }
        }
    }
    // Publish Channel is not stored and its load text is empty, while Swap and subscribe
    // Swap_Word, also not stored, load as "N".
    EXPECT_EQ(back.publish.Cell(7, Publish_Col::Channel), QString());
    EXPECT_EQ(back.publish.Cell(7, Publish_Col::Swap), QStringLiteral("N"));
    EXPECT_EQ(back.subscribe.Cell(7, Subscribe_Col::Swap_Word), QStringLiteral("N"));
}

TEST(TopicDocument, ReadingRules)
{
    using namespace Publish_Col;
    struct Expect_Cell {
        Pub table;
        int row;
        int column;
        const char16_t* text;
    };
    struct Case {
        const char* name;
        const char* xml;
        std::vector<Expect_Cell> cells;
        const char* error_part; // nullptr: no error
    };
    // Required attributes are Topic, Retained, QoS and Mnemonic; an absent optional text attribute
    // loads empty and an absent flag loads "N", while a flag given as empty stays empty. The root
    // name is not checked ("<X>", "<R>"). A missing required attribute stops reading: cells before
    // it in that row stay, later rows and sections are left empty. Topic is checked first, so a
    // row without it keeps nothing, not even its Retained.
    const Case cases[] = {
        {"optional attributes missing",
         R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="" QoS="" Mnemonic="m"/></MQTT_Publish>)"
         R"(<MQTT_Subscribe><row Topic="s" Retained="Y" QoS="2" Mnemonic="n"/></MQTT_Subscribe></MQTT_Set_Topic>)",
         {{Pub::Publish, 1, Topic, u"t"},
          {Pub::Publish, 1, Data_Type, u""},
          {Pub::Publish, 1, Template, u""},
          {Pub::Publish, 1, Time, u""},
          {Pub::Publish, 1, On_Change, u"N"},
          {Pub::Publish, 1, On_CMD, u"N"},
          {Pub::Publish, 1, On_Timer, u"N"},
          {Pub::Publish, 1, Swap, u"N"},
          {Pub::Publish, 1, Mnemonic, u"m"},
          {Pub::Subscribe, 1, Subscribe_Col::Retained, u"Y"},
          {Pub::Subscribe, 1, Subscribe_Col::Eth_Type, u""},
          {Pub::Subscribe, 1, Subscribe_Col::Swap, u"N"},
          {Pub::Subscribe, 1, Subscribe_Col::Mnemonic, u"n"},
          {Pub::Subscribe, 2, Subscribe_Col::Swap, u""}},
         nullptr},
        {"empty flags stay empty, texts are not trimmed",
         R"(<X><MQTT_Publish><row Topic=" t " Retained="N" QoS="0" OnChange="" OnCMD="y" OnTimer="" Mnemonic="  "/>)"
         R"(</MQTT_Publish></X>)",
         {{Pub::Publish, 1, Topic, u" t "},
          {Pub::Publish, 1, On_Change, u""},
          {Pub::Publish, 1, On_CMD, u"y"},
          {Pub::Publish, 1, On_Timer, u""},
          {Pub::Publish, 1, Mnemonic, u"  "}},
         nullptr},
        {"missing sections are empty lists", "<MQTT_Set_Topic/>", {{Pub::Publish, 1, Topic, u""}}, nullptr},
        {"only the subscribe section",
         R"(<MQTT_Set_Topic><MQTT_Subscribe><row Topic="s" Retained="" QoS="" Mnemonic=""/></MQTT_Subscribe>)"
         R"(</MQTT_Set_Topic>)",
         {{Pub::Subscribe, 1, Subscribe_Col::Topic, u"s"}},
         nullptr},
        {"blanks before the root are layout",
         "\n\t"
         R"(<MQTT_Set_Topic><MQTT_Publish><row Topic="t" Retained="" QoS="" Mnemonic=""/>)"
         R"(</MQTT_Publish></MQTT_Set_Topic>)",
         {{Pub::Publish, 1, Topic, u"t"}},
         nullptr},
        {"missing Topic stops at once",
         R"(<R><MQTT_Publish><row Retained="Y" QoS="1" Mnemonic="m"/></MQTT_Publish></R>)",
         {{Pub::Publish, 1, Retained, u""}},
         "row 1 of MQTT_Publish has no attribute Topic"},
        {"missing Mnemonic keeps the cells before it",
         R"(<R><MQTT_Publish><row Topic="t" Retained="Y" QoS="1" Time="5"/></MQTT_Publish></R>)",
         {{Pub::Publish, 1, Time, u"5"}, {Pub::Publish, 1, Swap_Word, u"N"}, {Pub::Publish, 1, Mnemonic, u""}},
         "row 1 of MQTT_Publish has no attribute Mnemonic"},
        {"a bad subscribe row keeps the publish list",
         R"(<R><MQTT_Publish><row Topic="t" Retained="" QoS="" Mnemonic=""/></MQTT_Publish><MQTT_Subscribe>)"
         R"(<row Topic="a" Retained="" QoS="" Mnemonic=""/><row Topic="b" QoS="" Mnemonic=""/>)"
         R"(<row Topic="c" Retained="" QoS="" Mnemonic=""/></MQTT_Subscribe></R>)",
         {{Pub::Publish, 1, Topic, u"t"},
          {Pub::Subscribe, 1, Subscribe_Col::Topic, u"a"},
          {Pub::Subscribe, 2, Subscribe_Col::Topic, u"b"},
          {Pub::Subscribe, 3, Subscribe_Col::Topic, u""}},
         "row 2 of MQTT_Subscribe has no attribute Retained"},
    };
    // Each case reads into fresh tables, so no case sees cells left by another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Read_Tables read{QByteArray(c.xml)};
        // The error part is matched as a substring, so any text placed before or after the row
        // message does not matter.
        if (c.error_part)
            EXPECT_TRUE(read.result.error.contains(QString::fromUtf8(c.error_part))) << read.result.error.toStdString();
        else
            EXPECT_TRUE(read.result.Ok()) << read.result.error.toStdString();
        for (const Expect_Cell& e : c.cells) {
            // Picks the table the expected cell belongs to.
            const Topic_Table_Data& t = e.table == Pub::Publish ? read.publish : read.subscribe;
            EXPECT_EQ(t.Cell(e.row, e.column), QString::fromUtf16(e.text)) << "row " << e.row << " column " << e.column;
        }
    }
}

// Each load below reuses the same two tables, so the checks also show what a load leaves of the
// previous content.
TEST(TopicDocument, FilesFromOutside)
{
    kt::test::Temp_Folder folder;
    Topic_Table_Data pub(Pub::Publish);
    Topic_Table_Data sub(Pub::Subscribe);
    // A stale cell that a load must clear even when there is no file to read.
    pub.Set_Cell(1, 1, QStringLiteral("stale"));

    // No file: empty lists, nothing to report.
    Topic_Read_Result result = Load_Topic_File(folder.File(QStringLiteral("none.xml")), pub, sub);
    // A missing file is not an error: the result is Ok with no warnings, and the stale cell shows
    // the tables were emptied all the same.
    EXPECT_TRUE(result.Ok());
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_EQ(pub.Cell(1, 1), QString());

    // Rows read before a row without QoS stay; the rest of the document is not read.
    result = Load_Topic_File(QStringLiteral(KT_TEST_DATA_DIR "/topics_row_without_qos.xml"), pub, sub);
    // The message names the topic document by its fixed name, not the path of the file read, and
    // tells that reading stopped at that row.
    EXPECT_EQ(result.error.toStdString(),
              "MQTT_Set_Topic.xml: row 2 of MQTT_Publish has no attribute QoS; the rest of the document was not read.");
    EXPECT_EQ(pub.Cell(1, Publish_Col::Mnemonic), QStringLiteral("first"));
    // Row 2's Retained was read before its missing QoS was noticed, so it stays; QoS and Mnemonic
    // of that row, and row 3 and the subscribe table, stay empty.
    EXPECT_EQ(pub.Cell(2, Publish_Col::Retained), QStringLiteral("N"));
    EXPECT_EQ(pub.Cell(2, Publish_Col::QoS), QString());
    EXPECT_EQ(pub.Cell(2, Publish_Col::Mnemonic), QString());
    EXPECT_EQ(pub.Cell(3, Publish_Col::Topic), QString());
    EXPECT_EQ(sub.Cell(1, Subscribe_Col::Topic), QString());
    // A missing attribute is an error of content, not an unreadable file.
    EXPECT_FALSE(result.unreadable);

    // Indentation and attribute order of a hand-edited file do not matter.
    result = Load_Topic_File(QStringLiteral(KT_TEST_DATA_DIR "/topics_indented.xml"), pub, sub);
    EXPECT_TRUE(result.Ok()) << result.error.toStdString();
    EXPECT_EQ(pub.Cell(1, Publish_Col::Topic), QStringLiteral("a/b"));
    EXPECT_EQ(pub.Cell(1, Publish_Col::QoS), QStringLiteral("2"));
    EXPECT_EQ(pub.Cell(1, Publish_Col::On_Timer), QString());
    EXPECT_EQ(pub.Cell(1, Publish_Col::On_CMD), QStringLiteral("N"));
    EXPECT_EQ(pub.Cell(2, Publish_Col::Template), QStringLiteral("x\r\ny"));
    EXPECT_EQ(sub.Cell(1, Subscribe_Col::Topic), QString());

    // Every child node of a section is a row: a comment between rows is a row without Topic.
    folder.Write(QStringLiteral("comment_row.xml"),
                 "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\" Mnemonic=\"m\"/>"
                 "<!-- note --></MQTT_Publish></MQTT_Set_Topic>");
    // The comment counts as row 2 of the section, so the error names row 2 and row 1 stays.
    result = Load_Topic_File(folder.File(QStringLiteral("comment_row.xml")), pub, sub);
    EXPECT_EQ(
        result.error.toStdString(),
        "MQTT_Set_Topic.xml: row 2 of MQTT_Publish has no attribute Topic; the rest of the document was not read.");
    EXPECT_EQ(pub.Cell(1, Publish_Col::Topic), QStringLiteral("a"));

    // Not XML: the parser's own text, empty tables.
    folder.Write(QStringLiteral("broken.xml"), "<MQTT_Set_Topic><MQTT_Publish>");
    // A parse failure marks the result unreadable, puts the file name in the error and still
    // leaves both tables empty, clearing row 1 left by the previous load.
    result = Load_Topic_File(folder.File(QStringLiteral("broken.xml")), pub, sub);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.unreadable);
    EXPECT_TRUE(result.error.contains(QStringLiteral("broken.xml"))) << result.error.toStdString();
    EXPECT_EQ(pub.Cell(1, Publish_Col::Topic), QString());

    // Something before the root: read by the first-node rule the tables would be empty, so the
    // document is unreadable (the editor closes, OK never overwrites it), naming file and node.
    const struct {
        const char* before;
        const char* words;
    } before_root[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "an XML declaration"},
        {"<!-- exported -->", "a comment"},
        {"<?editor x?>", "a processing instruction"},
        {"<!DOCTYPE MQTT_Set_Topic>", "a document type declaration"},
    };
    for (const auto& c : before_root) {
        SCOPED_TRACE(c.before);
        // Puts the stale cell back, so each case shows the tables are emptied again.
        pub.Set_Cell(1, 1, QStringLiteral("stale"));
        folder.Write(QStringLiteral("before.xml"),
                     QByteArray(c.before) + "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\" "
                                            "Mnemonic=\"m\"/></MQTT_Publish></MQTT_Set_Topic>");
        result = Load_Topic_File(folder.File(QStringLiteral("before.xml")), pub, sub);
        EXPECT_TRUE(result.unreadable);
        // This error names the full native path, unlike the row errors, followed by the position
        // and the sentence of the XML loader with the node's words put in for %1.
        EXPECT_EQ(result.error, QDir::toNativeSeparators(folder.File(QStringLiteral("before.xml"))) +
                                    QStringLiteral(": line 1, column 1: %1 stands before the root element "
                                                   "<MQTT_Set_Topic>; only a document that begins with its root "
                                                   "element is read (remove what stands before <MQTT_Set_Topic>)")
                                        .arg(QString::fromUtf8(c.words)));
        // The row after the leading node is valid, yet the tables stay empty: nothing of the
        // document is read.
        EXPECT_EQ(pub.Cell(1, Publish_Col::Topic), QString());
    }
}

// Find_Rows_Left_Out finds the first row whose trimmed Topic is empty and counts the rows below it
// that hold any stored cell. The empty row itself is not counted, and nothing found gives nullopt.
// For rows 1, 3 and 9 the gap is row 2 and two rows hold data below it.
TEST(TopicDocument, RowsWithDataBelowTheFirstEmptyTopicAreFound)
{
    using namespace Publish_Col;
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<std::pair<int, const char16_t*>>>> rows;
        std::optional<std::pair<int, int>> left_out; // first empty row, rows with data below it
    };
    const Case cases[] = {
        {"no rows", {}, std::nullopt},
        {"one list without a gap", {{1, {{Topic, u"a"}}}, {2, {{Topic, u"b"}}}}, std::nullopt},
        {"the empty row itself holds data", {{1, {{Topic, u"a"}}}, {2, {{Mnemonic, u"m"}}}}, std::nullopt},
        {"a gap in the middle", {{1, {{Topic, u"a"}}}, {3, {{Topic, u"c"}}}, {9, {{Topic, u"i"}}}}, std::pair{2, 2}},
        {"a blank Topic ends the list", {{1, {{Topic, u" \t"}}}, {2, {{Topic, u"b"}}}}, std::pair{1, 1}},
        {"any stored cell counts, hidden or a check box",
         {{2, {{IP_Address, u"x"}}}, {3, {{On_CMD, u"N"}}}},
         std::pair{1, 2}},
        {"a blank is data", {{1, {{Topic, u"a"}}}, {1024, {{Mnemonic, u" "}}}}, std::pair{2, 1}},
        {"columns that are not stored do not count",
         {{1, {{Topic, u"a"}}}, {5, {{Channel, u"1"}, {Swap, u"Y"}}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        Topic_Table_Data pub(Pub::Publish);
        // Only the listed cells are set; every other cell of the table stays empty.
        for (const auto& [row, cells] : c.rows) {
            for (const auto& [column, text] : cells)
                pub.Set_Cell(row, column, QString::fromUtf16(text));
        }
        const std::optional<Topic_Rows_Left_Out> found = Find_Rows_Left_Out(pub);
        // Compares presence first, so a missing result is never read through.
        ASSERT_EQ(found.has_value(), c.left_out.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->first_empty_row, c.left_out->first) << c.name;
            EXPECT_EQ(found->rows_with_content, c.left_out->second) << c.name;
        }
    }

    // The subscribe table follows its own columns: Port is stored there.
    Topic_Table_Data sub(Pub::Subscribe);
    // Port is stored in the subscribe table, so a Port on row 4 is data left out below the empty
    // row 1.
    sub.Set_Cell(4, Subscribe_Col::Port, QStringLiteral("80"));
    const std::optional<Topic_Rows_Left_Out> found = Find_Rows_Left_Out(sub);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->first_empty_row, 1);
    EXPECT_EQ(found->rows_with_content, 1);
}

TEST(TopicDocument, ASectionLongerThanTheTableLoadsItsFirstRows)
{
    // 1100 valid rows and one more without attributes, so the publish section holds 1101 child
    // rows.
    QByteArray xml = "<MQTT_Set_Topic><MQTT_Publish>";
    for (int i = 1; i <= 1100; ++i)
        xml += "<row Topic=\"t" + QByteArray::number(i) + "\" Retained=\"\" QoS=\"\" Mnemonic=\"\"/>";
    // Rows past the table are skipped unread, even broken ones.
    xml += "<row/></MQTT_Publish><MQTT_Subscribe><row Topic=\"s\" Retained=\"\" QoS=\"\" Mnemonic=\"\"/>"
           "</MQTT_Subscribe></MQTT_Set_Topic>";
    Read_Tables read(xml);
    EXPECT_TRUE(read.result.Ok()) << read.result.error.toStdString();
    // The one warning counts every row of the section, the broken one included. That row lies past
    // row 1024, so it is skipped and gives no error, and the subscribe section is still read.
    ASSERT_EQ(read.result.warnings.size(), 1);
    EXPECT_EQ(read.result.warnings[0].toStdString(),
              "MQTT_Set_Topic.xml: MQTT_Publish holds 1101 rows; only the first 1024 were loaded.");
    EXPECT_EQ(read.publish.Cell(1024, Publish_Col::Topic), QStringLiteral("t1024"));
    EXPECT_EQ(read.subscribe.Cell(1, Subscribe_Col::Topic), QStringLiteral("s"));
    // All 1024 loaded rows have a Topic, so the list runs to the last row.
    EXPECT_EQ(Topic_List_Length(read.publish), 1024);
}

TEST(TopicDocument, SaveReplacesTheFileAndReportsFailure)
{
    kt::test::Temp_Folder folder;
    Topic_Table_Data pub(Pub::Publish);
    Topic_Table_Data sub(Pub::Subscribe);
    Good_Publish_Row(pub, 1);
    const QString path = folder.File(Topic_Document_Name);
    // An older, longer file: after saving, the file must equal the serialization exactly, with no
    // bytes of the old content left at its end.
    folder.Write(Topic_Document_Name, "old content that is longer than nothing");
    // An empty text means the save succeeded.
    EXPECT_EQ(Save_Topic_Document(path, pub, sub), QString());
    EXPECT_EQ(folder.Read(Topic_Document_Name), Serialize_Topic_Document(pub, sub));

    // A path whose folder does not exist must fail with a text instead of succeeding.
    const QString error = Save_Topic_Document(folder.File(QStringLiteral("missing/MQTT_Set_Topic.xml")), pub, sub);
    EXPECT_FALSE(error.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The table model and the row operations

// Every data column of a row gets tag.column; check-box columns get "Y".
void Tag_Row(Topic_Table_Model& model, int row, const QString& tag)
{
    // A text cell gets tag.column, "a.3" for column 3 of tag "a", so a cell that lands in another
    // row or column shows it. Hidden columns are set too, since they are ordinary model columns.
    for (int c = 1; c < model.columnCount(); ++c) {
        const bool check = model.Columns()[c].editor == Topic_Editor_Kind::Check_Box;
        model.Set_Cell(row, c, check ? QStringLiteral("Y") : tag + QLatin1Char('.') + QString::number(c));
    }
}

// The tag of a row written by Tag_Row, "" for an empty row, "?" for anything else.
QString Row_Tag(const Topic_Table_Model& model, int row)
{
    // An empty first cell means an empty row only when every other data cell is empty too; a check
    // box left at "Y" would make it "?".
    const QString first = model.Cell(row, 1);
    if (first.isEmpty()) {
        for (int c = 1; c < model.columnCount(); ++c) {
            if (!model.Cell(row, c).isEmpty())
                return QStringLiteral("?");
        }
        return {};
    }
    // The tag is the text before the first '.', so tags must not contain a dot.
    const QString tag = first.section(QLatin1Char('.'), 0, 0);
    // Builds the expected row in a fresh model of the same kind, so check-box columns match the
    // table being checked.
    Topic_Table_Model expected(model.Kind());
    Tag_Row(expected, 1, tag);
    for (int c = 1; c < model.columnCount(); ++c) {
        if (model.Cell(row, c) != expected.Cell(1, c))
            return QStringLiteral("?");
    }
    return tag;
}

QStringList Row_Texts(const Topic_Table_Model& model, int row)
{
    QStringList texts;
    // Starts at column 0, so the row number is part of the snapshot.
    for (int c = 0; c < model.columnCount(); ++c)
        texts.append(model.Cell(row, c));
    return texts;
}

TEST(TopicModel, PassesTheModelTesterAndServesCheckBoxes)
{
    // In Fatal mode the tester checks the model after every change made below, the row operations
    // included.
    Topic_Table_Model model(Pub::Publish);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    String_Table strings;
    model.Set_Lang(strings);
    EXPECT_EQ(model.rowCount(), 1024);
    // Both counts include the numbering column 0: 17 data columns for publish, 14 for subscribe.
    EXPECT_EQ(model.columnCount(), 18);
    EXPECT_EQ(Topic_Table_Model(Pub::Subscribe).columnCount(), 15);
    // Headers come from the table set with Set_Lang; the Template column has a tooltip, column 7
    // has none.
    EXPECT_EQ(model.headerData(9, Qt::Horizontal).toString(), QStringLiteral("Template"));
    EXPECT_EQ(model.headerData(9, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Insert the Template"));
    EXPECT_FALSE(model.headerData(7, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // Model rows count from 0 and table rows from 1: model row 1023 is table row 1024, and model
    // row 0 is Cell row 1.
    EXPECT_EQ(model.data(model.index(1023, 0)).toString(), QStringLiteral("1024"));

    const QModelIndex retained = model.index(0, Publish_Col::Retained);
    // A check-box column is checkable but not editable as text. An empty cell reads as unchecked;
    // checking writes "Y", unchecking writes "N", and the display role stays empty.
    EXPECT_TRUE(model.flags(retained) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(retained) & Qt::ItemIsEditable);
    EXPECT_EQ(model.data(retained, Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_TRUE(model.setData(retained, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.Cell(1, Publish_Col::Retained), QStringLiteral("Y"));
    EXPECT_FALSE(model.data(retained, Qt::DisplayRole).isValid());
    EXPECT_TRUE(model.setData(retained, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.Cell(1, Publish_Col::Retained), QStringLiteral("N"));
    // A check state on a text column is refused, and the numbering column cannot be edited.
    EXPECT_FALSE(model.setData(model.index(0, Publish_Col::Topic), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(model.index(0, 0), QStringLiteral("9")));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // Hidden columns are ordinary columns of the model.
    EXPECT_TRUE(model.setData(model.index(3, Publish_Col::IP_Address), QStringLiteral("10.0.0.1")));
    EXPECT_EQ(model.Cell(4, Publish_Col::IP_Address), QStringLiteral("10.0.0.1"));

    // These changes run only under the tester's watch, which fails the test if their model signals
    // do not match the data.
    Tag_Row(model, 5, QStringLiteral("a"));
    Grid_Delete_Row(1, model);
    Grid_Insert_Row(2, model);
    Topic_Table_Data replacement(Pub::Publish);
    replacement.Set_Cell(1, 1, QStringLiteral("x"));
    // Replace_Data takes a whole table, and Reset empties it again.
    model.Replace_Data(replacement);
    EXPECT_EQ(model.Cell(1, 1), QStringLiteral("x"));
    model.Reset();
    EXPECT_EQ(model.Cell(1, 1), QString());
}

// Delete moves the rows below up by one and empties row 1024; insert moves the rows from the given
// row down by one, empties that row and drops what was in row 1024. Rows outside 1 to 1024 change
// nothing.
TEST(RowOperations, DeleteAndInsertMoveEveryColumn)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> rows; // filled rows and their tags
        std::function<void(Topic_Table_Model&)> operation;
        std::vector<std::pair<int, const char*>> expected; // rows checked afterwards
    };
    const Case cases[] = {
        {"delete moves the rows below up",
         {{1, "a"}, {2, "b"}, {3, "c"}, {1024, "z"}},
         [](Topic_Table_Model& m) { Grid_Delete_Row(2, m); },
         {{1, "a"}, {2, "c"}, {3, ""}, {1023, "z"}, {1024, ""}}},
        {"delete on the last row only empties it",
         {{1023, "y"}, {1024, "z"}},
         [](Topic_Table_Model& m) { Grid_Delete_Row(1024, m); },
         {{1023, "y"}, {1024, ""}}},
        {"insert moves the rows down and empties the row",
         {{4, "d"}, {5, "e"}, {1023, "y"}},
         [](Topic_Table_Model& m) { Grid_Insert_Row(5, m); },
         {{4, "d"}, {5, ""}, {6, "e"}, {1024, "y"}}},
        {"insert on row 1 of a full table loses the last row",
         {{1, "a"}, {2, "b"}, {1024, "z"}},
         [](Topic_Table_Model& m) { Grid_Insert_Row(1, m); },
         {{1, ""}, {2, "a"}, {3, "b"}, {1024, ""}}},
        {"insert on the last row empties it",
         {{1023, "y"}, {1024, "z"}},
         [](Topic_Table_Model& m) { Grid_Insert_Row(1024, m); },
         {{1023, "y"}, {1024, ""}}},
        {"delete then insert at the same row empties only that row",
         {{1, "a"}, {2, "b"}, {3, "c"}, {1024, "z"}},
         [](Topic_Table_Model& m) {
             Grid_Delete_Row(2, m);
             Grid_Insert_Row(2, m);
         },
         {{1, "a"}, {2, ""}, {3, "c"}, {1024, "z"}}},
        {"rows outside the table change nothing",
         {{1, "a"}},
         [](Topic_Table_Model& m) {
             Grid_Delete_Row(0, m);
             Grid_Insert_Row(1025, m);
             Grid_Delete_Row(-3, m);
         },
         {{1, "a"}, {2, ""}}},
    };
    // Every case runs for both kinds, so both column layouts move whole rows.
    for (const Pub kind : {Pub::Publish, Pub::Subscribe}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Topic_Table_Model model(kind);
            for (const auto& [row, tag] : c.rows)
                Tag_Row(model, row, QString::fromUtf8(tag));
            c.operation(model);
            for (const auto& [row, tag] : c.expected)
                EXPECT_EQ(Row_Tag(model, row), QString::fromUtf8(tag)) << "row " << row;
            // The numbering column is not moved with the data: row 2 still shows "2".
            EXPECT_EQ(model.Cell(2, 0), QStringLiteral("2"));
        }
    }
}

TEST(RowOperations, CopyTakesEveryDataColumn)
{
    Topic_Table_Model model(Pub::Subscribe);
    Tag_Row(model, 3, QStringLiteral("c"));
    QStringList clipboard{QStringLiteral("old")};
    // The copy replaces the clipboard's old content instead of adding to it.
    Grid_Copy_Row(model, 3, clipboard);
    // One entry per data column, 14 for subscribe: column c sits at index c - 1, and hidden
    // columns and check boxes are included.
    ASSERT_EQ(clipboard.size(), 14);
    EXPECT_EQ(clipboard[0], QStringLiteral("c.1"));
    EXPECT_EQ(clipboard[Subscribe_Col::Port - 1], QStringLiteral("c.8")); // hidden column included
    EXPECT_EQ(clipboard[Subscribe_Col::Swap - 1], QStringLiteral("Y"));
}

TEST(RowOperations, PasteChecksAndAsks)
{
    // The expected texts are the English defaults of the table passed to the paste below.
    const QString refused = QStringLiteral("Error!!! Copy a valid row before Paste it");
    const QString wrong_size = QStringLiteral("Error in the Copy values!!! Copy a valid row before Paste it");
    const QString overwrite = QStringLiteral("Row Already used. Do you want to overwrite the values?");
    struct Case {
        const char* name;
        bool copied;
        int clipboard_size; // 0: the copied row
        std::function<void(Topic_Table_Model&)> target_row;
        bool answer_yes;
        QStringList messages;
        bool pasted;
    };
    const auto empty_row = [](Topic_Table_Model&) {};
    // Check boxes set and blanks typed do not make a row used: both cases paste without a
    // question.
    const auto check_boxes_only = [](Topic_Table_Model& m) {
        m.Set_Cell(2, Publish_Col::Retained, QStringLiteral("Y"));
        m.Set_Cell(2, Publish_Col::Swap, QStringLiteral("N"));
    };
    const auto blanks_only = [](Topic_Table_Model& m) {
        m.Set_Cell(2, Publish_Col::Topic, QStringLiteral("  \t"));
        m.Set_Cell(2, Publish_Col::Mnemonic, QStringLiteral(" "));
    };
    // Any other text, even in a hidden column, makes the row used, so the paste asks first.
    const auto hidden_text = [](Topic_Table_Model& m) { m.Set_Cell(2, Publish_Col::IP_Address, QStringLiteral("x")); };
    const Case cases[] = {
        {"nothing copied from this table", false, 0, empty_row, true, {refused}, false},
        {"a copy of another size", true, 14, empty_row, true, {wrong_size}, false},
        {"an empty row", true, 0, empty_row, true, {}, true},
        {"a row of check boxes only", true, 0, check_boxes_only, true, {}, true},
        {"a row of blanks only", true, 0, blanks_only, true, {}, true},
        {"a used row, answer No", true, 0, hidden_text, false, {overwrite}, false},
        {"a used row, answer Yes", true, 0, hidden_text, true, {overwrite}, true},
    };
    String_Table strings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Topic_Table_Model model(Pub::Publish);
        Tag_Row(model, 1, QStringLiteral("src"));
        QStringList clipboard;
        // Each case copies row 1 of its own model; the copy of another size replaces that
        // clipboard with 14 entries, the subscribe size, which a publish row cannot take.
        Grid_Copy_Row(model, 1, clipboard);
        if (c.clipboard_size)
            clipboard = QStringList(c.clipboard_size, QStringLiteral("x"));
        c.target_row(model);
        // A snapshot of the target row, to prove a refused paste leaves every column as it was.
        const QStringList before = Row_Texts(model, 2);
        kt::test::Message_Recorder boxes;
        boxes.Answer_Yes = c.answer_yes;
        // Whether a copy was made from this table is passed apart from the clipboard; the lambda
        // looks message texts up in the default table by index.
        const bool done = Grid_Paste_Row(model, 2, clipboard, c.copied, boxes, [&](int i) { return strings[i]; });
        EXPECT_EQ(done, c.pasted);
        EXPECT_EQ(boxes.Texts(), c.messages);
        if (!c.messages.isEmpty()) {
            // The overwrite question is a confirmation; the two refusals are errors.
            EXPECT_EQ(boxes.Messages[0].kind,
                      c.messages[0] == overwrite ? QStringLiteral("confirm") : QStringLiteral("error"));
        }
        if (c.pasted) {
            EXPECT_EQ(Row_Tag(model, 2), QStringLiteral("src"));
        } else {
            EXPECT_EQ(Row_Texts(model, 2), before);
        }
        // The clipboard stays: the same row pastes again.
        if (c.pasted) {
            boxes.Clear();
            EXPECT_TRUE(Grid_Paste_Row(model, 3, clipboard, true, boxes, [&](int i) { return strings[i]; }));
            EXPECT_EQ(Row_Tag(model, 3), QStringLiteral("src"));
        }
    }
}

TEST(RowOperations, EnterMovesAlongTheVisibleColumns)
{
    // The visible columns in order; column 0 is the numbering column and is never a target.
    const QList<int> visible{0, 1, 2, 3, 9, 17}; // hidden columns left out
    struct Case {
        Grid_Cell from;
        std::optional<Grid_Cell> to;
    };
    // Enter goes to the next visible column of the row, then to column 1 of the next row, and from
    // the last row back to row 1. A start in column 0 or row 0 gives no cell. The second argument
    // is the row count.
    const Case cases[] = {
        {{1, 1}, Grid_Cell{1, 2}},     {{1, 3}, Grid_Cell{1, 9}}, // jumps over hidden columns
        {{4, 17}, Grid_Cell{5, 1}},                               // last visible column: next row
        {{1024, 17}, Grid_Cell{1, 1}},                            // last row: back to row 1
        {{5, 0}, std::nullopt},                                   // the numbering column is not a data cell
        {{0, 3}, std::nullopt},                                   // nor the header
    };
    for (const Case& c : cases)
        EXPECT_EQ(Grid_Enter_Next_Cell(c.from, 1024, visible), c.to) << c.from.row << "," << c.from.column;
}

// ---------------------------------------------------------------------------------------------
// Validation

TEST(TopicValidation, RulesInOrderWithTheirMessages)
{
    // Controllo_dati checks publish rows before subscribe rows, each table only up to its first
    // blank Topic, and stops at the first failing rule with one error box. Within a row, Dimension
    // is reported before Position and Template.
    struct Case {
        const char* name;
        std::function<void(Topic_Table_Data& pub, Topic_Table_Data& sub)> edit;
        const char* message; // "" = passes
    };
    // Sets one cell from a UTF-16 literal, so each case edits a good table in as few words as
    // possible.
    const auto set = [](Topic_Table_Data& t, int row, int column, const char16_t* text) {
        t.Set_Cell(row, column, QString::fromUtf16(text));
    };
    const Case cases[] = {
        {"good rows pass", [](auto&, auto&) {}, ""},
        {"no data type", [&](auto& p, auto&) { set(p, 3, Publish_Col::Data_Type, u" "); },
         "Error row 3!! [MQTT Publish] Data Type must be selected"},
        {"Int with dimension 3", [&](auto& p, auto&) { set(p, 1, Publish_Col::Dimension, u"3"); },
         "Error row 1!! [MQTT Publish] Dimension must be equal to 1 or 2 or 4 or 8"},
        {"int in lower case, dimension in hex",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::Data_Type, u" int ");
             set(p, 1, Publish_Col::Dimension, u"0x8");
         },
         ""},
        {"Float with dimension 2",
         [&](auto& p, auto&) {
             set(p, 2, Publish_Col::Data_Type, u"Float");
             set(p, 2, Publish_Col::Dimension, u"2");
         },
         "Error row 2!! [MQTT Publish] Dimension must be equal to 4 or 8"},
        {"String with dimension 0",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::Data_Type, u"String");
             set(p, 1, Publish_Col::Dimension, u"0");
         },
         "Error row 1!! [MQTT Publish] Dimension must be major of 0"},
        {"Base64 without dimension",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::Data_Type, u"Base64");
             set(p, 1, Publish_Col::Dimension, u"");
         },
         "Error row 1!! [MQTT Publish] Dimension must be major of 0"},
        {"String with dimension 1000",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::Data_Type, u"String");
             set(p, 1, Publish_Col::Dimension, u"1000");
         },
         ""},
        {"position 1439", [&](auto& p, auto&) { set(p, 1, Publish_Col::Position, u"1439"); }, ""},
        {"position 1440", [&](auto& p, auto&) { set(p, 1, Publish_Col::Position, u"1440"); },
         "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439"},
        {"position -1", [&](auto& p, auto&) { set(p, 1, Publish_Col::Position, u"-1"); },
         "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439"},
        {"position abc", [&](auto& p, auto&) { set(p, 1, Publish_Col::Position, u"abc"); },
         "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439"},
        {"position with a trailing blank", [&](auto& p, auto&) { set(p, 1, Publish_Col::Position, u"5 "); },
         "Error row 1!! [MQTT Publish] Position must be beetween 0 and 1439"},
        {"template with one $", [&](auto& p, auto&) { set(p, 1, Publish_Col::Template, u"$VALUE"); },
         "Error row 1!! [MQTT Publish] Template not Correct, Check the Keywords"},
        {"template with two keywords",
         [&](auto& p, auto&) { set(p, 1, Publish_Col::Template, u"{\"a\":$VALUE$,\r\n\"b\":$TIME$}"); }, ""},
        {"template without $", [&](auto& p, auto&) { set(p, 1, Publish_Col::Template, u"plain"); }, ""},
        {"OnTimer with empty time", [&](auto& p, auto&) { set(p, 1, Publish_Col::On_Timer, u"Y"); },
         "Error row 1!! [MQTT Publish] Time(ms) must be between 1 and 1000000000"},
        {"OnTimer y with time 0",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::On_Timer, u" y");
             set(p, 1, Publish_Col::Time, u"0");
         },
         "Error row 1!! [MQTT Publish] Time(ms) must be between 1 and 1000000000"},
        {"OnTimer with time above the limit",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::On_Timer, u"Y");
             set(p, 1, Publish_Col::Time, u"1000000001");
         },
         "Error row 1!! [MQTT Publish] Time(ms) must be between 1 and 1000000000"},
        {"OnTimer with times 1 and 1000000000",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::On_Timer, u"Y");
             set(p, 1, Publish_Col::Time, u"1");
             Good_Publish_Row(p, 2);
             set(p, 2, Publish_Col::On_Timer, u"Y");
             set(p, 2, Publish_Col::Time, u"1000000000");
         },
         ""},
        {"OnTimer off ignores the time", [&](auto& p, auto&) { set(p, 1, Publish_Col::Time, u"abc"); }, ""},
        {"no QoS, no Retained, any topic",
         [&](auto& p, auto&) {
             set(p, 1, Publish_Col::QoS, u"");
             set(p, 1, Publish_Col::Retained, u"");
             set(p, 1, Publish_Col::Topic, u"a/+/#");
         },
         ""},
        {"rules apply in order within a row",
         [&](auto& p, auto&) {
             set(p, 2, Publish_Col::Position, u"9999");
             set(p, 2, Publish_Col::Template, u"$");
             set(p, 2, Publish_Col::Dimension, u"5");
         },
         "Error row 2!! [MQTT Publish] Dimension must be equal to 1 or 2 or 4 or 8"},
        {"a row below a blank topic is not checked",
         [&](auto& p, auto& s) {
             set(p, 3, Publish_Col::Topic, u" ");
             set(p, 4, Publish_Col::Topic, u"x");
             set(s, 3, Subscribe_Col::Topic, u"");
             set(s, 5, Subscribe_Col::Topic, u"y");
         },
         ""},
        {"publish before subscribe",
         [&](auto& p, auto& s) {
             set(s, 1, Subscribe_Col::Data_Type, u"");
             set(p, 3, Publish_Col::Position, u"1440");
         },
         "Error row 3!! [MQTT Publish] Position must be beetween 0 and 1439"},
        {"subscribe: no data type", [&](auto&, auto& s) { set(s, 2, Subscribe_Col::Data_Type, u""); },
         "Error row 2!! [MQTT Subscribe] Data Type must be selected"},
        {"subscribe: Int with dimension 16",
         [&](auto&, auto& s) {
             set(s, 1, Subscribe_Col::Data_Type, u"INT");
             set(s, 1, Subscribe_Col::Dimension, u"16");
         },
         "Error row 1!! [MQTT Subscribe] Dimension must be equal to 1 or 2 or 4 or 8"},
        {"subscribe: Float with dimension 1", [&](auto&, auto& s) { set(s, 1, Subscribe_Col::Dimension, u"1"); },
         "Error row 1!! [MQTT Subscribe] Dimension must be equal to 4 or 8"},
        {"subscribe: String with dimension -2",
         [&](auto&, auto& s) {
             set(s, 1, Subscribe_Col::Data_Type, u"String");
             set(s, 1, Subscribe_Col::Dimension, u"-2");
         },
         "Error row 1!! [MQTT Subscribe] Dimension must be major of 0"},
        {"subscribe: position 1440", [&](auto&, auto& s) { set(s, 2, Subscribe_Col::Position, u"1440"); },
         "Error row 2!! [MQTT Subscribe] Position must be beetween 0 and 1439"},
        {"subscribe: odd template", [&](auto&, auto& s) { set(s, 1, Subscribe_Col::Template, u"$A$ $"); },
         "Error row 1!! [MQTT Subscribe] Template not Correct, Check the Keywords"},
        {"subscribe: hidden columns are not checked",
         [&](auto&, auto& s) {
             set(s, 1, Subscribe_Col::Port, u"abc");
             set(s, 1, Subscribe_Col::Input_Template, u"$");
         },
         ""},
    };
    String_Table strings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Topic_Table_Data pub(Pub::Publish);
        Topic_Table_Data sub(Pub::Subscribe);
        // Rows 1 to 3 of both tables pass and row 4 has no Topic, so each list is three rows long
        // unless a case changes that.
        for (int row = 1; row <= 3; ++row) {
            Good_Publish_Row(pub, row);
            Good_Subscribe_Row(sub, row);
        }
        c.edit(pub, sub);
        kt::test::Message_Recorder boxes;
        // The result is true exactly when no box was shown.
        const bool ok = Controllo_dati(pub, sub, strings, boxes);
        const QString expected = QString::fromUtf8(c.message);
        EXPECT_EQ(ok, expected.isEmpty());
        if (expected.isEmpty()) {
            EXPECT_TRUE(boxes.Messages.isEmpty());
        } else {
            // Exactly one box: checking stops at the first failure instead of reporting every row.
            ASSERT_EQ(boxes.Messages.size(), 1);
            EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("error"));
            EXPECT_EQ(boxes.Messages[0].text, expected);
        }
    }
}

TEST(TopicValidation, TemplateDollarCount)
{
    // Only the count of '$' matters: an odd count is an error. "" has 0, "$VALUE$" has 2 and "a
    // $x$ b $y$" has 4, all fine; "$VALUE", "$" and "$$$" have 1, 1 and 3.
    const struct {
        const char16_t* text;
        bool error;
    } cases[] = {
        {u"", false}, {u"$VALUE$", false}, {u"$VALUE", true}, {u"a $x$ b $y$", false}, {u"$", true}, {u"$$$", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Error_In_Topic_Template(QString::fromUtf16(c.text)), c.error)
            << QString::fromUtf16(c.text).toStdString();
}

} // namespace
} // namespace kt
