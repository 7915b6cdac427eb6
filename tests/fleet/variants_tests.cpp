// SPDX-License-Identifier: MIT
// Fleet variants: one configuration per sheet line, placeholders in every kind of element and
// attribute, images equal to a compile of the written documents, failing lines named by line.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

#include <pugixml.hpp>

#include "../params/par_gen_samples.h"
#include "cli_runner.h"
#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"
#include "params/par_gen_document.h"
#include "sheet_test_support.h"
#include "sheets/csv.h"
#include "sheets/topic_csv.h"
#include "fleet/variants.h"
#include "state/workspace.h"
#include "temp_folder.h"
#include "test_platform.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "text/text_ids.h"

namespace kt {
namespace {

using test::L;
using test::U;

// Returns the file's bytes, or an empty array when the file cannot be opened, so a missing output
// compares unequal to any non-empty expected document or image instead of stopping the test.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills one row of a topic table from a list that holds only the attribute columns, in header
// order. Column 0 is skipped, each non-attribute column gets its load_fill, and each attribute
// column takes the next stored value; value() yields an empty string once the list runs out.
void Set_Stored(Topic_Table_Data& table, int row, const QStringList& stored)
{
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    qsizetype next = 0;
    for (int c = 1; c < columns.size(); ++c)
        table.Set_Cell(row, c, columns.at(c).attribute ? stored.value(next++) : columns.at(c).load_fill);
}

// The parameter document with the element's text replaced, as bytes a reader reads back exactly.
QByteArray With_Element_Texts(const QByteArray& document, const QList<std::pair<const char*, QString>>& texts)
{
    // A load failure is recorded as a test failure, but the function goes on and still returns
    // bytes.
    pugi::xml_document doc;
    EXPECT_TRUE(Load_Xml_Bytes(document, doc).ok);
    // Each named element is a direct child of the document root, and its whole text is replaced. A
    // text such as "id-${id}-end" therefore keeps what surrounds the placeholder.
    for (const auto& [name, text] : texts)
        Document_Root(doc).child(name).text().set(To_Utf8(text).constData());
    QByteArray bytes = Serialize_Xml(doc);
    // XML readers turn a literal carriage return (or CR LF) into a line feed. Writing it as a
    // character reference lets a value like dev-a's "p\r\nw" password read back unchanged.
    bytes.replace('\r', QByteArrayLiteral("&#13;"));
    return bytes;
}

// Finds an element by name with a linear search. An unknown name records a failure and returns the
// first element, so the caller can go on.
const Par_Gen_Element& Element(const char* name)
{
    for (const Par_Gen_Element& e : Par_Gen_Elements()) {
        if (QByteArrayView(e.Name) == QByteArrayView(name))
            return e;
    }
    ADD_FAILURE() << name;
    return Par_Gen_Elements().front();
}

// Writes a sheet text into the Par_Gen_Values member that the element points to. This mirrors how
// an editor would store the same value, so the expected documents do not depend on placeholder
// replacement.
void Set_Value(Par_Gen_Values& v, const Par_Gen_Element& e, const QString& text)
{
    switch (e.Kind) {
    case Par_Gen_Kind::Text:
        v.*e.Text = text;
        break;
    case Par_Gen_Kind::Octet:
        (v.*e.Address)[static_cast<size_t>(e.Octet)] = text;
        break;
    case Par_Gen_Kind::Strict_Flag:
    case Par_Gen_Kind::Numeric_Flag:
        // Only the exact text "1" sets a flag; "0" or any other text clears it.
        v.*e.Flag = text == u"1";
        break;
    case Par_Gen_Kind::Index:
        // toInt gives 0 for text that is not a number.
        v.*e.Index = text.toInt();
        break;
    }
}

// The sample parameters with client authentication off: the sample's client key is empty, which
// the check (and so every line) refuses.
Par_Gen_Values Checked_Sample()
{
    Par_Gen_Values values = test::Sample_Values();
    values.TLS_En_Client_Auth = false;
    return values;
}

// One sheet line: each field is a cell as written in the sheet, and the publish and subscribe
// lists follow the CSV header order.
struct Device {
    const char* name;
    // Parameter elements: one of every kind.
    const char* id;
    const char* password;
    const char* ip4;
    const char* clean;     // strict flag
    const char* channel;   // index
    QStringList publish;   // the 14 publish attributes
    QStringList subscribe; // the 12 subscribe attributes
};

// One element of every kind, with its column in the sheet.
const std::pair<const char*, const char*> Par_Gen_Placeholders[] = {
    {"MQTT_Client_ID", "id"},        {"MQTT_Password", "password"}, {"Ethernet_IP4", "ip4"},
    {"MQTT_Clean_Session", "clean"}, {"WiFi_Channel", "channel"},
};

// Three lines, run with two jobs. The good lines must give documents and images equal to a direct
// serialise and compile, and the bad line must be refused with the check's own finding.
TEST(Variants, Each_Line_Gives_Its_Configuration_And_A_Bad_Line_Is_Named)
{
    // The same header lists name both the placeholders and the sheet columns, so column "p_X"
    // fills "${p_X}" for each attribute X.
    const QStringList pub_header = Topic_Csv_Header(Topic_Table_Kind::Publish);
    const QStringList sub_header = Topic_Csv_Header(Topic_Table_Kind::Subscribe);

    // The template: placeholders in parameter elements of every kind (texts around them kept),
    // in every publish and subscribe attribute of row 1, and a row 2 without any.
    const Par_Gen_Values base = Checked_Sample();
    QList<std::pair<const char*, QString>> placeholders;
    for (const auto& [element, column] : Par_Gen_Placeholders)
        placeholders.append({element, QStringLiteral("${%1}").arg(U(column))});
    // The first element keeps text around its placeholder, to show that only the placeholder is
    // replaced.
    placeholders[0].second = QStringLiteral("id-${id}-end");
    Variant_Template templ;
    templ.par_gen = With_Element_Texts(Serialize_Par_Gen(base), placeholders);

    // Row 2 holds "${nothing" (never closed) and "$VALUE$", neither a well-formed placeholder, so
    // it stays as written in every configuration.
    const QStringList fixed_row =
        L({"fixed/${nothing", "N", "0", "Int", "1", "5", "", "", "$VALUE$", "N", "N", "N", "", "fixed"});
    // Builds a topic document from row 1 values plus the fixed row 2. It is used for both the
    // template (placeholders) and the expected result (device values), so the two match exactly
    // when substitution is right.
    const auto topic_document = [&](const QStringList& pub, const QStringList& sub) {
        Topic_Table_Data publish(Topic_Table_Kind::Publish);
        Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
        Set_Stored(publish, 1, pub);
        Set_Stored(publish, 2, fixed_row);
        Set_Stored(subscribe, 1, sub);
        return Serialize_Topic_Document(publish, subscribe);
    };
    QStringList pub_placeholders, sub_placeholders;
    for (const QString& attribute : pub_header)
        pub_placeholders.append(QStringLiteral("${p_%1}").arg(attribute));
    for (const QString& attribute : sub_header)
        sub_placeholders.append(QStringLiteral("${s_%1}").arg(attribute));
    templ.topics = topic_document(pub_placeholders, sub_placeholders);

    // dev-a carries quotes, an ampersand, angle brackets, a tab, CR LF, a comma inside a field,
    // semicolons and non-ASCII text, to exercise CSV and XML escaping. dev-bad's publish row has
    // 1440, which the check refuses. dev-c has an empty password.
    const Device devices[] = {
        {"dev-a", "A \"1\" & <x>\t", "p\r\nw", "12", "0", "5",
         L({"Anlage/Größe,1", "Y", "1", "Int", "2", "0", "1.2.3.4", "in", "{\"v\":$VALUE$,\r\n\"u\":\"°C\"}", "Y", "N",
            "Y", "1000", " m ;\t1 "}),
         L({"cmd/a/#", "", "2", "Float", "8", "100", "", "502", "TCP", "", "\"$VALUE$\"", "sub a"})},
        {"dev-bad", "B", "pw", "13", "1", "3",
         L({"plant/b", "N", "0", "Int", "4", "1440", "", "", "$VALUE$", "N", "N", "N", "", "b"}),
         L({"cmd/b", "", "0", "Int", "1", "0", "", "", "", "", "$VALUE$", "b"})},
        {"dev-c", "C", "", "14", "1", "11",
         L({"plant/c", "N", "2", "String", "30", "1410", "", "", "", "N", "Y", "N", "", ""}),
         L({"cmd/c", "N", "1", "Base64", "16", "7", "10.0.0.9", "1", "UDP", "x", "", ""})},
    };

    // The header is "name", then the five element columns, then the p_ and s_ attribute columns.
    // Each device line joins its cells in that same order.
    QList<QStringList> sheet;
    QStringList header = L({"name"});
    for (const auto& placeholder : Par_Gen_Placeholders)
        header.append(U(placeholder.second));
    for (const QString& attribute : pub_header)
        header.append(QStringLiteral("p_") + attribute);
    for (const QString& attribute : sub_header)
        header.append(QStringLiteral("s_") + attribute);
    sheet.append(header);
    for (const Device& d : devices)
        sheet.append(L({d.name, d.id, d.password, d.ip4, d.clean, d.channel}) + d.publish + d.subscribe);

    test::Temp_Folder out;
    Variant_Options options;
    options.out_dir = out.File(QStringLiteral("fleet"));
    // With two jobs, the progress callback must still report done counts of 1, 2 and 3 in order.
    options.jobs = 2;
    QList<int> done_counts;
    options.progress = [&](const Variant_Line&, int done, int total) {
        EXPECT_EQ(total, 3);
        done_counts.append(done);
    };
    const String_Table strings;
    const Variant_Run run =
        Make_Variants(templ, Write_Csv(sheet, Csv_Style{u';', QStringLiteral("\r\n"), true}), options, strings);

    // Sheet problems concern the whole sheet. With none, every data line gets a Variant_Line.
    ASSERT_TRUE(run.sheet_problems.isEmpty());
    ASSERT_EQ(run.lines.size(), 3);
    EXPECT_EQ(done_counts, (QList<int>{1, 2, 3}));
    // Failed() counts the lines that are not ok: only dev-bad.
    EXPECT_EQ(run.Failed(), 1);
    // dev-a's two quoted line breaks put dev-bad on line 5.
    EXPECT_EQ(run.lines[0].line, 2);
    EXPECT_EQ(run.lines[1].line, 5);
    EXPECT_EQ(run.lines[2].line, 6);
    EXPECT_TRUE(run.lines[0].ok) << run.lines[0].reason.toStdString();
    EXPECT_FALSE(run.lines[1].ok);
    EXPECT_EQ(run.lines[1].name, U("dev-bad"));
    // Refused as check refuses it: the finding's line, with the rule's own words.
    EXPECT_TRUE(run.lines[1].reason.startsWith(
        QStringLiteral("MQTT_Set_Topic.xml:MQTT_Publish:1:Position: error: [MQTT Publish] Position must be beetween 0 "
                       "and 1439")))
        << run.lines[1].reason.toStdString();
    EXPECT_TRUE(run.lines[2].ok) << run.lines[2].reason.toStdString();
    // Only lines that pass get a folder. Hidden is included so that a leftover staging folder
    // would show up here too.
    EXPECT_EQ(QDir(options.out_dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), L({"dev-a", "dev-c"}));

    for (const Device& d : {devices[0], devices[2]}) {
        SCOPED_TRACE(d.name);
        // What the line should give, made the editors' way from the values themselves.
        Par_Gen_Values values = base;
        const char* texts[] = {d.id, d.password, d.ip4, d.clean, d.channel};
        for (std::size_t i = 0; i < std::size(Par_Gen_Placeholders); ++i)
            Set_Value(values, Element(Par_Gen_Placeholders[i].first), U(texts[i]));
        // Set_Value stored the bare id, but the template wraps it as "id-…-end", so the expected
        // value is overridden to match.
        values.MQTT_Client_ID = QStringLiteral("id-%1-end").arg(U(d.id));
        Compile_Documents expected;
        expected.par_gen = Serialize_Par_Gen(values);
        expected.topics = topic_document(d.publish, d.subscribe);

        const QDir conf(QDir(options.out_dir).filePath(U(d.name)));
        EXPECT_EQ(Read(conf.filePath(QStringLiteral("ParGen.xml"))), *expected.par_gen);
        EXPECT_EQ(Read(conf.filePath(Topic_Document_Name)), *expected.topics);
        // The expected documents are compiled directly. The written bank images must equal this
        // build byte for byte.
        const Build_Outcome built = Build_Bank_Images(expected);
        ASSERT_TRUE(built.ok);
        EXPECT_EQ(Read(conf.filePath(QStringLiteral("bin/bank1.bin"))), built.images.bank1);
        EXPECT_EQ(Read(conf.filePath(QStringLiteral("bin/bank2.bin"))), built.images.bank2);
    }
}

// Each line is checked the way the check command checks a configuration. Errors refuse a line,
// warnings are only counted, and the CLI reports the same results.
TEST(Variants, Each_Configuration_Is_Checked_As_Check_Does)
{
    // The port and the second publish topic come from the sheet; a topic already published is a
    // warning, a port beyond 16 bits an error.
    Variant_Template templ;
    // MQTT_Server_Port holds "${port}", so the port comes from the sheet.
    templ.par_gen = With_Element_Texts(Serialize_Par_Gen(Checked_Sample()), {{"MQTT_Server_Port", U("${port}")}});
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    Set_Stored(publish, 1, L({"plant/a", "N", "0", "Int", "2", "0", "", "", "$VALUE$", "N", "N", "N", "", "a"}));
    Set_Stored(publish, 2, L({"${topic}", "N", "0", "Int", "2", "2", "", "", "$VALUE$", "N", "N", "N", "", "b"}));
    templ.topics = Serialize_Topic_Document(publish, subscribe);
    const QByteArray sheet = "name,port,topic\n"
                             "clean,8883,plant/b\n"
                             "wide,99999,plant/b\n"
                             "warned,8883,plant/a\n"
                             "both,-1,plant/a\n"
                             ",8883,plant/c\n"
                             "wildcard,8883,plant/#\n";
    test::Temp_Folder out;
    Variant_Options options;
    options.out_dir = out.File(QStringLiteral("fleet"));
    const String_Table strings;
    const Variant_Run run = Make_Variants(templ, sheet, options, strings);

    const struct {
        int line;
        bool ok;
        int warnings;
        QString reason;
    } expected[] = {
        {2, true, 0, {}},
        {3, false, 0,
         U("ParGen.xml:::MQTT_Server_Port: error: Server Port \"99999\" reaches the device as 34463: the field "
           "holds 0 to 65535")},
        {4, true, 1, {}},
        {5, false, 1,
         U("ParGen.xml:::MQTT_Server_Port: error: Server Port \"-1\" reaches the device as 65535: the field "
           "holds 0 to 65535")},
        {6, false, 0, strings[text::Conf_Name_Empty]},
        {7, false, 0,
         U("MQTT_Set_Topic.xml:MQTT_Publish:2:Topic: error: A publish topic cannot hold the wildcards + or #: the "
           "broker disconnects a client that publishes to it")},
    };
    ASSERT_EQ(run.lines.size(), static_cast<qsizetype>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].line);
        const Variant_Line& line = run.lines[qsizetype(i)];
        EXPECT_EQ(line.line, expected[i].line);
        EXPECT_EQ(line.ok, expected[i].ok);
        EXPECT_EQ(line.reason, expected[i].reason);
        EXPECT_EQ(line.warnings, expected[i].warnings);
    }
    // A refused line is not written: port 99999 never reaches a device.
    EXPECT_EQ(QDir(options.out_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot), L({"clean", "warned"}));

    // The command says the same, counts the warnings and names the empty name as empty.
    test::Temp_Folder work;
    // The CLI reads the same template from a folder holding ParGen.xml and the topic document.
    work.Write(QStringLiteral("template/ParGen.xml"), *templ.par_gen);
    work.Write(QStringLiteral("template/") + Topic_Document_Name, *templ.topics);
    work.Write(QStringLiteral("fleet.csv"), sheet);
    const test::Run_Result cli = test::Run_Cli({QStringLiteral("variants"), work.File(QStringLiteral("template")),
                                                work.File(QStringLiteral("fleet.csv")), QStringLiteral("--out"),
                                                work.File(QStringLiteral("out"))});
    // Any refused line makes the command exit with code 1.
    EXPECT_EQ(cli.exit_code, 1);
    const QString shown = QString::fromUtf8(cli.out);
    // Each line is shown as its line number, its name and its outcome, padded with spaces. A
    // written line adds its warning count.
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\n4 +warned +written, 1 warnings\n"))))
        << cli.out.constData();
    // An empty name is shown as "(empty)".
    EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\n6 +\\(empty\\) +failed: ") +
                                                  QRegularExpression::escape(strings[text::Conf_Name_Empty]) + u'\n')))
        << cli.out.constData();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("2 written, 4 failed, of 6 lines; 1 warnings in the written "
                                              "configurations\n")))
        << cli.out.constData();
    // Each error on stderr is prefixed with the program name, the line number and the name.
    EXPECT_TRUE(cli.err.contains("kt40518-cli: line 3 (wide): ParGen.xml:::MQTT_Server_Port: error: "))
        << cli.err.constData();
    EXPECT_TRUE(cli.err.contains("kt40518-cli: line 6 (empty): " + strings[text::Conf_Name_Empty].toUtf8() + '\n'))
        << cli.err.constData();
}

TEST(Variants, Names_Follow_The_Rules_Of_A_New_Configuration)
{
    Variant_Template templ;
    templ.par_gen = With_Element_Texts(Serialize_Par_Gen(Checked_Sample()), {{"MQTT_Client_ID", U("${x}")}});
    test::Temp_Folder out;
    // A folder that already exists with content of its own must refuse the name and keep its
    // content.
    out.Write(QStringLiteral("taken/keep.txt"), "mine");

    const QByteArray sheet = "name,x\n"
                             "good,1\n"
                             ",2\n"
                             "a/b,3\n"
                             "..,4\n"
                             "good,5\n"
                             "taken,6\n"
                             "   ,7\n"
                             "short\n"
                             "also good,9\n"
                             ".variants-keep,10\n"
                             ".hidden,11\n";
    Variant_Options options;
    options.out_dir = out.Path();
    const String_Table strings;
    const Variant_Run run = Make_Variants(templ, sheet, options, strings);

    // A duplicate is refused on its later line, and the reason names the line that took the name
    // first.
    const struct {
        int line;
        bool ok;
        QString reason;
    } expected[] = {
        {2, true, {}},
        {3, false, strings[text::Conf_Name_Empty]},
        {4, false, strings[text::Conf_Name_Invalid]},
        {5, false, strings[text::Conf_Name_Invalid]},
        {6, false, U("the name good is already given on line 2")},
        {7, false, strings[text::Conf_Name_Exists]},
        {8, false, strings[text::Conf_Name_Empty]},
        {9, false, U("Line 9: the line has 1 field, the header has 2")},
        {10, true, {}},
        // A hidden folder would be taken for a leftover of a run and removed by the next one.
        {11, false,
         U("the name .variants-keep begins with \".\": its folder would be hidden and taken for a leftover of an "
           "earlier run")},
        {12, false,
         U("the name .hidden begins with \".\": its folder would be hidden and taken for a leftover of an earlier "
           "run")},
    };
    ASSERT_EQ(run.lines.size(), static_cast<qsizetype>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(run.lines[i].line, expected[i].line);
        EXPECT_EQ(run.lines[i].ok, expected[i].ok);
        EXPECT_EQ(run.lines[i].reason, expected[i].reason);
    }
    // Only the two accepted names and the existing "taken" are present. Hidden is included, so no
    // hidden folder was made for the dotted names.
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              L({"also good", "good", "taken"}));
    EXPECT_EQ(out.Read(QStringLiteral("taken/keep.txt")), QByteArray("mine"));
    // Nothing was written into "taken": it holds only its own file.
    EXPECT_EQ(QDir(out.File(QStringLiteral("taken"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              L({"keep.txt"}));
}

// A problem in the template or in the sheet's structure gives the same reason for every line, or
// refuses the whole sheet, and writes nothing.
TEST(Variants, A_Template_Or_Sheet_Every_Line_Shares_Is_Refused_For_Every_Line)
{
    const QByteArray par_gen = Serialize_Par_Gen(Checked_Sample());
    const String_Table strings;
    test::Temp_Folder out;
    Variant_Options options;
    options.out_dir = out.Path();

    Variant_Template unknown;
    // Two of the three placeholders have no sheet column. Both are named in one reason, on each
    // line.
    unknown.par_gen = With_Element_Texts(par_gen, {{"MQTT_Username", U("${user}/${nope}/${other}")}});
    const Variant_Run run = Make_Variants(unknown, "name,user\nd1,u1\nd2,u2\n", options, strings);
    ASSERT_EQ(run.lines.size(), 2);
    for (const Variant_Line& line : run.lines) {
        EXPECT_FALSE(line.ok);
        EXPECT_EQ(line.reason, U("unknown placeholder ${nope}, ${other}"));
    }

    Variant_Template not_xml;
    not_xml.par_gen = par_gen;
    // A truncated topic document refuses every line with the template's file name.
    not_xml.topics = QByteArray("<MQTT_Set_Topic><MQTT_Publish>");
    const Variant_Run broken = Make_Variants(not_xml, "name\nd1\n", options, strings);
    ASSERT_EQ(broken.lines.size(), 1);
    EXPECT_TRUE(broken.lines[0].reason.startsWith(U("the template's MQTT_Set_Topic.xml is not valid XML")))
        << broken.lines[0].reason.toStdString();

    Variant_Template plain;
    plain.par_gen = par_gen;
    const Variant_Run no_name = Make_Variants(plain, "device,user\nd1,u1\n", options, strings);
    EXPECT_TRUE(no_name.lines.isEmpty());
    ASSERT_EQ(no_name.sheet_problems.size(), 1);
    EXPECT_EQ(Sheet_Problem_Text(no_name.sheet_problems[0], strings), U("Line 1: the column \"name\" is missing"));

    // An unclosed quote is a sheet problem too, and the output folder stays empty.
    const Variant_Run unreadable = Make_Variants(plain, "name\n\"d1\n", options, strings);
    ASSERT_EQ(unreadable.sheet_problems.size(), 1);
    EXPECT_EQ(unreadable.sheet_problems[0].text, text::Sheet_Open_Quote);
    EXPECT_TRUE(QDir(out.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST(Variants, A_Value_The_Documents_Cannot_Hold_Is_Refused)
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    const Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    // Row 1's topic comes wholly from column t. Row 2 is fixed.
    Set_Stored(publish, 1, L({"${t}", "N", "0", "Int", "1", "0", "", "", "", "N", "N", "N", "", ""}));
    Set_Stored(publish, 2, L({"second", "N", "0", "Int", "1", "1", "", "", "", "N", "N", "N", "", ""}));
    Variant_Template templ;
    templ.topics = Serialize_Topic_Document(publish, subscribe);
    test::Temp_Folder out;
    Variant_Options options;
    options.out_dir = out.Path();
    // d1 has a control character only in the unused column, and it passes. d2 has a lone space for
    // the topic. d3 and d4 each carry a character XML cannot hold.
    const Variant_Run run = Make_Variants(templ, "name,t,unused\nd1,a/b,\x02\nd2, ,\nd3,a\x01,\nd4,\xEF\xBF\xBF,\n",
                                          options, String_Table());
    ASSERT_EQ(run.lines.size(), 4);
    EXPECT_TRUE(run.lines[0].ok) << run.lines[0].reason.toStdString();
    EXPECT_EQ(run.lines[1].reason, U("MQTT_Set_Topic.xml: the Topic ${t} would be empty"));
    EXPECT_EQ(run.lines[2].reason, U("the value of t holds a character that XML cannot carry"));
    EXPECT_EQ(run.lines[3].reason, U("the value of t holds a character that XML cannot carry"));
    // Only d1 is written.
    EXPECT_EQ(QDir(out.Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), L({"d1"}));
}

// Replacement happens in one pass, over well-formed "${name}" only. A sheet value is never scanned
// again, and an empty or unclosed brace is left as text.
TEST(Variants, Placeholders_Are_Replaced_Once_And_Only_When_Well_Formed)
{
    const struct {
        const char* mnemonic;
        const char* written;
    } cases[] = {
        {"${a}-${b}", "1-${a}"}, // a value is never read again for placeholders
        {"$VALUE$", "$VALUE$"},  {"${}", "${}"},    {"${a", "${a"},
        {"$${a}}", "$1}"},       {"{${a}}", "{1}"}, {"${a b}", "two words"},
    };
    const String_Table strings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mnemonic);
        Topic_Table_Data publish(Topic_Table_Kind::Publish);
        const Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
        Set_Stored(publish, 1, L({"t", "N", "0", "Int", "1", "0", "", "", "", "N", "N", "N", "", c.mnemonic}));
        Variant_Template templ;
        templ.topics = Serialize_Topic_Document(publish, subscribe);
        test::Temp_Folder out;
        Variant_Options options;
        options.out_dir = out.Path();
        // The columns are a, b and "a b". b's value is itself placeholder text, to show it is not
        // expanded.
        const Variant_Run run = Make_Variants(templ, "name,a,b,a b\nd,1,${a},two words\n", options, strings);
        ASSERT_EQ(run.lines.size(), 1);
        ASSERT_TRUE(run.lines[0].ok) << run.lines[0].reason.toStdString();

        Topic_Table_Data pub(Topic_Table_Kind::Publish);
        Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
        ASSERT_TRUE(Load_Topic_File(out.File(QStringLiteral("d/") + Topic_Document_Name), pub, sub).Ok());
        EXPECT_EQ(pub.Cell(1, Publish_Col::Mnemonic), U(c.written));
        // A template without a parameter document writes no ParGen.xml, yet the images are still
        // built.
        EXPECT_FALSE(QFile::exists(out.File(QStringLiteral("d/ParGen.xml"))));
        EXPECT_TRUE(QFile::exists(out.File(QStringLiteral("d/bin/bank2.bin"))));
    }
}

// A killed run leaves its staging folder behind: the next run clears it, but never a staging
// folder a living run holds, nor an entry that only looks like one to a wildcard.
TEST(Variants, A_Killed_Runs_Staging_Folder_Is_Cleared_By_The_Next)
{
    const String_Table strings;
    test::Temp_Folder out;
    // A stale staging folder with a half-written file, as a killed run would leave it.
    out.Write(QStringLiteral(".variants-0badf00d/half/ParGen.xml"), "<ParGen>");
    // A staging folder that test::Held_Folder holds below, standing for a run still in progress.
    out.Write(QStringLiteral(".variants-1ive0000/keep"), "x");
    // These two names only resemble a staging folder and must be left alone.
    out.Write(QStringLiteral("[.variants-]x/keep"), "x");
    out.Write(QStringLiteral(".variantsX/keep"), "x");
    // A living run holds its staging folder.
    std::optional<test::Held_Folder> live(std::in_place, out.File(QStringLiteral(".variants-1ive0000")));
    ASSERT_TRUE(live->Held());

    Variant_Template templ;
    templ.par_gen = Serialize_Par_Gen(Checked_Sample());
    Variant_Options options;
    options.out_dir = out.Path();
    const Variant_Run run = Make_Variants(templ, "name\nd1\n", options, strings);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].ok) << run.lines[0].reason.toStdString();
    // Released only after Make_Variants returns, so the folder is held for the whole run.
    live.reset();

    // The stale folder is gone, as is the run's own staging folder. The held folder, the two
    // look-alikes and the new d1 remain.
    QStringList left = QDir(out.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{U(".variants-1ive0000"), U(".variantsX"), U("[.variants-]x"), U("d1")}));
}

} // namespace
} // namespace kt
