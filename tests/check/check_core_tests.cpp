// SPDX-License-Identifier: MIT
// The findings on a configuration, the data-array model and the payload preview.
#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "check/configuration_check.h"
#include "check/data_map.h"
#include "check/payload_preview.h"
#include "compiler/compile_pipeline.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"

namespace kt {
namespace {

// A publish row as the tests write it: the cells the findings look at.
struct Pub {
    QString topic;
    QString qos = QStringLiteral("1");
    QString type = QStringLiteral("Int");
    QString dim = QStringLiteral("2");
    QString pos = QStringLiteral("0");
    QString tmpl = QStringLiteral("$VALUE$");
    QString on_timer = QStringLiteral("N");
    QString time;
};

struct Sub {
    QString topic;
    QString qos = QStringLiteral("1");
    QString type = QStringLiteral("Int");
    QString dim = QStringLiteral("2");
    QString pos = QStringLiteral("0");
    QString tmpl = QStringLiteral("$VALUE$");
};

struct Tables {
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
    int text;
    Finding_Severity severity;
};

std::string Describe(const Findings& findings)
{
    const String_Table strings;
    std::string out;
    for (const Finding& f : findings)
        out += Finding_Line(f, strings, QStringLiteral("P"), QStringLiteral("T")).toStdString() + "\n";
    return out;
}

const Finding* Find(const Findings& findings, const QString& section, int row, int text)
{
    for (const Finding& f : findings) {
        if (f.section == section && f.row == row && f.text == text)
            return &f;
    }
    return nullptr;
}

constexpr auto E = Finding_Severity::Error;
constexpr auto W = Finding_Severity::Warning;
constexpr auto N = Finding_Severity::Note;

TEST(TopicFindings, EachPlantedFaultGivesItsFindingOnItsRowAndNothingElse)
{
    const QString long_ascii(65536, u'a');
    QString long_utf8;
    for (int i = 0; i < 21846; ++i)
        long_utf8 += QChar(0x20AC); // 3 bytes each: 65538 bytes from 21846 characters
    const QString just_fits(65535, u'b');

    Pub no_qos = P("a");
    no_qos.qos.clear();
    Pub qos3 = P("a");
    qos3.qos = QStringLiteral("3");
    Pub qos_text = P("a");
    qos_text.qos = QStringLiteral("x");
    Pub timer_empty = P("a");
    timer_empty.on_timer = QStringLiteral("Y");
    Pub timer_zero = timer_empty;
    timer_zero.time = QStringLiteral("0");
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
    const Case cases[] = {
        {"overlap names both rows",
         Make({P("a", "0", "4"), P("b", "2", "2")}, {}),
         {{"MQTT_Publish", 1, 1111, W}, {"MQTT_Publish", 2, 1111, W}}},
        {"overlap in subscribe with more rows",
         Make({}, {S("a", "0", "8"), S("b", "2"), S("c", "4")}),
         {{"MQTT_Subscribe", 1, 1112, W}, {"MQTT_Subscribe", 2, 1111, W}, {"MQTT_Subscribe", 3, 1111, W}}},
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
        {"timer without time", Make({timer_empty}, {}), {{"MQTT_Publish", 1, 1126, E}}},
        {"timer of zero", Make({timer_zero}, {}), {{"MQTT_Publish", 1, 1126, E}}},
        {"template not JSON", Make({bad_json}, {}), {{"MQTT_Publish", 1, 1128, W}}},
        {"String outside quotes", Make({string_bare}, {}), {{"MQTT_Publish", 1, 1129, W}}},
        {"Base64 outside quotes", Make({}, {base64_bare}), {{"MQTT_Subscribe", 1, 1129, W}}},
        {"blanks around the topic", Make({P(" a")}, {}), {{"MQTT_Publish", 1, 1141, N}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Findings found = Check_Topic_Tables_Findings(c.tables.pub, c.tables.sub);
        EXPECT_EQ(found.size(), c.expected.size()) << Describe(found);
        for (const Expect& e : c.expected) {
            const Finding* f = Find(found, QString::fromLatin1(e.section), e.row, e.text);
            ASSERT_NE(f, nullptr) << e.section << " row " << e.row << " text " << e.text << "\n" << Describe(found);
            EXPECT_EQ(f->severity, e.severity);
            EXPECT_EQ(f->document, Finding_Document::Topics);
        }
    }
}

TEST(TopicFindings, CleanConfigurationGivesNone)
{
    Pub json_int = P("plant/b", "2", "2");
    json_int.tmpl = QStringLiteral("{\"v\": $VALUE$, \"s\": \"$VALUE$\"}");
    Pub timer = P("plant/c", "4", "4");
    timer.type = QStringLiteral("Float");
    timer.on_timer = QStringLiteral("Y");
    timer.time = QStringLiteral("1000");
    Sub json_string = S("cmd/+/x", "0", "10");
    json_string.type = QStringLiteral("String");
    json_string.tmpl = QStringLiteral("{\"s\":\"$VALUE$\"}");
    const Tables t = Make({P("plant/a", "0", "2"), json_int, timer}, {json_string, S("cmd/#", "10", "2")});
    Par_Gen_Values params;
    params.MQTT_Server_URL = QStringLiteral("broker.test");
    const Findings found = Check_Topic_Editor(&params, t.pub, t.sub);
    EXPECT_TRUE(found.empty()) << Describe(found);
    EXPECT_TRUE(Check_Parameter_Findings(params).empty());
}

TEST(TopicFindings, OverlapTextNamesTheOtherRowAndItsBytes)
{
    const Tables t = Make({P("a", "10", "4"), P("b", "0", "4"), P("c", "12", "8")}, {});
    const Findings found = Check_Topic_Tables_Findings(t.pub, t.sub);
    const String_Table strings;
    const Finding* first = Find(found, QStringLiteral("MQTT_Publish"), 1, 1111);
    ASSERT_NE(first, nullptr) << Describe(found);
    EXPECT_EQ(first->Text(strings), QStringLiteral("Bytes 10 to 13 overlap row 3 (bytes 12 to 19)"));
    EXPECT_EQ(first->column, Publish_Col::Position);
    EXPECT_EQ(first->element, QStringLiteral("Position"));
    EXPECT_EQ(Find(found, QStringLiteral("MQTT_Publish"), 2, 1111), nullptr) << Describe(found);
}

TEST(TopicFindings, RowsBelowAnEmptyTopicAreNamedOnlyWhenTheyHoldSomething)
{
    Tables t = Make({P("a", "0")}, {});
    // Row 2 empty; row 3 holds only an unticked box and blanks: nothing is lost; row 4 holds text.
    t.pub.Set_Cell(3, Publish_Col::On_Change, QStringLiteral("N"));
    t.pub.Set_Cell(3, Publish_Col::Mnemonic, QStringLiteral("  "));
    t.pub.Set_Cell(3, Publish_Col::Swap, QStringLiteral("Y")); // not stored, so not lost
    t.pub.Set_Cell(4, Publish_Col::Mnemonic, QStringLiteral("forgotten"));
    t.pub.Set_Cell(5, Publish_Col::On_CMD, QStringLiteral("Y"));
    const Findings found = Check_Topic_Tables_Findings(t.pub, t.sub);
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    const String_Table strings;
    EXPECT_EQ(found[0].row, 4);
    EXPECT_EQ(found[0].Text(strings),
              QStringLiteral("This row has content but comes after row 2, whose Topic is empty: it will not be saved"));
    EXPECT_EQ(found[1].row, 5);
}

TEST(TopicFindings, EditorAddsTheRefusedRuleAndTheAreaLimit)
{
    Tables t = Make({P("a", "1440")}, {});
    Findings found = Check_Topic_Editor(nullptr, t.pub, t.sub);
    const String_Table strings;
    const Finding* refused = Find(found, QStringLiteral("MQTT_Publish"), 1, 756);
    ASSERT_NE(refused, nullptr) << Describe(found);
    EXPECT_EQ(refused->severity, Finding_Severity::Error);
    EXPECT_EQ(refused->column, Publish_Col::Position);
    EXPECT_EQ(refused->Text(strings), QStringLiteral("!! [MQTT Publish] Position must be beetween 0 and 1439"));

    // 1024 rows of 520-character templates: about 0.6 MB, beyond the 524287-byte area.
    Tables big = Make({}, {});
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
    EXPECT_EQ(area->args,
              (QStringList{QString::number(size), QString::number(size - 524287), QStringLiteral("524287")}));
}

TEST(TopicFindings, AreaSizeIsTheSizeTheCompileWrites)
{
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
    for (const bool with_params : {true, false}) {
        SCOPED_TRACE(with_params);
        Compile_Documents documents;
        documents.topics = topics;
        if (with_params)
            documents.par_gen = Serialize_Par_Gen(params);
        const Build_Outcome built = Build_Bank_Images(documents);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(MQTT_Area_Size(with_params ? &params : nullptr, t.pub, t.sub), built.images.bank2.size());
    }
}

TEST(ParameterFindings, EachSettingGivesItsFinding)
{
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
    std::vector<Case> cases;
    cases.push_back({"clean with TLS", base(), {}});
    cases.back().values.TLS_Enable = true;
    cases.back().values.MQTT_Server_Port = QStringLiteral("8883");
    cases.back().values.TLS_En_Server_Auth = true;
    cases.back().values.TLS_Server_Auth_Certificate = pem;
    cases.push_back({"server empty", base(), {{"MQTT_Server_URL", 1130}}});
    cases.back().values.MQTT_Server_URL = QStringLiteral("  ");
    cases.push_back({"TLS on 1883", base(), {{"MQTT_Server_Port", 1131}}});
    cases.back().values.TLS_Enable = true;
    cases.push_back({"plain on 8883", base(), {{"MQTT_Server_Port", 1132}}});
    cases.back().values.MQTT_Server_Port = QStringLiteral("8883");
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
    cases.push_back({"not PEM",
                     base(),
                     {{"TLS_Server_Auth_Certificate", 1137},
                      {"TLS_Client_Auth_Certificate", 1138},
                      {"TLS_Client_Auth_Key", 1139}}});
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
    cases.push_back({"will off: its topic is not sent", base(), {}});
    cases.back().values.MQTT_Will_Topic_Name = QStringLiteral("dev/#");
    cases.push_back({"TLS off: its material is not used", base(), {}});
    cases.back().values.TLS_En_Server_Auth = true;
    cases.back().values.TLS_En_Client_Auth = true;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Findings found = Check_Parameter_Findings(c.values);
        ASSERT_EQ(found.size(), c.expected.size()) << Describe(found);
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
    Findings found = Check_Documents(documents, strings);
    // The compile refuses row 1 for its QoS; that is told once, by the QoS finding.
    ASSERT_EQ(found.size(), 4u) << Describe(found);
    EXPECT_EQ(found[0].document, Finding_Document::Par_Gen);
    EXPECT_EQ(found[0].Text(strings), QStringLiteral("Error NTP!! Poll Time must be between 0 and 10000000 seconds"));
    EXPECT_EQ(found[1].row, 1);
    EXPECT_EQ(found[1].text, 1123);
    EXPECT_EQ(found[2].row, 1);
    EXPECT_EQ(found[2].text, 1111);
    EXPECT_EQ(found[3].row, 2);
    EXPECT_EQ(found[3].text, 1111);

    // Not XML: one error from the reader; no parameter document: the compile's short cut is named.
    documents.par_gen.reset();
    documents.topics = QByteArray("<MQTT_Set_Topic><MQTT_Publish>");
    found = Check_Documents(documents, strings);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].severity, Finding_Severity::Error);
    EXPECT_EQ(found[0].text, 0);
    EXPECT_FALSE(found[0].raw_text.isEmpty());

    documents.topics =
        Serialize_Topic_Document(Make({P("a")}, {S("b"), S("c", "2")}).pub, Make({P("a")}, {S("b"), S("c", "2")}).sub);
    found = Check_Documents(documents, strings);
    ASSERT_EQ(found.size(), 1u) << Describe(found);
    EXPECT_EQ(found[0].text, 1142);

    // The compile's refusal that no finding tells: a row without its Mnemonic attribute.
    documents.topics = QByteArray("<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\"/>"
                                  "</MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    documents.par_gen = Serialize_Par_Gen(Par_Gen_Values{});
    found = Check_Documents(documents, strings);
    ASSERT_FALSE(found.empty());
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
    EXPECT_EQ(
        Finding_Line(f, strings, QStringLiteral("ParGen.xml"), QStringLiteral("MQTT_Set_Topic.xml")),
        QStringLiteral("MQTT_Set_Topic.xml:MQTT_Subscribe:7:Topic: warning: Row %2 subscribes to the same topic"));
    Finding p;
    p.severity = Finding_Severity::Error;
    p.document = Finding_Document::Par_Gen;
    p.raw_text = QStringLiteral("two\nlines");
    EXPECT_EQ(Finding_Line(p, strings, QStringLiteral("ParGen.xml"), QStringLiteral("T")),
              QStringLiteral("ParGen.xml:::: error: two lines"));
    const QJsonArray json = QJsonDocument::fromJson(Findings_Json({f, p}, strings, QStringLiteral("ParGen.xml"),
                                                                  QStringLiteral("MQTT_Set_Topic.xml")))
                                .array();
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[0].toObject()[QStringLiteral("row")].toInt(), 7);
    EXPECT_EQ(json[0].toObject()[QStringLiteral("severity")].toString(), QStringLiteral("warning"));
    EXPECT_EQ(json[1].toObject()[QStringLiteral("file")].toString(), QStringLiteral("ParGen.xml"));
    EXPECT_EQ(json[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("two\nlines"));
}

TEST(DataMap, OwnersOverlapsAndFreeBlocks)
{
    Tables t = Make({P("a", "0", "4"), P("b", "2", "4"), P("c", "10", "2"), P("d", "1438", "8"), P("e", "x", "2"),
                     P("f", "20", "0")},
                    {});
    const Data_Map map(t.pub);
    struct Byte_Case {
        int byte, owner, count;
    };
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
    EXPECT_TRUE(map.Range_Of(4)->Past_End());
    EXPECT_EQ(map.Range_Of(4)->length, 2);
    EXPECT_EQ(map.Range_Of(5), nullptr); // no position
    EXPECT_EQ(map.Range_Of(6), nullptr); // no dimension
    EXPECT_EQ(map.Overlap_Of(1).other, 2);
    EXPECT_EQ(map.Overlap_Of(3).count, 0);

    struct Free_Case {
        int length, ignore_row;
        std::optional<int> at;
    };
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
    const Case values[] = {
        {"Int", "1", QStringLiteral("-128")},          {"Int", "2", QStringLiteral("-32768")},
        {" int ", "4", QStringLiteral("-2147483648")}, {"Int", "8", QStringLiteral("-9223372036854775808")},
        {"Float", "4", QStringLiteral("-123.456")},    {"String", "5", QStringLiteral("ABCDE")},
        {"Base64", "4", QStringLiteral("QUJDRA==")},   {"", "", QStringLiteral("0")},
    };
    for (const Case& c : values)
        EXPECT_EQ(Example_Value(QString::fromLatin1(c.type), QString::fromLatin1(c.dim)), c.value) << c.type << c.dim;
    EXPECT_EQ(Example_Value(QStringLiteral("String"), QStringLiteral("30")).size(), 30);

    Payload_Preview p = Preview_Payload(QStringLiteral("{\"v\":$VALUE$,\r\n \"w\":$VALUE$}"), QStringLiteral("Int"),
                                        QStringLiteral("2"), true);
    EXPECT_EQ(p.payload, QStringLiteral("{\"v\":-32768, \"w\":-32768}"));
    EXPECT_TRUE(p.json);
    EXPECT_TRUE(p.valid);
    p = Preview_Payload(QStringLiteral("  [\"$VALUE$\", $VALUE$]"), QStringLiteral("String"), QStringLiteral("2"),
                        false);
    EXPECT_TRUE(p.value_outside_quotes);
    EXPECT_FALSE(p.valid);
    p = Preview_Payload(QStringLiteral("{\"a\\\"$VALUE$\":1}"), QStringLiteral("String"), QStringLiteral("2"), false);
    EXPECT_FALSE(p.value_outside_quotes) << "an escaped quote does not end the string";
    EXPECT_TRUE(p.valid) << p.json_error.toStdString();
    p = Preview_Payload(QStringLiteral("value=$VALUE$"), QStringLiteral("Float"), QStringLiteral("8"), true);
    EXPECT_FALSE(p.json);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.payload, QStringLiteral("value=-12345.678901"));
}

TEST(DocumentFindings, FilesThatAreNotRegularAreOneErrorEach)
{
    test::Temp_Folder folder;
    const String_Table strings;
    QDir(folder.Path()).mkdir(Topic_Document_Name);
    // A pipe would keep a reader waiting: it is refused like a folder.
    ASSERT_EQ(mkfifo(QFile::encodeName(folder.File(QStringLiteral("ParGen.xml"))).constData(), 0600), 0);
    const Findings found =
        Check_Configuration_Files(folder.File(QStringLiteral("ParGen.xml")), folder.File(Topic_Document_Name), strings);
    ASSERT_EQ(found.size(), 2u) << Describe(found);
    EXPECT_EQ(found[0].document, Finding_Document::Par_Gen);
    EXPECT_EQ(found[1].document, Finding_Document::Topics);
    for (const Finding& f : found) {
        EXPECT_EQ(f.severity, Finding_Severity::Error);
        EXPECT_TRUE(f.raw_text.contains(QStringLiteral("not a regular file"))) << f.raw_text.toStdString();
    }
    EXPECT_TRUE(Check_Configuration_Files(folder.File(QStringLiteral("none.xml")),
                                          folder.File(QStringLiteral("none2.xml")), strings)
                    .empty());
}

} // namespace
} // namespace kt
