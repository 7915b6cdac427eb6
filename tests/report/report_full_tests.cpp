// SPDX-License-Identifier: MIT
// A configuration whose two tables are full gives a report that holds every row.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "../update/update_config_files.h"
#include "cli_runner.h"
#include "temp_folder.h"

namespace kt {
namespace {

using test::Run_Cli;
using test::Run_Result;

// The text of a PDF; ligatures (the "fi" of "configuration") as their letters.
QString Pdf_Text(const QString& pdf)
{
    QProcess process;
    // The argument "-" makes pdftotext write the text to standard output instead of a file.
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // The two-minute bound leaves room for a PDF that lists every row of both full tables.
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Compatibility normalization splits ligature characters into their letters, so searches for
    // words such as "configuration" match.
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// Both tables full: every one of the 2048 rows is in the report, the last ones too.
TEST(Report, FullTablesGiveACompleteReport)
{
    test::Temp_Folder dir;
    const QString conf = dir.File(QStringLiteral("Full"));
    QDir().mkpath(conf);
    ASSERT_TRUE(Write_Par_Gen(QDir(conf).filePath(QStringLiteral("ParGen.xml")), test::Sound_Par_Gen()).isEmpty());
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    for (Topic_Table_Data* table : {&publish, &subscribe}) {
        const QString side = table == &publish ? QStringLiteral("pub") : QStringLiteral("sub");
        // Each row gets a one-element INT at position row - 1, so every row of both tables is
        // filled.
        for (int row = 1; row <= Topic_Data_Rows; ++row) {
            table->Set_Cell(row, Publish_Col::Topic, QStringLiteral("full/%1/%2").arg(side).arg(row));
            table->Set_Cell(row, Publish_Col::QoS, QStringLiteral("0"));
            table->Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("INT"));
            table->Set_Cell(row, Publish_Col::Dimension, QStringLiteral("1"));
            table->Set_Cell(row, Publish_Col::Position, QString::number(row - 1));
        }
    }
    ASSERT_TRUE(Save_Topic_Document(QDir(conf).filePath(Topic_Document_Name), publish, subscribe).isEmpty());
    const QString pdf = dir.File(QStringLiteral("full.pdf"));
    const Run_Result r = Run_Cli({QStringLiteral("report"), conf, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QString text = Pdf_Text(pdf);
    // The phrase is expected once for each of the two tables.
    EXPECT_EQ(text.count(QStringLiteral("1024 rows in use")), 2);
    for (const char* topic : {"full/pub/1", "full/pub/1024", "full/sub/1", "full/sub/1024"}) {
        // The lookahead (?!\d) stops "full/pub/1" from matching inside "full/pub/10" or
        // "full/pub/1024", so each topic must appear whole.
        const QRegularExpression whole(QRegularExpression::escape(QLatin1StringView(topic)) +
                                       QStringLiteral("(?!\\d)"));
        EXPECT_TRUE(text.contains(whole)) << topic;
    }
}

} // namespace
} // namespace kt
