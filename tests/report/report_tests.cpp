// SPDX-License-Identifier: MIT
// The commissioning report of a planted configuration, made by kt40518-cli and read back: its text
// (pdftotext) holds what the device is set to and never a password or a key, every page carries
// the header and its number, and no page is blank (pdftoppm).
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "languages/language_file.h"

#include "../update/update_config_files.h"
#include "cli_runner.h"
#include "temp_folder.h"
#include "platform/program_launcher.h"
#include "report/commissioning_report.h"
#include "report/report_output.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {
namespace {

using test::Run_Cli;
using test::Run_Result;

QByteArray Run_Tool(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The text of a PDF, one entry per page; ligatures (the "fi" of "configuration") as their letters.
QStringList Pdf_Pages(const QString& pdf)
{
    const QString text = QString::fromUtf8(Run_Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}))
                             .normalized(QString::NormalizationForm_KC);
    QStringList pages = text.split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

struct Planted final {
    QString mqtt_password = QStringLiteral("Pl4nted-MQTT-pw");
    QString wifi_password = QStringLiteral("Pl4nted-WiFi-pw");
    QString key_password = QStringLiteral("Pl4nted-key-pw");
    QString key;
    QString certificate;

    // What must never be seen: the passwords and every line of the key's body.
    QStringList Marks() const
    {
        QStringList marks{mqtt_password, wifi_password, key_password, QStringLiteral("PRIVATE KEY")};
        for (const QString& line : key.split(u'\n', Qt::SkipEmptyParts)) {
            if (!line.startsWith(u"-----"))
                marks.append(line.trimmed());
        }
        return marks;
    }
};

QStringList Leaks(const QString& text, const QStringList& marks)
{
    QStringList found;
    for (const QString& mark : marks) {
        if (text.contains(mark))
            found.append(mark);
    }
    return found;
}

// A configuration "Plant" with secrets, TLS material made by openssl, three publish rows and one
// update sent, and its report as PDF and HTML, made once for the tests of this file.
class Report_Test : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        Dir = new test::Temp_Folder;
        const QString key = Dir->File(QStringLiteral("client.key"));
        const QString certificate = Dir->File(QStringLiteral("client.crt"));
        Run_Tool(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                  QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                  QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate, QStringLiteral("-subj"),
                  QStringLiteral("/CN=kt-plant-client/O=Plant Works"), QStringLiteral("-days"), QStringLiteral("30")});
        Secrets = new Planted;
        Secrets->key = QString::fromLatin1(Dir->Read(QStringLiteral("client.key")));
        Secrets->certificate = QString::fromLatin1(Dir->Read(QStringLiteral("client.crt")));

        Par_Gen_Values v = test::Sound_Par_Gen(QStringLiteral("8883"));
        v.MQTT_Username = QStringLiteral("gx-user");
        v.MQTT_Password = Secrets->mqtt_password;
        v.WiFi_Type = WiFi_Type_Client;
        v.WiFi_SSID = QStringLiteral("plant-net");
        v.WiFi_PWD = Secrets->wifi_password;
        v.TLS_Enable = true;
        v.TLS_En_Server_Auth = true;
        v.TLS_Server_Auth_Certificate = Secrets->certificate;
        v.TLS_En_Client_Auth = true;
        v.TLS_Client_Auth_Certificate = Secrets->certificate;
        v.TLS_Client_Auth_Key = Secrets->key;
        v.TLS_Client_Auth_Key_Password = Secrets->key_password;
        v.DNETS_ID_DEV = QStringLiteral("17");
        test::Write_Configuration(Conf(), v);

        const Update_Job job{QStringLiteral("192.168.0.10"), Update_Option::Configuration, true, Dir->Path(), Conf()};
        Archive_Result archived = Archive_Update(Conf(), job, Build_Update_Job(job), QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(archived.error.isEmpty()) << archived.error.toStdString();
        Program_Run run;
        run.wait = Program_Wait::Ended;
        run.exit_code = 0;
        run.waited_ms = 4200;
        ASSERT_TRUE(Record_Outcome(archived.entry, run).isEmpty());

        const Run_Result r = Run_Cli(
            {QStringLiteral("report"), Conf(), QStringLiteral("--pdf"), Pdf(), QStringLiteral("--html"), Html()});
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete Secrets;
        delete Dir;
    }

    static QString Conf() { return Dir->File(QStringLiteral("Plant")); }
    static QString Pdf() { return Dir->File(QStringLiteral("plant.pdf")); }
    static QString Html() { return Dir->File(QStringLiteral("plant.html")); }

    // What the report must say of the configuration, in the program's own (English) texts.
    static QStringList Expected()
    {
        const QByteArray bank1 = Dir->Read(QStringLiteral("Plant/bin/bank1.bin"));
        const QByteArray bank2 = Dir->Read(QStringLiteral("Plant/bin/bank2.bin"));
        const auto facts = [](const QByteArray& bytes) {
            return QStringLiteral("%1 bytes, SHA-256 %2")
                .arg(bytes.size())
                .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        };
        return {
            QStringLiteral("Commissioning report of the configuration Plant"),
            QStringLiteral("17"),        // DeviceNet ID
            QStringLiteral("10.1.2.3"),  // broker
            QStringLiteral("8883"),      // port
            QStringLiteral("gx-1"),      // client ID
            QStringLiteral("gx-user"),   // user name
            QStringLiteral("plant-net"), // SSID
            QStringLiteral("(hidden, %1 characters)").arg(Secrets->mqtt_password.size()),
            QStringLiteral("Subject: O=Plant Works,CN=kt-plant-client"), // certificate facts
            QStringLiteral("Issuer: O=Plant Works,CN=kt-plant-client"),
            QStringLiteral("Valid until: "),
            QStringLiteral("plant/pub/1"), // topic rows
            QStringLiteral("plant/pub/3"),
            QStringLiteral("3 rows in use"),
            QStringLiteral("Findings"),
            QStringLiteral("192.168.0.10"), // last update
            QStringLiteral("ended, exit code 0 after 4.2 s"),
            facts(bank1),
            facts(bank2),
        };
    }

    static test::Temp_Folder* Dir;
    static Planted* Secrets;
};

test::Temp_Folder* Report_Test::Dir = nullptr;
Planted* Report_Test::Secrets = nullptr;

TEST_F(Report_Test, PdfHoldsTheValuesAndNoSecret)
{
    const QString text = Pdf_Pages(Pdf()).join(u'\n');
    // A long value (a checksum) wraps inside its cell: compared without the blanks and line ends.
    const auto packed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const QString& value : Expected())
        EXPECT_TRUE(packed(text).contains(packed(value))) << value.toStdString();
    EXPECT_EQ(Leaks(text, Secrets->Marks()), QStringList());
    EXPECT_EQ(Leaks(packed(text), Secrets->Marks()), QStringList());
}

TEST_F(Report_Test, HtmlHoldsTheValuesAndNoSecret)
{
    const QString html = QString::fromUtf8(Dir->Read(QStringLiteral("plant.html")));
    for (const QString& value : Expected())
        EXPECT_TRUE(html.contains(value.toHtmlEscaped())) << value.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"data:image/png;base64,"))); // the data map inside
    EXPECT_EQ(Leaks(html, Secrets->Marks()), QStringList());
}

// The images carry no Wi-Fi settings: the document's stand under a heading of their own that says
// so, after the device's addressing and never inside it.
TEST_F(Report_Test, WiFiSettingsStandApartAsNotSentToTheDevice)
{
    const QString heading = QStringLiteral("Wi-Fi settings of the document: not sent to the device");
    const QString html = QString::fromUtf8(Dir->Read(QStringLiteral("plant.html")));
    const qsizetype device = html.indexOf(QStringLiteral("<h2>Device</h2>"));
    const qsizetype wifi = html.indexOf(QStringLiteral("<h2>%1</h2>").arg(heading));
    const qsizetype broker = html.indexOf(QStringLiteral("<h2>Broker</h2>"));
    ASSERT_GE(device, 0);
    ASSERT_GT(wifi, device);
    ASSERT_GT(broker, wifi);
    EXPECT_FALSE(html.mid(device, wifi - device).contains(QStringLiteral("plant-net")));
    EXPECT_FALSE(html.mid(device, wifi - device).contains(QStringLiteral("Wi-Fi")));
    EXPECT_TRUE(html.mid(wifi, broker - wifi).contains(QStringLiteral("plant-net")));
    EXPECT_EQ(html.count(QStringLiteral("plant-net")), 1);
    const auto packed = [](QString t) { return t.remove(QRegularExpression(QStringLiteral("\\s"))); };
    EXPECT_TRUE(packed(Pdf_Pages(Pdf()).join(u'\n')).contains(packed(heading)));
}

// A configuration whose name holds a direction change, an escape sequence and a bell, and whose
// client ID holds invisible characters, is reported with them escaped, in the HTML and in the PDF; a plain run without
// a runtime folder in the environment prints nothing on standard error.
TEST(Report, NamesAndValuesAreShownEscapedAndNothingIsWarned)
{
    test::Temp_Folder dir;
    const QString conf = dir.File(QString::fromUtf16(u"Pl\u202Eant\x1b[2J"));
    Par_Gen_Values v = test::Sound_Par_Gen(QStringLiteral("1883"));
    v.MQTT_Client_ID = QString::fromUtf16(u"gx\u202E1\u200B"); // a document cannot hold ESC or BEL
    test::Write_Configuration(conf, v);
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    cli.setProcessEnvironment(environment);
    cli.start(test::Built_Program(QStringLiteral("kt40518-cli")),
              {QStringLiteral("report"), conf, QStringLiteral("--html"), dir.File(QStringLiteral("r.html")),
               QStringLiteral("--pdf"), dir.File(QStringLiteral("r.pdf"))});
    ASSERT_TRUE(cli.waitForFinished(120000));
    EXPECT_EQ(cli.exitCode(), 0);
    EXPECT_EQ(cli.readAllStandardError(), QByteArray());
    EXPECT_EQ(cli.readAllStandardOutput(), QByteArray());

    const QString html = QString::fromUtf8(dir.Read(QStringLiteral("r.html")));
    const QString pdf = Pdf_Pages(dir.File(QStringLiteral("r.pdf"))).join(u'\n');
    for (const QString& text : {html, pdf}) {
        EXPECT_TRUE(text.contains(QStringLiteral("Pl\\u{202e}ant\\x1b[2J")));
        EXPECT_TRUE(text.contains(QStringLiteral("gx\\u{202e}1\\u{200b}")));
        for (const QChar c : {QChar(0x202E), QChar(0x200B), QChar(0x1B), QChar(0x07)})
            EXPECT_FALSE(text.contains(c)) << int(c.unicode());
    }
}

TEST_F(Report_Test, EveryPageHasTheHeaderAndItsNumber)
{
    const QStringList pages = Pdf_Pages(Pdf());
    ASSERT_GE(pages.size(), 2);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Commissioning report of the configuration Plant")));
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())));
    }
}

TEST_F(Report_Test, NoPageIsBlank)
{
    Run_Tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"), Pdf(),
                                          Dir->File(QStringLiteral("page"))});
    const QStringList pictures = QDir(Dir->Path()).entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(pictures.size(), Pdf_Pages(Pdf()).size());
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        const QImage page(Dir->File(name));
        ASSERT_FALSE(page.isNull());
        qint64 inked = 0;
        for (int y = 0; y < page.height(); ++y) {
            for (int x = 0; x < page.width(); ++x)
                inked += qGray(page.pixel(x, y)) < 200 ? 1 : 0;
        }
        // More than the header, its rule and the page number alone would ink.
        EXPECT_GT(inked, qint64(page.width()) * page.height() / 100);
    }
}

// The report of a few pages stays small enough to mail: the fonts go in as the glyphs the pages
// use (a font program of a few kilobytes where the whole font has hundreds), the data maps
// compressed without loss (a JPEG of them weighs ten times as much and blurs their lines).
TEST_F(Report_Test, SmallPdfWithFontSubsetsAndSharpPictures)
{
    const QByteArray pdf = Dir->Read(QStringLiteral("plant.pdf"));
    EXPECT_LE(Pdf_Pages(Pdf()).size(), 5);
    EXPECT_LT(pdf.size(), 250 * 1024);
    const QRegularExpression font_program(QStringLiteral("/Length1 (\\d+)"));
    int fonts = 0;
    for (const QRegularExpressionMatch& m : font_program.globalMatch(QString::fromLatin1(pdf))) {
        ++fonts;
        EXPECT_LT(m.captured(1).toInt(), 100 * 1024) << "a font embedded whole";
    }
    EXPECT_GE(fonts, 1);
    const QStringList images =
        QString::fromUtf8(Run_Tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf()}))
            .split(u'\n', Qt::SkipEmptyParts)
            .mid(2);
    EXPECT_EQ(images.size(), 2); // the two maps
    for (const QString& image : images)
        EXPECT_FALSE(image.contains(QStringLiteral(" jpeg "))) << image.toStdString();
}

// In each language: the count of rows in the form its number takes, findings located as the
// windows locate them ("MQTT Publish 2"), an empty password shown empty like every empty value.
TEST(Report, ReadsRightInEachLanguage)
{
    struct Case {
        const char* language;
        const char* one_row;
        const char* two_rows;
    };
    const Case cases[] = {{"", "1 row in use", "2 rows in use"},
                          {"Italiano", "1 riga in uso", "2 righe in uso"},
                          {"Deutsch", "1 Zeile in Gebrauch", "2 Zeilen in Gebrauch"}};
    test::Temp_Folder dir;
    // One publish row; two on one byte, which the check finds overlapping.
    test::Write_Configuration(dir.File(QStringLiteral("One")), test::Sound_Par_Gen(), {10});
    test::Write_Configuration(dir.File(QStringLiteral("Two")), test::Sound_Par_Gen(), {10, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        String_Table s;
        if (*c.language) {
            ASSERT_TRUE(Load_Language_File(s, QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/%1.lng")
                                                  .arg(QLatin1StringView(c.language))));
        }
        const auto notes = [&](const Commissioning_Report& report) {
            QStringList found;
            for (const Report_Part& part : report.parts)
                found.append(part.table.note);
            return found;
        };
        const Commissioning_Report one =
            Make_Commissioning_Report(dir.File(QStringLiteral("One")), QStringLiteral("One"), s);
        const Commissioning_Report two =
            Make_Commissioning_Report(dir.File(QStringLiteral("Two")), QStringLiteral("Two"), s);
        EXPECT_TRUE(notes(one).contains(QString::fromUtf8(c.one_row))) << notes(one).join(u'|').toStdString();
        EXPECT_TRUE(notes(two).contains(QString::fromUtf8(c.two_rows))) << notes(two).join(u'|').toStdString();

        QStringList where;
        for (const Report_Part& part : two.parts) {
            if (part.table.section == s[text::Report_Findings]) {
                for (const Report_Table::Row& row : part.table.rows)
                    where.append(row.cells.value(1));
            }
        }
        ASSERT_FALSE(where.isEmpty());
        const QRegularExpression caption(QStringLiteral("^(%1|%2 \\d+)$")
                                             .arg(QRegularExpression::escape(s[text::Findings_Parameters]),
                                                  QRegularExpression::escape(s[text::Publish_Table])));
        for (const QString& w : where)
            EXPECT_TRUE(caption.match(w).hasMatch()) << w.toStdString();

        // The MQTT password of the configuration is empty.
        const QString body = one.Body_Html();
        EXPECT_TRUE(body.contains(QStringLiteral("<td width=\"38%\">%1</td><td><i>%2</i></td>")
                                      .arg(s[text::Par_Password].toHtmlEscaped(), s[text::Report_Empty])))
            << body.toStdString();
        EXPECT_FALSE(body.contains(s[text::Secret_Hidden].arg(0).toHtmlEscaped()));
    }
}

TEST_F(Report_Test, InTheLanguageChosen)
{
    const QString pdf = Dir->File(QStringLiteral("plant-de.pdf"));
    const Run_Result r = Run_Cli({QStringLiteral("report"), Conf(), QStringLiteral("--lang"), QStringLiteral("Deutsch"),
                                  QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList pages = Pdf_Pages(pdf);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Inbetriebnahmebericht der Konfiguration Plant")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Seite 1 von %1").arg(pages.size())));
    EXPECT_EQ(Leaks(pages.join(u'\n'), Secrets->Marks()), QStringList());
}

// A row taller than a page (a long template in a narrow column beside other long cells) goes on
// over the following pages: every word of every cell is on a page, once and in order, and each
// page that carries a part of it repeats the column titles.
TEST_F(Report_Test, RowTallerThanAPageGoesOnOverPages)
{
    QStringList words;
    for (int i = 0; i < 700; ++i)
        words.append(QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0')));
    Commissioning_Report report;
    report.header = QStringLiteral("Tall rows");
    report.page_number = QStringLiteral("Page %1 of %2");
    Report_Part part;
    part.table.heading = QStringLiteral("Rows");
    part.table.columns = {QStringLiteral("Topic"), QStringLiteral("Template"), QStringLiteral("Mnemonic")};
    part.table.rows.push_back({{QStringLiteral("before"), QStringLiteral("short"), QStringLiteral("-")}, 0});
    part.table.rows.push_back({{QStringLiteral("tall"), words.join(u' '), words.mid(0, 300).join(u' ')}, 0});
    part.table.rows.push_back({{QStringLiteral("after"), QStringLiteral("short"), QStringLiteral("-")}, 0});
    report.parts.push_back(part);

    QString error;
    const QByteArray pdf = Report_Pdf(report, &error);
    ASSERT_FALSE(pdf.isEmpty()) << error.toStdString();
    const QString file = Dir->File(QStringLiteral("tall.pdf"));
    Dir->Write(QStringLiteral("tall.pdf"), pdf);
    const QStringList pages = Pdf_Pages(file);
    ASSERT_GE(pages.size(), 2);
    const QString all = pages.join(u'\n');
    for (const QString& word : words.mid(0, 300))
        EXPECT_EQ(all.count(word), 2) << word.toStdString();
    qsizetype at = 0;
    for (const QString& word : words.mid(300)) {
        EXPECT_EQ(all.count(word), 1) << word.toStdString();
        const qsizetype found = all.indexOf(word);
        EXPECT_GT(found, at) << word.toStdString();
        at = std::max(at, found);
    }
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("Template"))) << page.left(200).toStdString();
    EXPECT_LT(all.indexOf(QStringLiteral("before")), all.indexOf(QStringLiteral("w0000")));
    EXPECT_GT(all.indexOf(QStringLiteral("after")), all.indexOf(QStringLiteral("w0699")));
}

TEST_F(Report_Test, UsageErrors)
{
    const QString out = Dir->File(QStringLiteral("never.pdf"));
    const QStringList cases[] = {
        {QStringLiteral("report"), Conf()},                          // no output named
        {QStringLiteral("report"), QStringLiteral("--pdf"), out},    // no folder
        {QStringLiteral("report"), Conf(), QStringLiteral("--pdf")}, // no file
        {QStringLiteral("report"), Conf(), QStringLiteral("--lang"), QStringLiteral("Klingon"), QStringLiteral("--pdf"),
         out},
        {QStringLiteral("report"), Conf(), QStringLiteral("--svg"), out},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const Run_Result r = Run_Cli(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.err.contains("Try 'kt40518-cli report --help'."));
    }
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
} // namespace kt
