// SPDX-License-Identifier: MIT
// The findings on a configuration, the data-array model and the payload preview.
#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "check/configuration_check.h"
#include "check/data_map.h"
#include "check/payload_preview.h"
#include "compiler/compile_pipeline.h"
#include "compiler/mqtt_area.h"
#include "compiler/parameter_block.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "test_platform.h"
#include "languages/language_file.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_validation.h"

namespace kt {
namespace {

// A publish row as the tests write it: the cells the findings look at.
struct Pub {
    // Tests the configuration findings as a whole: topic-table findings from rows built with Make,
    // parameter findings, findings on whole documents with the compile behind them, numbers the
    // compile narrows or defaults, JSON verdicts on templates, the data-array map, the payload
    // preview, unreadable files and the wording of the counts. Pub and Sub hold a row's cell
    // texts, with defaults that pass every rule. Make places them into Topic_Table_Data, and P and
    // S change only the topic, position and dimension. Expect, Find and Describe let a test name a
    // finding by section, row and text, and print all findings when one is missing. Several tests
    // build the bank images as well, so what a finding says the device gets is compared with the
    // bytes the compile writes.
    QString topic;
    // The defaults together form a row with no finding: QoS 1, a 2-byte Int at position 0, a
    // template that is only the value, and no timer.
    QString qos = QStringLiteral("1");
    QString type = QStringLiteral("Int");
    QString dim = QStringLiteral("2");
    QString pos = QStringLiteral("0");
    QString tmpl = QStringLiteral("$VALUE$");
    // N means the row is not sent on a timer, so Time may stay empty. With Y, an empty, zero or
    // negative time is refused by the editor's rule 789.
    QString on_timer = QStringLiteral("N");
    QString time;
};

// A subscribe row has no Retained, timer, time or mnemonic cell in these tests.
struct Sub {
    QString topic;
    QString qos = QStringLiteral("1");
    QString type = QStringLiteral("Int");
    QString dim = QStringLiteral("2");
    QString pos = QStringLiteral("0");
    QString tmpl = QStringLiteral("$VALUE$");
};

struct Tables {
    // Publish and subscribe are separate data arrays, so the same bytes used in both do not
    // overlap.
    Topic_Table_Data pub{Topic_Table_Kind::Publish};
    Topic_Table_Data sub{Topic_Table_Kind::Subscribe};
};

// Rows are placed from row 1; a row with an empty topic ends the list as in the editor.
Tables Make(const std::vector<Pub>& pubs, const std::vector<Sub>& subs)
{
    Tables t;
    int row = 1;
    for (const Pub& p : pubs) {
        using namespace Publish_Col;
        t.pub.Set_Cell(row, Topic, p.topic);
        // Every publish row gets Retained N and Mnemonic m, since the compile refuses a publish
        // row without its Mnemonic attribute, as the document test shows.
        t.pub.Set_Cell(row, Retained, QStringLiteral("N"));
        t.pub.Set_Cell(row, QoS, p.qos);
        t.pub.Set_Cell(row, Data_Type, p.type);
        t.pub.Set_Cell(row, Dimension, p.dim);
        t.pub.Set_Cell(row, Position, p.pos);
        t.pub.Set_Cell(row, Template, p.tmpl);
        t.pub.Set_Cell(row, On_Timer, p.on_timer);
        t.pub.Set_Cell(row, Time, p.time);
        t.pub.Set_Cell(row, Mnemonic, QStringLiteral("m"));
        ++row;
    }
    // Subscribe rows also start at row 1, because each table counts its own rows.
    row = 1;
    for (const Sub& s : subs) {
        using namespace Subscribe_Col;
        t.sub.Set_Cell(row, Topic, s.topic);
        t.sub.Set_Cell(row, QoS, s.qos);
        t.sub.Set_Cell(row, Data_Type, s.type);
        t.sub.Set_Cell(row, Dimension, s.dim);
        t.sub.Set_Cell(row, Position, s.pos);
        t.sub.Set_Cell(row, Template, s.tmpl);
        ++row;
    }
    return t;
}

// The topic is read as UTF-8 so tests can pass non-ASCII topics. Position and dimension stay as
// given, so a non-number such as x reaches the rules as typed.
Pub P(const char* topic, const char* pos = "0", const char* dim = "2")
{
    Pub p;
    p.topic = QString::fromUtf8(topic);
    p.pos = QString::fromLatin1(pos);
    p.dim = QString::fromLatin1(dim);
    return p;
}

Sub S(const char* topic, const char* pos = "0", const char* dim = "2")
{
    Sub s;
    s.topic = QString::fromUtf8(topic);
    s.pos = QString::fromLatin1(pos);
    s.dim = QString::fromLatin1(dim);
    return s;
}

// What a finding must be: where and which text.
struct Expect {
    const char* section; // "MQTT_Publish" / "MQTT_Subscribe"
    int row;
    // Index of the finding's text in the string table.
    int text;
    Finding_Severity severity;
};

// Writes each finding in the one-line form, with P and T as file names. It is used only in failure
// messages.
std::string Describe(const Findings& findings)
{
    const String_Table strings;
    std::string out;
    for (const Finding& f : findings)
        out += Finding_Line(f, strings, QStringLiteral("P"), QStringLiteral("T")).toStdString() + "\n";
    return out;
}

// Returns the first finding that matches all three, or nullptr, so a test can require a finding
// without depending on the order of the findings.
const Finding* Find(const Findings& findings, const QString& section, int row, int text)
{
    for (const Finding& f : findings) {
        if (f.section == section && f.row == row && f.text == text)
            return &f;
    }
    return nullptr;
}

// Short names keep the case table readable.
constexpr auto E = Finding_Severity::Error;
constexpr auto W = Finding_Severity::Warning;
constexpr auto N = Finding_Severity::Note;

TEST(TopicFindings, EachPlantedFaultGivesItsFindingOnItsRowAndNothingElse)
{
    // One byte past the 65535 bytes a topic may have.
    const QString long_ascii(65536, u'a');
    QString long_utf8;
    for (int i = 0; i < 21846; ++i)
        long_utf8 += QChar(0x20AC); // 3 bytes each: 65538 bytes from 21846 characters
    // The longest topic allowed, which must give no finding.
    const QString just_fits(65535, u'b');

    Pub no_qos = P("a");
    no_qos.qos.clear();
    Pub qos3 = P("a");
    qos3.qos = QStringLiteral("3");
    Pub qos_text = P("a");
    qos_text.qos = QStringLiteral("x");
    Pub timer_empty = P("a");
    timer_empty.on_timer = QStringLiteral("Y");
    // Copies of the timer row that differ only in Time.
    Pub timer_zero = timer_empty;
    timer_zero.time = QStringLiteral("0");
    Pub timer_negative = timer_empty;
    timer_negative.time = QStringLiteral("-5");
    Pub odd_dollars = P("a");
    // $VALUE without its closing $ leaves a single $ in the template.
    odd_dollars.tmpl = QStringLiteral("{\"v\":$VALUE}");
    // 70000 bytes for an Int breaks the editor's dimension rule 753, and that rule alone is told.
    Pub int_wide = P("a", "0", "70000");
    Pub position_text = P("c", "x");
    // A 70000-byte String at position 10. The publish Dimension field has 16 bits, so it is told
    // as narrowed (1146) rather than as running past the end.
    Pub string_wide = P("a", "10", "70000");
    string_wide.type = QStringLiteral("String");
    // The same row in the subscribe table, whose Dimension field has 32 bits: no narrowing, only
    // past the end of the array (1110).
    Sub sub_string_wide = S("b", "10", "70000");
    sub_string_wide.type = QStringLiteral("String");
    // Base64 written bare, and a template that also lacks its closing brace: two warnings, 1129
    // and 1128.
    Pub base64_bare_broken = P("a", "0", "6");
    base64_bare_broken.type = QStringLiteral("Base64");
    base64_bare_broken.tmpl = QStringLiteral("{\"v\":$VALUE$");
    Pub bad_json = P("a");
    bad_json.tmpl = QStringLiteral("{\"v\":$VALUE$");
    Pub string_bare = P("a", "0", "8");
    string_bare.type = QStringLiteral("String");
    string_bare.tmpl = QStringLiteral("{\"s\":$VALUE$}");
    Sub base64_bare = S("c", "0", "6");
    base64_bare.type = QStringLiteral("Base64");
    base64_bare.tmpl = QStringLiteral("[1, $VALUE$]");
    Pub long_pub;
    long_pub.topic = long_ascii;
    Pub long_pub_utf8;
    long_pub_utf8.topic = long_utf8;
    Pub fits;
    fits.topic = just_fits;

    struct Case {
        const char* name;
        Tables tables;
        std::vector<Expect> expected; // exactly these findings
    };
    // A row holds Dimension bytes from Position, in an array of bytes 0 to 1439. For example, a at
    // 0 with 4 bytes holds 0 to 3, so b at 2 overlaps it. 1438 with 2 bytes ends exactly at 1439,
    // while 1438 with 4 bytes runs past the end. Rows meant to test only the topic are placed
    // apart, at 0, 2, 4 and 6.
    const Case cases[] = {
        // One overlap of two rows, one finding: on the later row.
        {"an overlap of two rows is one finding",
         Make({P("a", "0", "4"), P("b", "2", "2")}, {}),
         {{"MQTT_Publish", 2, 1111, W}}},
        {"two rows each overlapping the first",
         Make({}, {S("a", "0", "8"), S("b", "2"), S("c", "4")}),
         {{"MQTT_Subscribe", 2, 1111, W}, {"MQTT_Subscribe", 3, 1111, W}}},
        {"a row overlapping two earlier rows",
         Make({}, {S("a", "0", "4"), S("b", "4", "4"), S("c", "2", "4")}),
         {{"MQTT_Subscribe", 3, 1112, W}}},
        {"publish and subscribe arrays are separate", Make({P("a", "0", "4")}, {S("b", "0", "4")}), {}},
        {"past the end", Make({P("a", "1438", "4")}, {}), {{"MQTT_Publish", 1, 1110, E}}},
        {"last bytes exactly", Make({P("a", "1438", "2")}, {S("b", "1432", "8")}), {}},
        {"publish wildcards",
         Make({P("a/+", "0"), P("a/#", "2")}, {}),
         {{"MQTT_Publish", 1, 1113, E}, {"MQTT_Publish", 2, 1113, E}}},
        {"subscribe wildcards",
         Make({}, {S("a/b#", "0"), S("a/#/b", "2"), S("+/x/#", "4"), S("#", "6")}),
         {{"MQTT_Subscribe", 1, 1114, E}, {"MQTT_Subscribe", 2, 1115, E}}},
        {"dollar topics",
         Make({P("$SYS/x")}, {S("$SYS/#")}),
         {{"MQTT_Publish", 1, 1116, W}, {"MQTT_Subscribe", 1, 1116, N}}},
        {"empty level", Make({P("a//b")}, {}), {{"MQTT_Publish", 1, 1117, W}}},
        {"topic too long", Make({long_pub}, {}), {{"MQTT_Publish", 1, 1118, E}}},
        {"topic too long in UTF-8", Make({long_pub_utf8}, {}), {{"MQTT_Publish", 1, 1118, E}}},
        {"topic of 65535 bytes", Make({fits}, {}), {}},
        {"same topic twice",
         Make({P("a", "0"), P("a", "2")}, {S("b", "0"), S("b", "2")}),
         {{"MQTT_Publish", 2, 1119, W}, {"MQTT_Subscribe", 2, 1120, W}}},
        {"published and subscribed",
         Make({P("x", "0"), P("a", "2")}, {S("y", "0"), S("a", "2")}),
         {{"MQTT_Publish", 2, 1121, W}, {"MQTT_Subscribe", 2, 1122, W}}},
        {"QoS empty", Make({no_qos}, {}), {{"MQTT_Publish", 1, 1123, E}}},
        {"QoS not a number", Make({qos_text}, {}), {{"MQTT_Publish", 1, 1124, E}}},
        {"QoS out of range", Make({qos3}, {}), {{"MQTT_Publish", 1, 1125, E}}},
        // One cause, one finding: a cell that breaks a rule of the editor's OK is told by it alone.
        {"timer without time", Make({timer_empty}, {}), {{"MQTT_Publish", 1, 789, E}}},
        {"timer of zero", Make({timer_zero}, {}), {{"MQTT_Publish", 1, 789, E}}},
        {"timer below zero: the rule, not the number", Make({timer_negative}, {}), {{"MQTT_Publish", 1, 789, E}}},
        {"odd $ in a JSON template: the rule, not the JSON", Make({odd_dollars}, {}), {{"MQTT_Publish", 1, 778, E}}},
        {"Int of 70000 bytes: the rule, not the number nor the end of the array",
         Make({int_wide}, {}),
         {{"MQTT_Publish", 1, 753, E}}},
        {"position not a number", Make({position_text}, {}), {{"MQTT_Publish", 1, 756, E}}},
        {"every row's rules, not only the first",
         Make({timer_empty, P("b", "2"), position_text}, {}),
         {{"MQTT_Publish", 1, 789, E}, {"MQTT_Publish", 3, 756, E}}},
        {"publish Dimension beyond 16 bits: the number, not the end of the array",
         Make({string_wide}, {}),
         {{"MQTT_Publish", 1, 1146, E}}},
        {"subscribe Dimension has 32 bits", Make({}, {sub_string_wide}), {{"MQTT_Subscribe", 1, 1110, E}}},
        {"Base64 outside quotes and JSON broken besides",
         Make({base64_bare_broken}, {}),
         {{"MQTT_Publish", 1, 1129, W}, {"MQTT_Publish", 1, 1128, W}}},
        {"template not JSON", Make({bad_json}, {}), {{"MQTT_Publish", 1, 1128, W}}},
        {"String outside quotes", Make({string_bare}, {}), {{"MQTT_Publish", 1, 1129, W}}},
        {"Base64 outside quotes", Make({}, {base64_bare}), {{"MQTT_Subscribe", 1, 1129, W}}},
        {"blanks around the topic", Make({P(" a")}, {}), {{"MQTT_Publish", 1, 1141, N}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the table findings are checked here. The parameters and the area limit come in
        // through Check_Topic_Editor.
        const Findings found = Check_Topic_Tables_Findings(c.tables.pub, c.tables.sub);
        // The count catches any extra finding, and Find catches each missing one.
        EXPECT_EQ(found.size(), c.expected.size()) << Describe(found);
        for (const Expect& e : c.expected) {
            const Finding* f = Find(found, QString::fromLatin1(e.section), e.row, e.text);
            ASSERT_NE(f, nullptr) << e.section << " row " << e.row << " text " << e.text << "\n" << Describe(found);
            EXPECT_EQ(f->severity, e.severity);
            // Each topic finding belongs to the topic document.
            EXPECT_EQ(f->document, Finding_Document::Topics);
        }
    }
}

TEST(TopicFindings, CleanConfigurationGivesNone)
{
    // The value stands both bare and in quotes, which is valid JSON for an Int.
    Pub json_int = P("plant/b", "2", "2");
    json_int.tmpl = QStringLiteral("{\"v\": $VALUE$, \"s\": \"$VALUE$\"}");
    Pub timer = P("plant/c", "4", "4");
    timer.type = QStringLiteral("Float");
    timer.on_timer = QStringLiteral("Y");
    timer.time = QStringLiteral("1000");
    // Rows are placed without overlap: publish 0-1, 2-3 and 4-7, subscribe 0-9 and 10-11, where +
    // and # are allowed subscribe wildcards.
    Sub json_string = S("cmd/+/x", "0", "10");
    json_string.type = QStringLiteral("String");
    json_string.tmpl = QStringLiteral("{\"s\":\"$VALUE$\"}");
    const Tables t = Make({P("plant/a", "0", "2"), json_int, timer}, {json_string, S("cmd/#", "10", "2")});
    Par_Gen_Values params;
    params.MQTT_Server_URL = QStringLiteral("broker.test");
    // The editor's check with parameters must give no rule, overlap, area or parameter finding.
    const Findings found = Check_Topic_Editor(&params, t.pub, t.sub);
    EXPECT_TRUE(found.empty()) << Describe(found);
    EXPECT_TRUE(Check_Parameter_Findings(params).empty());
}

TEST(TopicFindings, OverlapTextNamesTheOtherRowAndItsBytes)
{
    // Row 1 holds bytes 10 to 13, row 2 holds 0 to 3 and row 3 holds 12 to 19. Row 3 meets only
    // row 1, on bytes 12 and 13, so there is one finding, on row 3, naming row 1's range.
    const Tables t = Make({P("a", "10", "4"), P("b", "0", "4"), P("c", "12", "8")}, {});
    const Findings found = Check_Topic_Tables_Findings(t.pub, t.sub);
    const String_Table strings;
    const Finding* third = Find(found, QStringLiteral("MQTT_Publish"), 3, 1111);
    ASSERT_NE(third, nullptr) << Describe(found);
    EXPECT_EQ(third->Text(strings), QStringLiteral("Bytes 12 to 19 overlap row 1 (bytes 10 to 13)"));
    // The finding points at the Position cell of the row.
    EXPECT_EQ(third->column, Publish_Col::Position);
    EXPECT_EQ(third->element, QStringLiteral("Position"));
    EXPECT_EQ(found.size(), 1u) << Describe(found);
}

TEST(TopicFindings, TheEmptyTopicRowWithContentIsNamedByItsOwnWords)
{
    Tables t = Make({P("a", "0"), P("b", "2"), P("c", "4"), P("d", "6"), P("e", "8")}, {});
    // Rows 1 to 5 hold 0-1 up to 8-9 without overlap, so the only findings are the two rows lost
    // from row 4 on.
    t.pub.Set_Cell(4, Publish_Col::Topic, QString()); // row 4 ends the table, its other cells stay
    const Findings found = Check_Topic_Tables_Findings(t.pub, t.sub);
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    const String_Table strings;
    EXPECT_EQ(found[0].row, 4);
    EXPECT_EQ(found[0].Text(strings), QStringLiteral("This row has content but its Topic is empty: it and the rows "
                                                     "below it will not be saved"));
    EXPECT_EQ(found[1].row, 5);
    EXPECT_EQ(found[1].Text(strings),
              QStringLiteral("This row has content but comes after row 4, whose Topic is empty: it will not be saved"));
}

TEST(TopicFindings, RowsBelowAnEmptyTopicAreNamedOnlyWhenTheyHoldSomething)
{
    Tables t = Make({P("a", "0")}, {});
    // Row 2 empty; row 3 holds only an unticked box and blanks: nothing is lost; row 4 holds text.
    t.pub.Set_Cell(3, Publish_Col::On_Change, QStringLiteral("N"));
    t.pub.Set_Cell(3, Publish_Col::Mnemonic, QStringLiteral("  "));
    t.pub.Set_Cell(3, Publish_Col::Swap, QStringLiteral("Y")); // not stored, so not lost
    t.pub.Set_Cell(4, Publish_Col::Mnemonic, QStringLiteral("forgotten"));
    // A ticked box counts as content, unlike the unticked N and the blank mnemonic on row 3.
    t.pub.Set_Cell(5, Publish_Col::On_CMD, QStringLiteral("Y"));
    const Findings found = Check_Topic_Tables_Findings(t.pub, t.sub);
    // Only rows 4 and 5 are named; row 3 is not.
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    const String_Table strings;
    EXPECT_EQ(found[0].row, 4);
    EXPECT_EQ(found[0].Text(strings),
              QStringLiteral("This row has content but comes after row 2, whose Topic is empty: it will not be saved"));
    EXPECT_EQ(found[1].row, 5);
}

TEST(TopicFindings, EditorAddsTheRefusedRuleAndTheAreaLimit)
{
    // Position 1440 is one past the editor's allowed 0 to 1439.
    Tables t = Make({P("a", "1440")}, {});
    Findings found = Check_Topic_Editor(nullptr, t.pub, t.sub);
    const String_Table strings;
    const Finding* refused = Find(found, QStringLiteral("MQTT_Publish"), 1, 756);
    ASSERT_NE(refused, nullptr) << Describe(found);
    EXPECT_EQ(refused->severity, Finding_Severity::Error);
    EXPECT_EQ(refused->column, Publish_Col::Position);
    // The rule's words stand on their own: the "!! " that joins them to "Error row N" is left out.
    EXPECT_EQ(refused->Text(strings), QStringLiteral("[MQTT Publish] Position must be beetween 0 and 1439"));

    // 1024 rows of 520-character templates: about 0.6 MB, beyond the 524287-byte area.
    Tables big = Make({}, {});
    // 1024 × 520 = 532480 template characters, already past the 524287-byte limit before any topic
    // is counted.
    const QString tmpl = QStringLiteral("$VALUE$") + QString(513, u'x');
    for (int row = 1; row <= Topic_Data_Rows; ++row) {
        big.pub.Set_Cell(row, Publish_Col::Topic, QStringLiteral("t/%1").arg(row));
        big.pub.Set_Cell(row, Publish_Col::QoS, QStringLiteral("0"));
        big.pub.Set_Cell(row, Publish_Col::Template, tmpl);
    }
    found = Check_Topic_Editor(nullptr, big.pub, big.sub);
    const auto area = std::find_if(found.begin(), found.end(), [](const Finding& f) { return f.text == 1140; });
    ASSERT_NE(area, found.end()) << Describe(found);
    const qint64 size = MQTT_Area_Size(nullptr, big.pub, big.sub);
    // The area finding's arguments are the size, the bytes beyond the limit, and the limit, all
    // taken from the same MQTT_Area_Size.
    EXPECT_EQ(area->args,
              (QStringList{QString::number(size), QString::number(size - 524287), QStringLiteral("524287")}));
}

TEST(TopicFindings, AreaSizeIsTheSizeTheCompileWrites)
{
    // Topics, templates and parameters use 2-, 3- and 4-byte UTF-8 characters, CRLF line ends and
    // an empty template. These are the texts where a count of characters and a count of bytes
    // would differ.
    Pub p = P("plant/\u00e4\u20ac/\U0001F600");
    p.tmpl = QStringLiteral("{\"v\":$VALUE$,\r\n\"u\":\"\u00b0C\"}");
    Sub s = S("cmd/\u00fc");
    s.tmpl = QStringLiteral("line1\r\nline2 $VALUE$");
    Sub s2 = S("cmd/2", "4");
    s2.tmpl.clear();
    const Tables t = Make({p, P("b", "4")}, {s, s2});
    Par_Gen_Values params;
    params.MQTT_Server_URL = QStringLiteral("br\u00f6ker");
    params.MQTT_Client_ID = QStringLiteral("id");
    params.TLS_Server_Auth_Certificate = QStringLiteral("-----BEGIN X-----\r\nAA\r\n-----END X-----\r\n");
    params.NTP_Server_URL = QStringLiteral("ntp");
    params.NTP_Poll_Time = QStringLiteral("10");
    const QByteArray topics = Serialize_Topic_Document(t.pub, t.sub);
    // The size must match both with the parameters written into bank 2 and without them.
    for (const bool with_params : {true, false}) {
        SCOPED_TRACE(with_params);
        Compile_Documents documents;
        documents.topics = topics;
        if (with_params)
            documents.par_gen = Serialize_Par_Gen(params);
        const Build_Outcome built = Build_Bank_Images(documents);
        ASSERT_TRUE(built.ok);
        // The estimate must equal the image's size exactly, not just come close.
        EXPECT_EQ(MQTT_Area_Size(with_params ? &params : nullptr, t.pub, t.sub), built.images.bank2.size());
    }
}

TEST(ParameterFindings, EachSettingGivesItsFinding)
{
    // A default parameter set with a broker, which by itself gives no finding.
    const auto base = [] {
        Par_Gen_Values v;
        v.MQTT_Server_URL = QStringLiteral("broker");
        return v;
    };
    const QString pem = QStringLiteral("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
    struct Case {
        const char* name;
        Par_Gen_Values values;
        std::vector<std::pair<const char*, int>> expected; // element, text
    };
    // A vector, because each case is pushed and then changed through back().
    std::vector<Case> cases;
    cases.push_back({"clean with TLS", base(), {}});
    cases.back().values.TLS_Enable = true;
    cases.back().values.MQTT_Server_Port = QStringLiteral("8883");
    cases.back().values.TLS_En_Server_Auth = true;
    cases.back().values.TLS_Server_Auth_Certificate = pem;
    cases.push_back({"server empty", base(), {{"MQTT_Server_URL", 1130}}});
    cases.back().values.MQTT_Server_URL = QStringLiteral("  ");
    // TLS is on with the default port, so the port draws 1131.
    cases.push_back({"TLS on 1883", base(), {{"MQTT_Server_Port", 1131}}});
    cases.back().values.TLS_Enable = true;
    cases.push_back({"plain on 8883", base(), {{"MQTT_Server_Port", 1132}}});
    cases.back().values.MQTT_Server_Port = QStringLiteral("8883");
    // Server authentication is on with no certificate: 1133, plus 1131 because the port is still
    // the default.
    cases.push_back(
        {"server certificate empty", base(), {{"MQTT_Server_Port", 1131}, {"TLS_Server_Auth_Certificate", 1133}}});
    cases.back().values.TLS_Enable = true;
    cases.back().values.TLS_En_Server_Auth = true;
    cases.push_back(
        {"client material empty",
         base(),
         {{"MQTT_Server_Port", 1131}, {"TLS_Client_Auth_Certificate", 1134}, {"TLS_Client_Auth_Key", 1135}}});
    cases.back().values.TLS_Enable = true;
    cases.back().values.TLS_En_Client_Auth = true;
    // What a non-empty text holds is the certificate doctor's to judge (certificate tests).
    cases.push_back({"not PEM", base(), {}});
    cases.back().values.TLS_Enable = true;
    cases.back().values.MQTT_Server_Port = QStringLiteral("8883");
    cases.back().values.TLS_En_Server_Auth = true;
    cases.back().values.TLS_En_Client_Auth = true;
    cases.back().values.TLS_Server_Auth_Certificate = QStringLiteral("MIIB...");
    cases.back().values.TLS_Client_Auth_Certificate = QStringLiteral("-----END X----- -----BEGIN X-----");
    cases.back().values.TLS_Client_Auth_Key = QStringLiteral("key");
    cases.push_back({"will topic with wildcard", base(), {{"MQTT_Will_Topic_Name", 1136}}});
    cases.back().values.MQTT_WillFlag = true;
    cases.back().values.MQTT_Will_Topic_Name = QStringLiteral("dev/+/will");
    // The will topic holds #, but the will flag is off.
    cases.push_back({"will off: its topic is not sent", base(), {}});
    cases.back().values.MQTT_Will_Topic_Name = QStringLiteral("dev/#");
    // TLS_Enable stays off.
    cases.push_back({"TLS off: its material is not used", base(), {}});
    cases.back().values.TLS_En_Server_Auth = true;
    cases.back().values.TLS_En_Client_Auth = true;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Findings found = Check_Parameter_Findings(c.values);
        // The order is fixed: findings are compared with the expected list by index.
        ASSERT_EQ(found.size(), c.expected.size()) << Describe(found);
        for (const Finding& f : found) {
            // Without a broker nothing the device is configured for happens: an error.
            if (f.text == 1130) {
                EXPECT_EQ(f.severity, Finding_Severity::Error);
            }
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].element, QString::fromLatin1(c.expected[i].first));
            EXPECT_EQ(found[i].text, c.expected[i].second);
            EXPECT_EQ(found[i].document, Finding_Document::Par_Gen);
        }
    }
}

TEST(DocumentFindings, ReadersValidationsAndTheCompileAreToldOnceEach)
{
    const String_Table strings;
    Pub no_qos = P("a");
    no_qos.qos.clear();
    const Tables t = Make({no_qos, P("b", "1", "2")}, {});
    Par_Gen_Values params = Par_Gen_New_Configuration(); // its NTP poll time is empty: OK refuses
    params.MQTT_Server_URL = QStringLiteral("broker");
    Compile_Documents documents;
    documents.par_gen = Serialize_Par_Gen(params);
    documents.topics = Serialize_Topic_Document(t.pub, t.sub);
    // Both documents go through the readers, the validations and the compile, and each cause must
    // show up once.
    Findings found = Check_Documents(documents, strings);
    // The compile refuses row 1 for its QoS; that is told once, by the QoS finding.
    ASSERT_EQ(found.size(), 3u) << Describe(found);
    EXPECT_EQ(found[0].document, Finding_Document::Par_Gen);
    // The OK's message is kept as the finding's text, and its element is the refused field.
    EXPECT_EQ(found[0].Text(strings), QStringLiteral("Error NTP!! Poll Time must be between 0 and 10000000 seconds"));
    EXPECT_EQ(found[0].element, QStringLiteral("NTP_Poll_Time"));
    EXPECT_EQ(found[1].row, 1);
    EXPECT_EQ(found[1].text, 1123);
    EXPECT_EQ(found[2].row, 2); // the overlap of rows 1 and 2, once
    EXPECT_EQ(found[2].text, 1111);

    // Not XML: one error from the reader; no parameter document: the compile's short cut is named.
    documents.par_gen.reset();
    // A document cut off after two open tags is not well-formed. The reader's error is the only
    // finding, with raw_text and string index 0.
    documents.topics = QByteArray("<MQTT_Set_Topic><MQTT_Publish>");
    found = Check_Documents(documents, strings);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].severity, Finding_Severity::Error);
    EXPECT_EQ(found[0].text, 0);
    EXPECT_FALSE(found[0].raw_text.isEmpty());

    // Subscribe rows at 0 and 2 do not overlap. Make is called twice only to take pub from one
    // result and sub from the other.
    documents.topics =
        Serialize_Topic_Document(Make({P("a")}, {S("b"), S("c", "2")}).pub, Make({P("a")}, {S("b"), S("c", "2")}).sub);
    found = Check_Documents(documents, strings);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].text, 1142);

    // The compile's refusal that no finding tells: a row without its Mnemonic attribute.
    documents.topics = QByteArray("<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\"/>"
                                  "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    // A default parameter set, so the compile runs with both documents and reaches the topic row.
    documents.par_gen = Serialize_Par_Gen(Par_Gen_Values{});
    found = Check_Documents(documents, strings);
    ASSERT_FALSE(found.empty());
    // The compile's message is kept as raw text and must name the missing attribute.
    EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const Finding& f) {
        return f.severity == Finding_Severity::Error && f.raw_text.contains(QStringLiteral("Mnemonic"));
    })) << Describe(found);
}

TEST(DocumentFindings, LinesAndJson)
{
    const String_Table strings;
    Finding f;
    f.severity = Finding_Severity::Warning;
    f.section = QStringLiteral("MQTT_Subscribe");
    f.row = 7;
    f.column = 1;
    f.element = QStringLiteral("Topic");
    f.text = 1120;
    f.args = {QStringLiteral("%2")}; // a value is never filled again
    // The line reads file:section:row:element: severity: text. The file is chosen by the finding's
    // document, here the topic file.
    EXPECT_EQ(
        Finding_Line(f, strings, QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml")),
        QStringLiteral("MQTT_Set_Topic.xml:MQTT_Subscribe:7:Topic: warning: Row %2 subscribes to the same topic"));
    Finding p;
    p.severity = Finding_Severity::Error;
    p.document = Finding_Document::Par_Gen;
    p.raw_text = QStringLiteral("two\nlines");
    // A finding with no section, row or element keeps those fields empty, and the raw text's line
    // end is written as a backslash and n.
    EXPECT_EQ(Finding_Line(p, strings, QStringLiteral("ParGen.xml"), QStringLiteral("T")),
              QStringLiteral("ParGen.xml:::: error: two\\nlines"));
    // A value can never forge a line or hide a character; its backslashes are doubled, so that a
    // typed "\n" and an escaped line end differ.
    Finding forged = f;
    forged.text = 1119;
    forged.args = {QStringLiteral("1\nMQTT_Set_Topic.xml:MQTT_Publish:1:Topic: error: \x1b[2Jx\\n")};
    const QString line = Finding_Line(forged, strings, QStringLiteral("P"), QStringLiteral("T"));
    EXPECT_FALSE(line.contains(u'\n'));
    EXPECT_FALSE(line.contains(QChar(0x1b)));
    // ESC becomes \x1b, and the typed backslash-n becomes two backslashes and n. So nothing in a
    // value can start a new line or act on the terminal.
    EXPECT_EQ(line, QStringLiteral("T:MQTT_Subscribe:7:Topic: warning: Row 1\\nMQTT_Set_Topic.xml:MQTT_Publish:1:"
                                   "Topic: error: \\x1b[2Jx\\\\n publishes the same topic"));
    const QJsonArray json = QJsonDocument::fromJson(Findings_Json({f, p}, strings, QStringLiteral("ParGen.xml"),
                                                                  QStringLiteral("MQTT_Set_Topic.xml")))
                                .array();
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0].toObject()[QStringLiteral("row")].toInt(), 7);
    EXPECT_EQ(json[0].toObject()[QStringLiteral("severity")].toString(), QStringLiteral("warning"));
    // The second finding's file is ParGen.xml because its document is Par_Gen.
    EXPECT_EQ(json[1].toObject()[QStringLiteral("file")].toString(), QStringLiteral("ParGen.xml"));
    EXPECT_EQ(json[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("two\nlines")); // JSON escapes
}

// The ParGen.xml of a configuration the editors accept, with some elements' texts replaced.
QByteArray Par_Gen_With(const std::vector<std::pair<const char*, const char*>>& texts)
{
    // The new configuration with broker and poll time set, which the editors accept, so only the
    // replaced texts can draw a finding.
    Par_Gen_Values params = Par_Gen_New_Configuration();
    params.MQTT_Server_URL = QStringLiteral("broker");
    params.NTP_Poll_Time = QStringLiteral("3600");
    QByteArray bytes = Serialize_Par_Gen(params);
    for (const auto& [element, text] : texts) {
        const QByteArray open = QByteArray("<") + element + '>';
        const QByteArray close = QByteArray("</") + element + '>';
        // Only the first open tag and the first close tag of the element are used, so each element
        // is expected to appear once.
        const qsizetype from = bytes.indexOf(open);
        const qsizetype to = bytes.indexOf(close);
        // An element missing from the serialized document fails the test, but the other
        // replacements still go in.
        if (from < 0 || to < 0) {
            ADD_FAILURE() << element;
            continue;
        }
        bytes.replace(from + open.size(), to - from - open.size(), text);
    }
    return bytes;
}

// Little-endian unsigned value of width bytes at an offset of an image.
qint64 Image_Value(const QByteArray& image, int offset, int width)
{
    qint64 value = 0;
    // Reads from the highest byte down. Bytes 0x34 0x12 with width 2 give 0x12 × 256 + 0x34 =
    // 0x1234.
    for (int i = width - 1; i >= 0; --i)
        value = value * 256 + static_cast<quint8>(image[offset + i]);
    return value;
}

TEST(NumberFindings, EveryNumberTheCompileNarrowsOrDefaultsNamesBothValues)
{
    const String_Table strings;
    struct Case {
        const char* element;
        const char* text;
        int finding; // 1146 narrowed, 1147 unreadable, 1148 not a choice, 0 none, else the OK's rule
        const char* device;
        int bank;   // 1 or 2: where the field lies
        int offset; // in that image
        int width;  // bytes
    };
    // The device value is the typed number cut to the field's width. In 2 bytes, 99999 − 65536 =
    // 34463, 70000 gives 4464 and −1 gives 65535. In 1 byte, 257 gives 1 and 300 gives 44. In 4
    // bytes, −2 gives 4294967294. A text the conversion refuses, such as abc, a trailing blank or
    // 99999999999, takes the field's default.
    const Case cases[] = {
        {"MQTT_Server_Port", "99999", 1146, "34463", 2, 12, 2},
        {"MQTT_Server_Port", "abc", 1147, "1883", 2, 12, 2},
        {"MQTT_Server_Port", "1883 ", 1147, "1883", 2, 12, 2},
        {"MQTT_Server_Port", " 8884", 0, "8884", 2, 12, 2},
        {"MQTT_Server_Port", "0x22B4", 0, "8884", 2, 12, 2},
        {"MQTT_Server_Port", "", 0, "1883", 2, 12, 2},
        {"MQTT_Keep_Alive", "70000", 1146, "4464", 2, 35, 2},
        {"MQTT_Keep_Alive", "-1", 1146, "65535", 2, 35, 2},
        {"MQTT_Keep_Alive", "65535", 0, "65535", 2, 35, 2},
        {"MQTT_Clean_Session", "257", 1146, "1", 2, 37, 1},
        {"MQTT_WillFlag", "256", 1146, "0", 2, 38, 1},
        {"MQTT_Will_Retained", "-1", 1146, "255", 2, 71, 1},
        {"MQTT_Will_QoS", "258", 1146, "2", 2, 72, 1},
        {"MQTT_ASync_Send_Time", "abc", 1147, "10", 2, 4, 4},
        {"MQTT_ASync_Send_Time", "-1", 1146, "4294967295", 2, 4, 4},
        {"MQTT_ASync_Send_Time", "99999999999", 1147, "10", 2, 4, 4},
        {"TLS_Enable", "-2", 1146, "4294967294", 2, 121, 4},
        {"TLS_En_Server_Auth", "x", 1147, "0", 2, 125, 4},
        {"TLS_En_Client_Auth", "-1", 1146, "4294967295", 2, 137, 4},
        {"TLS_En_Client_Auth", "$FFFFFFFF", 1147, "0", 2, 137, 4}, // beyond the signed 32-bit range
        {"DNETS_BAUDRATE", "5", 1148, "500000", 1, 0x000, 4},
        {"DNETS_BAUDRATE", "x", 1147, "500000", 1, 0x000, 4},
        {"DNETS_BAUDRATE", "0", 0, "125000", 1, 0x000, 4},
        // Numbers the parameter editor's OK refuses are told by its rule alone.
        {"NTP_Poll_Time", "abc", 618, "1000", 2, 169, 4},
        {"DNETS_ID_DEV", "x", 1868, "10", 1, 0x01C, 4},
        {"Ethernet_IP1", "300", 576, "44", 1, 0x028, 1},
        {"DNETS_NB_IN", "-1", 1869, "4294967295", 1, 0x074, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.element << " \"" << c.text << "\"");
        Compile_Documents documents;
        // Only one element's text changes per case, so any finding about that element comes from
        // that change.
        documents.par_gen = Par_Gen_With({{c.element, c.text}});
        const Findings found = Check_Documents(documents, strings);
        const Build_Outcome built = Build_Bank_Images(documents);
        // The compile accepts every case: narrowing and defaulting are findings, not refusals.
        ASSERT_TRUE(built.ok);
        // What the device gets is what the compile writes.
        const QByteArray& image = c.bank == 1 ? built.images.bank1 : built.images.bank2;
        // The value is read from the image itself, so the expected number is what the compile
        // wrote, not what the check claims.
        EXPECT_EQ(QString::number(Image_Value(image, c.offset, c.width)), QString::fromLatin1(c.device));
        std::vector<const Finding*> about;
        for (const Finding& f : found) {
            if (f.element == QLatin1StringView(c.element))
                about.push_back(&f);
        }
        if (c.finding == 0) {
            EXPECT_TRUE(about.empty()) << Describe(found);
            continue;
        }
        ASSERT_EQ(about.size(), 1u) << Describe(found);
        EXPECT_EQ(about[0]->text, c.finding);
        EXPECT_EQ(about[0]->severity, Finding_Severity::Error);
        // Only the narrowed, unreadable and not-a-choice texts have their arguments checked:
        // args[1] is the typed text and args[2] is what the device gets.
        if (c.finding >= 1146 && c.finding <= 1148) {
            ASSERT_GE(about[0]->args.size(), 3);
            EXPECT_EQ(about[0]->args[1], QString::fromUtf8(c.text));
            EXPECT_EQ(about[0]->args[2], QString::fromLatin1(c.device));
        }
    }

    // A gateway or DNS octet reaches the device only when it is enabled.
    const Findings off = Check_Documents(
        Compile_Documents{Par_Gen_With({{"Ethernet_GAT1", "300"}, {"Ethernet_EN_GAT", "0"}}), std::nullopt}, strings);
    EXPECT_TRUE(std::none_of(off.begin(), off.end(), [](const Finding& f) { return f.element == u"Ethernet_GAT1"; }))
        << Describe(off);

    Compile_Documents port;
    port.par_gen = Par_Gen_With({{"MQTT_Server_Port", "99999"}});
    // The port is the only fault, so its finding comes first. It is written as the command line
    // writes it.
    EXPECT_EQ(Finding_Line(Check_Documents(port, strings).front(), strings, QStringLiteral("ParGen.xml"),
                           QStringLiteral("T")),
              QStringLiteral("ParGen.xml:::MQTT_Server_Port: error: Server Port \"99999\" reaches the device as "
                             "34463: the field holds 0 to 65535"));
}

TEST(NumberFindings, TheFieldListsAreTheCompilesOwn)
{
    // Every number of the lists changes the image when its element changes, and its default is
    // what a text the conversion refuses gives.
    const String_Table strings;
    // The parameter block's fields and the MQTT fields together, 31 in all.
    std::vector<Number_Field> fields(Parameter_Block_Number_Fields().begin(), Parameter_Block_Number_Fields().end());
    fields.insert(fields.end(), MQTT_Number_Fields().begin(), MQTT_Number_Fields().end());
    EXPECT_EQ(fields.size(), 31u);
    for (const Number_Field& field : fields) {
        SCOPED_TRACE(field.name);
        std::vector<std::pair<const char*, const char*>> texts{{field.name, "not a number"}};
        // A field that reaches the image only when another element enables it gets that element
        // set to 1, so a wrong default would show.
        if (field.enabled_by)
            texts.emplace_back(field.enabled_by, "1");
        Compile_Documents defaulted;
        defaulted.par_gen = Par_Gen_With(texts);
        // Typing the default itself must give the same images as a text the conversion refuses.
        const QByteArray default_text = QByteArray::number(field.default_value);
        texts[0].second = default_text.constData();
        Compile_Documents typed;
        typed.par_gen = Par_Gen_With(texts);
        EXPECT_EQ(Build_Bank_Images(defaulted).images.bank1, Build_Bank_Images(typed).images.bank1);
        EXPECT_EQ(Build_Bank_Images(defaulted).images.bank2, Build_Bank_Images(typed).images.bank2);
    }
}

TEST(TemplateFindings, JsonFaultsInPlainWordsWithTheColumnInTheTemplate)
{
    const String_Table strings;
    struct Case {
        QString tmpl;
        const char* type;
        bool publish;
        QString words; // empty: valid JSON
    };
    // Columns count the template's characters from 1, with $VALUE$ as its seven. {"temperature":
    // is 15 characters, so the template ends at column 22 and the brace is missing after it.
    const Case cases[] = {
        {QStringLiteral("{\"temperature\":$VALUE$"), "Int", true,
         QStringLiteral("the closing brace } is missing after column 22")},
        {QStringLiteral("{\"v\":1 \"w\":$VALUE$}"), "Int", true,
         QStringLiteral("a comma or the closing brace } is missing before column 8")},
        {QStringLiteral("{\"v\" $VALUE$}"), "Int", true,
         QStringLiteral("the colon : after the name is missing at column 6")},
        {QStringLiteral("[1, $VALUE$"), "Int", false,
         QStringLiteral("the closing bracket ] is missing after column 11")},
        {QStringLiteral("[1 $VALUE$]"), "Int", false,
         QStringLiteral("a comma or the closing bracket ] is missing before column 4")},
        {QStringLiteral("{\"v\":\"$VALUE$}"), "String", true,
         QStringLiteral("the text in double quotes that starts at column 6 has no closing quote")},
        {QStringLiteral("{\"v\":$VALUE$}x"), "Int", true,
         QStringLiteral("something follows the end of the JSON at column 14")},
        {QStringLiteral("{\"v\":01, \"w\":$VALUE$}"), "Int", true,
         QStringLiteral("the number at column 6 is not written as JSON writes numbers")},
        {QStringLiteral("{\"v\":\"\\q$VALUE$\"}"), "String", true,
         QStringLiteral("the backslash escape at column 7 is not one that JSON knows")},
        {QStringLiteral("{\"v\":$VALUE$,}"), "Int", true,
         QStringLiteral("a name in double quotes belongs at column 14")},
        {QStringLiteral("{v:$VALUE$}"), "Int", true, QStringLiteral("a name in double quotes belongs at column 2")},
        {QStringLiteral("{\"v\":tru, \"w\":$VALUE$}"), "Int", true,
         QStringLiteral("a value belongs at column 6: a number, a text in double quotes, true, false, null, an "
                        "object or an array")},
        {QStringLiteral("{\"v\":\"a\tb\", \"w\":$VALUE$}"), "Int", true,
         QStringLiteral("the control character at column 8 must be written as an escape inside a text")},
        // Line breaks count as characters of the template; a publish template loses them on the
        // way, a subscribe template keeps them.
        {QStringLiteral("{\"v\":\r\n$VALUE$"), "Int", true,
         QStringLiteral("the closing brace } is missing after column 14")},
        {QStringLiteral("{\"v\":\"a\r\nb\", \"w\":$VALUE$}"), "Int", false,
         QStringLiteral("the control character at column 8 must be written as an escape inside a text")},
        {QStringLiteral("{\"v\":\"a\r\nb\", \"w\":$VALUE$}"), "Int", true, QString()},
        {QStringLiteral(" [ {\"a\": [true, false, null, -0.5e+3, \"\\u00e9\\n\"]}, $VALUE$ ] "), "Float", false,
         QString()},
        {QStringLiteral("{\"\u00e9\u20ac\":\"$VALUE$\"}"), "Base64", true, QString()},
    };
    // In the CRLF case, 5 characters, CR and LF, then $VALUE$ make 14, so the brace is missing
    // after column 14. The string holding CRLF is valid only for publish, because publish drops
    // the line end before the JSON is judged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpl.toStdString());
        // Dimension 4 in every case. The type decides whether the value is written bare or needs
        // quotes.
        const Payload_Preview p = Preview_Payload(c.tmpl, QString::fromLatin1(c.type), QStringLiteral("4"), c.publish);
        // Every template here starts as JSON, so each one is judged as JSON.
        ASSERT_TRUE(p.json);
        EXPECT_EQ(p.valid, c.words.isEmpty());
        if (!c.words.isEmpty()) {
            EXPECT_EQ(Json_Fault_Words(p, strings), c.words);
            EXPECT_EQ(Payload_Verdict_Text(p, strings), QStringLiteral("Not valid JSON: ") + c.words);
        }
    }

    // The finding: the template's words and the fault's, never a parser's raw text or offset.
    Pub broken = P("a", "0", "4");
    broken.tmpl = QStringLiteral("{\"temperature\":$VALUE$");
    // Make is called twice, once for each table; the subscribe table stays empty.
    Findings found = Check_Topic_Tables_Findings(Make({broken}, {}).pub, Make({broken}, {}).sub);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].Text(strings), QStringLiteral("The template is meant as JSON but is not valid JSON once $VALUE$ "
                                                     "is replaced: the closing brace } is missing after column 22"));

    // A Base64 value outside quotes breaks the JSON by itself: told once, unless the JSON is
    // broken besides; then the other break is told too, at its own column.
    Sub bare = S("b", "0", "6");
    bare.type = QStringLiteral("Base64");
    bare.tmpl = QStringLiteral("[1, $VALUE$]");
    found = Check_Topic_Tables_Findings(Make({}, {bare}).pub, Make({}, {bare}).sub);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].text, 1129);
    // "[1, " is 4 characters and $VALUE$ runs to column 11, with a blank at 12, so the stray 2 is
    // at column 13.
    bare.tmpl = QStringLiteral("[1, $VALUE$ 2]");
    found = Check_Topic_Tables_Findings(Make({}, {bare}).pub, Make({}, {bare}).sub);
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    const Finding* json = Find(found, QStringLiteral("MQTT_Subscribe"), 1, 1128);
    ASSERT_NE(json, nullptr) << Describe(found);
    EXPECT_TRUE(
        json->Text(strings).endsWith(QStringLiteral("a comma or the closing bracket ] is missing before column 13")))
        << json->Text(strings).toStdString();
}

// The shipped language files, as the program finds them.
String_Table Language(const char* name)
{
    String_Table table;
    // The path runs from the test data folder up to the shipped resources. A file that cannot be
    // loaded fails the test, and the table is returned anyway.
    EXPECT_TRUE(Load_Language_File(table, QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/") +
                                              QString::fromLatin1(name) + QStringLiteral(".lng")));
    return table;
}

TEST(TopicFindings, RuleFindingsReadWellInEveryLanguage)
{
    // The rule texts follow "Error row N" in the OK's message; as findings they stand alone.
    const int rules[] = {752, 753, 754, 755, 756, 757, 758, 759, 760, 761, 778, 780, 789};
    // English comes from the built-in table, the other languages from their files.
    for (const char* language : {"English", "Italiano", "Deutsch"}) {
        const String_Table strings = std::string_view(language) == "English" ? String_Table() : Language(language);
        for (const int rule : rules) {
            SCOPED_TRACE(testing::Message() << language << " " << rule);
            Finding f;
            f.text = rule;
            // rule marks the text as one of the OK's rules, so Text gives the rule's words without
            // what joins them to the row.
            f.rule = true;
            const QString text = f.Text(strings);
            EXPECT_TRUE(text.startsWith(u'[')) << text.toStdString();
            // The OK's message is unchanged: "Error row 5" and the rule, joined as the language joins them.
            Topic_Check_Result refused;
            refused.ok = false;
            refused.row = 5;
            refused.rule_text = rule;
            // The finding's words are the tail of the refusal message, so both show the same rule.
            EXPECT_TRUE(refused.Message(strings).endsWith(text)) << refused.Message(strings).toStdString();
        }
    }
    const String_Table italian = Language("Italiano");
    Pub no_type = P("a");
    // A row without a data type. The only finding is the editor's rule, in Italian here.
    no_type.type.clear();
    const Findings found = Check_Topic_Tables_Findings(Make({no_type}, {}).pub, Make({no_type}, {}).sub);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].Text(italian), QStringLiteral("[Pubblicazione MQTT] selezionare il tipo dati"));
}

TEST(DataMap, OwnersOverlapsAndFreeBlocks)
{
    // The rows are: a 0-3, b 2-5, c 10-11, d at 1438 with 8 bytes past the end, e with position x,
    // and f with dimension 0.
    Tables t = Make({P("a", "0", "4"), P("b", "2", "4"), P("c", "10", "2"), P("d", "1438", "8"), P("e", "x", "2"),
                     P("f", "20", "0")},
                    {});
    const Data_Map map(t.pub);
    struct Byte_Case {
        int byte, owner, count;
    };
    // Bytes 2 and 3 have two owners, and row 1 is reported as the owner. d owns only 1438 and
    // 1439, and f owns nothing.
    const Byte_Case bytes[] = {{0, 1, 1},  {1, 1, 1},    {2, 1, 2},    {3, 1, 2},    {4, 2, 1},
                               {5, 2, 1},  {6, 0, 0},    {9, 0, 0},    {10, 3, 1},   {11, 3, 1},
                               {12, 0, 0}, {1437, 0, 0}, {1438, 4, 1}, {1439, 4, 1}, {20, 0, 0}};
    for (const Byte_Case& b : bytes) {
        SCOPED_TRACE(b.byte);
        EXPECT_EQ(map.Owner(b.byte), b.owner);
        EXPECT_EQ(map.Owner_Count(b.byte), b.count);
    }
    EXPECT_EQ(map.Owners(3), (std::vector<int>{1, 2}));
    EXPECT_EQ(map.Second_Owner(2), 2);
    ASSERT_NE(map.Range_Of(4), nullptr);
    // Row 4's range is cut at the array's end: length 2, not 8.
    EXPECT_TRUE(map.Range_Of(4)->Past_End());
    EXPECT_EQ(map.Range_Of(4)->length, 2);
    EXPECT_EQ(map.Range_Of(5), nullptr); // no position
    EXPECT_EQ(map.Range_Of(6), nullptr); // no dimension
    // Row 1 overlaps row 2; row 3 overlaps nothing.
    EXPECT_EQ(map.Overlap_Of(1).other, 2);
    EXPECT_EQ(map.Overlap_Of(3).count, 0);

    struct Free_Case {
        int length, ignore_row;
        std::optional<int> at;
    };
    // The free runs are 6-9 (4 bytes) and 12-1437 (1426 bytes), and the first run that fits is
    // returned. Ignoring row 1 frees 0-1, still too short for 6, so the answer is 12. Ignoring row
    // 2 frees 4-9, six bytes, so the answer is 4. Length 0, and lengths beyond every free run,
    // give no block.
    const Free_Case free_cases[] = {
        {1, 0, 6},
        {4, 0, 6},
        {5, 0, 12},
        {4, 3, 6},
        {6, 1, 12},
        {6, 2, 4},
        {1426, 0, 12},
        {1427, 0, std::nullopt},
        {0, 0, std::nullopt},
        {1441, 0, std::nullopt},
    };
    for (const Free_Case& c : free_cases) {
        SCOPED_TRACE(testing::Message() << c.length << " ignoring " << c.ignore_row);
        EXPECT_EQ(map.Find_Free_Block(c.length, c.ignore_row), c.at);
    }
}

TEST(PayloadPreview, ExamplesByTypeAndSizeAndJsonVerdict)
{
    struct Case {
        const char* type;
        const char* dim;
        QString value;
    };
    // Each example is the lowest value its size holds, so the preview shows the widest text: −128
    // for 1 byte, −32768 for 2. The type is read without blanks or case, and an empty type gives
    // 0.
    const Case values[] = {
        {"Int", "1", QStringLiteral("-128")},          {"Int", "2", QStringLiteral("-32768")},
        {" int ", "4", QStringLiteral("-2147483648")}, {"Int", "8", QStringLiteral("-9223372036854775808")},
        {"Float", "4", QStringLiteral("-123.456")},    {"String", "5", QStringLiteral("ABCDE")},
        {"Base64", "4", QStringLiteral("QUJDRA==")},   {"", "", QStringLiteral("0")},
    };
    for (const Case& c : values)
        EXPECT_EQ(Example_Value(QString::fromLatin1(c.type), QString::fromLatin1(c.dim)), c.value) << c.type << c.dim;
    // A String example is as long as its dimension.
    EXPECT_EQ(Example_Value(QStringLiteral("String"), QStringLiteral("30")).size(), 30);

    Payload_Preview p = Preview_Payload(QStringLiteral("{\"v\":$VALUE$,\r\n \"w\":$VALUE$}"), QStringLiteral("Int"),
                                        QStringLiteral("2"), true);
    // The publish template loses its CR and LF but keeps the blank after them.
    EXPECT_EQ(p.payload, QStringLiteral("{\"v\":-32768, \"w\":-32768}"));
    EXPECT_TRUE(p.json);
    EXPECT_TRUE(p.valid);
    p = Preview_Payload(QStringLiteral("  [\"$VALUE$\", $VALUE$]"), QStringLiteral("String"), QStringLiteral("2"),
                        false);
    // In this subscribe template the second $VALUE$ stands bare for a String, which makes the JSON
    // invalid.
    EXPECT_TRUE(p.value_outside_quotes);
    EXPECT_FALSE(p.valid);
    p = Preview_Payload(QStringLiteral("{\"a\\\"$VALUE$\":1}"), QStringLiteral("String"), QStringLiteral("2"), false);
    EXPECT_FALSE(p.value_outside_quotes) << "an escaped quote does not end the string";
    EXPECT_TRUE(p.valid) << p.fault_column;
    // A template that does not start as JSON is not judged, so it is valid as it stands.
    p = Preview_Payload(QStringLiteral("value=$VALUE$"), QStringLiteral("Float"), QStringLiteral("8"), true);
    EXPECT_FALSE(p.json);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.payload, QStringLiteral("value=-12345.678901"));
}

TEST(DocumentFindings, FilesThatAreNotRegularAreOneErrorEach)
{
    // Skipped where a named pipe cannot be made.
    KT_SKIP_WITHOUT_FIFOS();
    test::Temp_Folder folder;
    const String_Table strings;
    // A folder stands in place of the topic document.
    QDir(folder.Path()).mkdir(Topic_Document_Name);
    // A pipe would keep a reader waiting: it is refused like a folder.
    ASSERT_TRUE(test::Place_Fifo(folder.File(QStringLiteral("ParGen.xml"))));
    const Findings found =
        Check_Configuration_Files(folder.File(QStringLiteral("ParGen.xml")), folder.File(Topic_Document_Name), strings);
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    EXPECT_EQ(found[0].document, Finding_Document::Par_Gen);
    EXPECT_TRUE(found[0].raw_text.contains(QStringLiteral("not a regular file"))) << Describe(found);
    EXPECT_EQ(found[1].document, Finding_Document::Topics);
    EXPECT_TRUE(found[1].raw_text.contains(QStringLiteral("folder"))) << Describe(found);
    for (const Finding& f : found) {
        EXPECT_EQ(f.severity, Finding_Severity::Error);
        EXPECT_TRUE(f.raw_text.startsWith(QStringLiteral("Cannot read "))) << f.raw_text.toStdString();
    }
    // Missing files are not findings, since there is nothing to check.
    EXPECT_TRUE(Check_Configuration_Files(folder.File(QStringLiteral("none.xml")),
                                          folder.File(QStringLiteral("none2.xml")), strings)
                    .empty());
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// The counts of findings in one form wherever they are shown, each count in the form its number
// takes, in each language.
TEST(FindingCounts, OneFormWithEachCountInItsNumber)
{
    // German uses Fehler for one and for several, but Warnung and Warnungen, Hinweis and Hinweise:
    // each count takes its own form.
    const struct {
        const char* language;
        Finding_Counts counts;
        const char* text;
    } cases[] = {
        {"", {0, 2, 0}, "0 errors, 2 warnings, 0 notes"},
        {"", {1, 1, 1}, "1 error, 1 warning, 1 note"},
        {"Italiano", {1, 2, 0}, "1 errore, 2 avvisi, 0 note"},
        {"Deutsch", {2, 1, 1}, "2 Fehler, 1 Warnung, 1 Hinweis"},
        {"Deutsch", {0, 2, 3}, "0 Fehler, 2 Warnungen, 3 Hinweise"},
    };
    for (const auto& c : cases) {
        String_Table strings;
        // An empty name keeps the built-in English table.
        if (*c.language) {
            ASSERT_TRUE(Load_Language_File(strings, QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/%1.lng")
                                                        .arg(QLatin1StringView(c.language))));
        }
        EXPECT_EQ(c.counts.Text(strings), QString::fromUtf8(c.text)) << c.language;
    }
}

} // namespace
} // namespace kt
