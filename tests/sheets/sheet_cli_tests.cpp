// SPDX-License-Identifier: MIT
// kt40518-cli export-topics, import-topics and variants, run as programs.
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "../params/par_gen_samples.h"
#include "params/par_gen_document.h"
#include "sheet_test_support.h"
#include "cli_runner.h"
#include "temp_folder.h"
#include "topics/topic_document.h"

namespace kt {
namespace {

using test::L;
using test::Temp_Folder;
using test::U;

using test::Run_Cli;
using test::Run_Result;

// Runs the command-line program as a separate process through Run_Cli and checks its exit code,
// standard output, standard error and the files it leaves in temporary folders. Topic_Document
// builds the bytes a topic document should hold. Each row list gives only the stored columns in
// document order and is filled into table rows 1 upward from column 1, while every other column
// takes its load_fill. Tests write such documents and sheets, run export-topics, import-topics,
// variants or compile, and compare the files afterwards byte for byte, so a refused run is shown
// to leave the document exactly as it was.
QByteArray Topic_Document(const QList<QStringList>& publish_rows, const QList<QStringList>& subscribe_rows)
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    // A short row list leaves its last stored columns empty, because value() gives empty text past
    // the end of the list.
    const auto fill = [](Topic_Table_Data& table, const QList<QStringList>& rows) {
        const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
        // List row r goes to table row r + 1, since table rows count from 1.
        for (qsizetype r = 0; r < rows.size(); ++r) {
            qsizetype next = 0;
            for (int c = 1; c < columns.size(); ++c)
                table.Set_Cell(static_cast<int>(r) + 1, c,
                               columns.at(c).attribute ? rows[r].value(next++) : columns.at(c).load_fill);
        }
    };
    fill(publish, publish_rows);
    fill(subscribe, subscribe_rows);
    // Both tables go into one document, the form the tests write under Topic_Document_Name in a
    // configuration folder.
    return Serialize_Topic_Document(publish, subscribe);
}

// Its Template holds a CRLF line break, escaped quotes and a non-ASCII letter, and its Mnemonic
// holds a comma. The CSV writer must quote these fields, and the reader must give them back whole.
const QStringList Pub_A =
    L({"a/1", "N", "1", "Int", "2", "0", "", "", "{\"v\":$VALUE$,\r\n\"n\":\"ä\"}", "N", "N", "N", "", "m,1"});
// The target configuration already holds this row, so the import is shown to replace the publish
// table: afterwards it holds Pub_A then Pub_B, in the order of the exported sheet.
const QStringList Pub_B = L({"b/2", "Y", "0", "Float", "4", "8", "", "", "$VALUE$", "Y", "N", "N", "", "m2"});
// The one subscribe row; it takes 12 values where a publish row takes 14, the stored columns of
// each table kind.
const QStringList Sub_A = L({"s/#", "", "2", "String", "10", "20", "", "", "", "", "$VALUE$", "s"});

TEST(Sheet_Cli, Export_And_Import_Carry_A_Table_Between_Configurations)
{
    Temp_Folder from, into;
    from.Write(Topic_Document_Name, Topic_Document({Pub_A, Pub_B}, {Sub_A}));
    into.Write(Topic_Document_Name, Topic_Document({Pub_B}, {Sub_A}));
    const QString csv = from.File(QStringLiteral("pub.csv"));

    // The separator is given as a separate argument, and the sheet is written to a file inside the
    // source folder.
    const Run_Result exported = Run_Cli({QStringLiteral("export-topics"), from.Path(), QStringLiteral("--csv"), csv,
                                         QStringLiteral("--separator"), QStringLiteral(";")});
    ASSERT_EQ(exported.exit_code, 0) << exported.err.toStdString();
    // Both publish rows have a Topic, so both are counted.
    EXPECT_TRUE(exported.out.startsWith("2 publish rows written to"));
    // The file starts with the UTF-8 byte-order mark, followed by a header that uses the chosen
    // semicolon.
    EXPECT_TRUE(from.Read(QStringLiteral("pub.csv")).startsWith("\xEF\xBB\xBFTopic;Retained;QoS;"));

    // Here the path is joined to the option with '='. import-topics takes no --separator (a usage
    // error below), so the semicolons are read from the file itself.
    const Run_Result imported = Run_Cli({QStringLiteral("import-topics"), into.Path(), QStringLiteral("--csv=") + csv});
    ASSERT_EQ(imported.exit_code, 0) << imported.err.toStdString();
    // Without --section the publish table is the one exported and imported; the subscribe row of
    // into stays as it was.
    EXPECT_EQ(into.Read(Topic_Document_Name), Topic_Document({Pub_A, Pub_B}, {Sub_A}));

    // The subscribe table to standard output, and into a configuration without a document.
    const Run_Result to_stdout =
        Run_Cli({QStringLiteral("export-topics"), from.Path(), QStringLiteral("--csv"), QStringLiteral("-"),
                 QStringLiteral("--section"), QStringLiteral("subscribe")});
    // A CSV path of - sends the sheet to standard output, which the test then saves as a file.
    ASSERT_EQ(to_stdout.exit_code, 0);
    // This folder has no topic document at all, so the import must create one.
    Temp_Folder fresh;
    fresh.Write(QStringLiteral("sub.csv"), to_stdout.out);
    const Run_Result into_fresh =
        Run_Cli({QStringLiteral("import-topics"), fresh.Path(), QStringLiteral("--csv"),
                 fresh.File(QStringLiteral("sub.csv")), QStringLiteral("--section=subscribe")});
    ASSERT_EQ(into_fresh.exit_code, 0) << into_fresh.err.toStdString();
    // The new document holds the imported subscribe row and an empty publish table.
    EXPECT_EQ(fresh.Read(Topic_Document_Name), Topic_Document({}, {Sub_A}));
}

// Rows the editor accepts but the device will not like (two rows reading the same bytes) are
// imported, and each finding names its sheet line.
TEST(Sheet_Cli, Import_Names_The_Findings_Of_The_New_Rows_By_Sheet_Line)
{
    Temp_Folder conf;
    conf.Write(Topic_Document_Name, Topic_Document({}, {Sub_A}));
    // The header has only seven columns, with CRLF line ends and comma separators. a/one and a/two
    // are the pair of rows the comment above speaks of, one Position apart with Dimension 2.
    conf.Write(QStringLiteral("pub.csv"), "Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic\r\n"
                                          "a/one,N,0,Int,2,10,m1\r\n"
                                          "a/two,N,0,Int,2,11,m2\r\n");
    const Run_Result r = Run_Cli(
        {QStringLiteral("import-topics"), conf.Path(), QStringLiteral("--csv"), conf.File(QStringLiteral("pub.csv"))});
    // A finding is a warning: the run still exits 0 and the document is rewritten.
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // Three rows in all: the two imported publish rows and the kept subscribe row.
    EXPECT_EQ(conf.Read(Topic_Document_Name).count("<row "), 3);
    // One overlap, one finding: on the later row.
    EXPECT_FALSE(r.err.contains("pub.csv: Line 2 (Position): warning: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("pub.csv: Line 3 (Position): warning: ")) << r.err.toStdString();
}

TEST(Sheet_Cli, Import_Reports_Every_Problem_And_Changes_Nothing)
{
    Temp_Folder conf;
    const QByteArray document = Topic_Document({Pub_B}, {Sub_A});
    conf.Write(Topic_Document_Name, document);
    conf.Write(QStringLiteral("bad.csv"), "Topic;Retained;QoS;DataType;Dimension;Position;Mnemonic\n"
                                          "ok;N;1;Int;1;0;m\n"
                                          "bad;N;5;Int;3;0;m\n"
                                          ";N;1;Int;1;0;m\n");
    const Run_Result run = Run_Cli(
        {QStringLiteral("import-topics"), conf.Path(), QStringLiteral("--csv"), conf.File(QStringLiteral("bad.csv"))});
    // Any problem makes the whole import fail with exit code 1.
    EXPECT_EQ(run.exit_code, 1);
    // Splitting on line breaks and dropping empty pieces leaves one piece per message, so exactly
    // three pieces means there is no summary or other extra text.
    const QStringList lines = U(run.err.constData()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.err.toStdString();
    // endsWith is used because each message starts with a prefix naming the file, as the other
    // tests show.
    EXPECT_TRUE(lines[0].endsWith(U("Line 3, column 3 (QoS): \"5\" is not one of: 0, 1, 2")));
    EXPECT_TRUE(lines[1].endsWith(
        U("Line 3, column 5 (Dimension): !! [MQTT Publish] Dimension must be equal to 1 or 2 or 4 or 8")));
    EXPECT_TRUE(lines[2].endsWith(U("Line 4, column 1 (Topic): the Topic is empty")));
    // The document file is left byte for byte as it was.
    EXPECT_EQ(conf.Read(Topic_Document_Name), document);

    // A document whose other table has a row after an empty Topic would lose it when rewritten.
    const QByteArray gap = "<MQTT_Set_Topic><MQTT_Publish/><MQTT_Subscribe>"
                           "<row Topic=\"\" Retained=\"\" QoS=\"\" Mnemonic=\"\"/>"
                           "<row Topic=\"kept\" Retained=\"\" QoS=\"\" Mnemonic=\"\"/>"
                           "</MQTT_Subscribe></MQTT_Set_Topic>";
    conf.Write(Topic_Document_Name, gap);
    conf.Write(QStringLiteral("good.csv"),
               "Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic\nt,N,1,Int,1,0,m\n");
    const Run_Result refused = Run_Cli(
        {QStringLiteral("import-topics"), conf.Path(), QStringLiteral("--csv"), conf.File(QStringLiteral("good.csv"))});
    // A valid sheet is still refused, because rewriting this document would drop the row after the
    // gap. The message names that row, and the file is untouched.
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err.contains("row 2 of the subscribe table")) << refused.err.toStdString();
    EXPECT_EQ(conf.Read(Topic_Document_Name), gap);
}

// A sheet that is no topic table at all (thousands of unknown columns) is told in a screenful;
// a NUL character, which the document cannot hold, is refused with its place; one row is "1 row".
TEST(Sheet_Cli, Import_Tells_Odd_Sheets_Briefly_And_Counts_In_Words)
{
    Temp_Folder conf;
    const QByteArray document = Topic_Document({Pub_B}, {Sub_A});
    conf.Write(Topic_Document_Name, document);
    // Four known names are followed by 5000 unknown ones, x1 to x5000, which stand in columns 5 to
    // 5004.
    QByteArray wide = "Topic,Retained,QoS,Mnemonic";
    for (int i = 1; i <= 5000; ++i)
        wide += ",x" + QByteArray::number(i);
    conf.Write(QStringLiteral("wide.csv"), wide + "\nt,N,1,m\n");
    const Run_Result run = Run_Cli(
        {QStringLiteral("import-topics"), conf.Path(), QStringLiteral("--csv"), conf.File(QStringLiteral("wide.csv"))});
    EXPECT_EQ(run.exit_code, 1);
    const QStringList lines = U(run.err.constData()).split(u'\n', Qt::SkipEmptyParts);
    // The output holds 19 problem lines and one summary line: the 19 shown plus the 4981 counted
    // in the summary make the 5000 unknown columns. left(2000) keeps a failure message short.
    ASSERT_EQ(lines.size(), 20) << run.err.left(2000).toStdString();
    EXPECT_TRUE(lines[0].endsWith(U("wide.csv: Line 1, column 5 (x1): the column name \"x1\" is not known")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[18].endsWith(U("Line 1, column 23 (x19): the column name \"x19\" is not known")));
    EXPECT_TRUE(lines[19].endsWith(U("wide.csv: ... and 4981 more problems"))) << lines[19].toStdString();
    EXPECT_EQ(conf.Read(Topic_Document_Name), document);

    // The explicit length of 38 keeps the NUL and the x after it; a plain C string would end at
    // the NUL.
    conf.Write(QStringLiteral("zero-byte.csv"), QByteArray("Topic,Retained,QoS,Mnemonic\nt,N,1,m\0x\n", 38));
    const Run_Result nul = Run_Cli({QStringLiteral("import-topics"), conf.Path(), QStringLiteral("--csv"),
                                    conf.File(QStringLiteral("zero-byte.csv"))});
    EXPECT_EQ(nul.exit_code, 1);
    EXPECT_TRUE(
        nul.err.endsWith("zero-byte.csv: Line 2, column 4 (Mnemonic): the field holds a NUL character (byte 0), "
                         "which no document can hold\n"))
        << nul.err.toStdString();
    EXPECT_EQ(conf.Read(Topic_Document_Name), document);

    // The document still holds only Pub_B and Sub_A, so exactly one publish row is exported.
    const QString csv = conf.File(QStringLiteral("one.csv"));
    const Run_Result exported = Run_Cli({QStringLiteral("export-topics"), conf.Path(), QStringLiteral("--csv"), csv});
    ASSERT_EQ(exported.exit_code, 0) << exported.err.toStdString();
    // The count is worded for one (row, not rows), and the path uses the platform's native
    // separators.
    EXPECT_EQ(exported.out, "1 publish row written to " + QDir::toNativeSeparators(csv).toUtf8() + "\n");
    const Run_Result imported = Run_Cli({QStringLiteral("import-topics"), conf.Path(), QStringLiteral("--csv"), csv});
    ASSERT_EQ(imported.exit_code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.startsWith("1 publish row imported into ")) << imported.out.toStdString();
    // Export followed by import leaves the document byte for byte as before.
    EXPECT_EQ(conf.Read(Topic_Document_Name), document);
}

TEST(Sheet_Cli, Usage_Errors_Exit_With_2)
{
    Temp_Folder conf;
    const QString dir = conf.Path();
    // Each case misuses the command line. The cases are: no --csv or --csv without a value, a
    // --section value not accepted, --separator on import, a configuration folder that does not
    // exist, and variants without its sheet, without its --out, or with --jobs 0.
    const QStringList cases[] = {
        {QStringLiteral("export-topics"), dir},
        {QStringLiteral("import-topics"), dir, QStringLiteral("--csv")},
        {QStringLiteral("export-topics"), dir, QStringLiteral("--csv"), QStringLiteral("x.csv"),
         QStringLiteral("--section"), QStringLiteral("both")},
        {QStringLiteral("import-topics"), dir, QStringLiteral("--csv"), QStringLiteral("x.csv"),
         QStringLiteral("--separator=;")},
        {QStringLiteral("export-topics"), conf.File(QStringLiteral("missing")), QStringLiteral("--csv"),
         QStringLiteral("x.csv")},
        {QStringLiteral("variants"), dir, QStringLiteral("s.csv")},
        {QStringLiteral("variants"), dir, QStringLiteral("--out"), dir},
        {QStringLiteral("variants"), dir, QStringLiteral("s.csv"), QStringLiteral("--out"), dir,
         QStringLiteral("--jobs"), QStringLiteral("0")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Run_Result run = Run_Cli(args);
        // Usage errors exit with 2, apart from the 1 of a refused import or a failed variant line.
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_TRUE(run.err.endsWith("\nTry 'kt40518-cli " + args[0].toUtf8() + " --help'.\n"))
            << run.err.toStdString();
        // There are two line breaks in all: one message line, then the hint to run the command's
        // help.
        EXPECT_EQ(run.err.count('\n'), 2);
    }
}

TEST(Sheet_Cli, Variants_Writes_The_Good_Lines_And_Names_The_Bad_One)
{
    Temp_Folder work;
    pugi::xml_document doc;
    // Sample values are serialized to ParGen.xml form and parsed with pugixml, so that one element
    // can be changed.
    Par_Gen_Values values = test::Sample_Values();
    values.TLS_En_Client_Auth = false; // its client key is empty, which the check of every line refuses
    const QByteArray par_gen = Serialize_Par_Gen(values);
    ASSERT_TRUE(doc.load_buffer(par_gen.constData(), static_cast<size_t>(par_gen.size())));
    // The root element's Ethernet_IP4 gets the placeholder ${ip}, which the fleet sheet's ip
    // column fills for each line.
    doc.first_child().child("Ethernet_IP4").text().set("${ip}");
    std::string templ;
    // Collects pugixml's output into templ, since save writes through an xml_writer.
    struct Writer final : pugi::xml_writer {
        std::string* into;
        void write(const void* data, size_t size) override { into->append(static_cast<const char*>(data), size); }
    } writer;
    writer.into = &templ;
    // Raw format adds no indentation and no XML declaration.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
    QByteArray bytes = QByteArray::fromStdString(templ);
    // XML readers turn a literal carriage return into a line feed, so each one is written as the
    // character reference &#13; to reach the template unchanged.
    bytes.replace('\r', "&#13;");
    work.Write(QStringLiteral("template/ParGen.xml"), bytes);
    // The topic template gives each device its own topic through ${name}.
    work.Write(
        QStringLiteral("template/") + Topic_Document_Name,
        Topic_Document({L({"dev/${name}", "N", "0", "Int", "1", "0", "", "", "$VALUE$", "N", "N", "N", "", ""})}, {}));
    work.Write(QStringLiteral("fleet.csv"), "name,ip\nd1,11\nd2,300\nd3,13\n");

    const Run_Result run =
        Run_Cli({QStringLiteral("variants"), work.File(QStringLiteral("template")),
                 work.File(QStringLiteral("fleet.csv")), QStringLiteral("--out"), work.File(QStringLiteral("out"))});
    // One failed line makes the exit code 1, yet the other lines are still written.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains("kt40518-cli: line 3 (d2): ParGen.xml:::Ethernet_IP4: error: "))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("variants: 3/3")) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("2 written, 1 failed, of 3 lines")) << run.out.toStdString();
    // Only folders for the good lines exist; entryList sorts by name, so d1 comes before d3.
    EXPECT_EQ(QDir(work.File(QStringLiteral("out"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot), L({"d1", "d3"}));
    EXPECT_TRUE(work.Read(QStringLiteral("out/d3/") + Topic_Document_Name).contains("Topic=\"dev/d3\""));
    // Each written variant carries compiled bank files, with bank1.bin 2048 bytes long.
    EXPECT_EQ(work.Read(QStringLiteral("out/d1/bin/bank1.bin")).size(), 2048);

    // Compiling the written d1 folder again gives the same bank files, so variants and compile
    // produce equal output.
    const Run_Result compiled = Run_Cli({QStringLiteral("compile"), work.File(QStringLiteral("out/d1")),
                                         QStringLiteral("--out"), work.File(QStringLiteral("again"))});
    ASSERT_EQ(compiled.exit_code, 0);
    EXPECT_EQ(work.Read(QStringLiteral("again/bank1.bin")), work.Read(QStringLiteral("out/d1/bin/bank1.bin")));
    EXPECT_EQ(work.Read(QStringLiteral("again/bank2.bin")), work.Read(QStringLiteral("out/d1/bin/bank2.bin")));
}

} // namespace
} // namespace kt
