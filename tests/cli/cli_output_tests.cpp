// SPDX-License-Identifier: MIT
// The text output of history, dump and diff: one line per item whatever the values hold, and a
// history without updates says so.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

#include "../update/update_config_files.h"
#include "cli_runner.h"
#include "temp_folder.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {
namespace {

using test::Run_Cli;
using test::Run_Result;

TEST(CliOutput, HistoryWithoutUpdatesSaysSo)
{
    test::Temp_Folder dir;
    test::Write_Configuration(dir.File(QStringLiteral("P")), test::Sound_Par_Gen());
    // no history folder at all, then an empty one
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Run_Result r = Run_Cli({QStringLiteral("history"), dir.File(QStringLiteral("P"))});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, QByteArray("No update of this configuration has been sent yet\n"));
        EXPECT_TRUE(r.err.isEmpty());
        r = Run_Cli({QStringLiteral("history"), QStringLiteral("--json"), dir.File(QStringLiteral("P"))});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_TRUE(QJsonDocument::fromJson(r.out).isArray());
        EXPECT_TRUE(QJsonDocument::fromJson(r.out).array().isEmpty());
        QDir().mkpath(dir.File(QStringLiteral("P/history")));
    }
}

// An address, a name or a field that holds a line end or a control character is escaped, so the
// output keeps one line per entry, field or difference.
TEST(CliOutput, NoValueForgesALine)
{
    test::Temp_Folder dir;
    const QString conf = dir.File(QStringLiteral("P"));
    Par_Gen_Values values = test::Sound_Par_Gen();
    test::Write_Configuration(conf, values);
    const Update_Job job{QStringLiteral("192.168.0.10"), Update_Option::Configuration, true,
                         dir.File(QStringLiteral("MASTER")), conf};
    const auto a = Archive_Update(conf, job, {}, QDateTime::currentDateTimeUtc().addSecs(-60));
    ASSERT_TRUE(a.error.isEmpty());
    // An entry written by someone else, its address and origin holding forged lines.
    dir.Write(QStringLiteral("P/history/2020-01-01T00-00-00Z/entry.xml"),
              "<History_Entry><Time>2020-01-01T00:00:00Z</Time>"
              "<IP_Address_Dev>10.0.0.1&#10;2019-01-01T00:00:00Z  6.6.6.6  firmware  ended</IP_Address_Dev>"
              "<Update_Option>0</Update_Option><Read_Back>1</Read_Back>"
              "<Sent_Again_From>x&#13;y&#x85;z</Sent_Again_From><Result>ended</Result></History_Entry>");
    Run_Result r = Run_Cli({QStringLiteral("history"), conf});
    EXPECT_EQ(r.exit_code, 0);
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString(); // two entries and the end
    EXPECT_TRUE(lines[1].contains("10.0.0.1\\n2019-01-01T00:00:00Z  6.6.6.6")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("sent again from x\\ry\\x85z")) << lines[1].toStdString();

    // A will message of several lines, dumped and compared.
    values.MQTT_Will_Message = QStringLiteral("line 1\n0x00000    4  Mode = 99\r\tend");
    test::Write_Configuration(dir.File(QStringLiteral("Q")), values);
    r = Run_Cli({QStringLiteral("dump"), dir.File(QStringLiteral("Q/bin/bank2.bin"))});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.out.contains("  Will.WillMessage = \"line 1\\n0x00000    4  Mode = 99\\r\\tend\"\n"))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("\n0x00000    4  Mode = 99"));
    r = Run_Cli({QStringLiteral("diff"), conf, dir.File(QStringLiteral("Q"))});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, QByteArray("bank2: Message Will: - -> \"line 1\\n0x00000    4  Mode = 99\\r\\tend\"\n"));
}

// A configuration whose folder name holds a direction change (U+202E), an escape sequence and a
// bell, and whose values hold direction changes: every line that names or shows them (compile's image lines, an error
// line, dump, diff, check) carries them escaped, never the characters themselves.
TEST(CliOutput, InvisibleAndControlCharactersAreShownEscaped)
{
    test::Temp_Folder dir;
    const QString odd = QString::fromUtf16(u"Line\u202Eexe.\x1b[2J\a");
    const QString shown = QStringLiteral("Line\\u{202e}exe.\\x1b[2J\\x07");
    const QString conf = dir.File(odd);
    Par_Gen_Values values = test::Sound_Par_Gen();
    test::Write_Configuration(conf, values);
    const QString plain = dir.File(QStringLiteral("Plain"));
    // (a document cannot hold ESC or BEL: XML refuses them)
    values.MQTT_Client_ID = QString::fromUtf16(u"gx\u202E1\u2066");
    values.MQTT_Server_Port = QStringLiteral("99999");
    test::Write_Configuration(plain, values);

    const auto raw = [](const QByteArray& bytes) {
        const QString text = QString::fromUtf8(bytes);
        return std::any_of(text.begin(), text.end(), [](QChar c) {
            return c == QChar(0x202E) || c == QChar(0x2066) || c == u'\x1b' || c == u'\a';
        });
    };
    struct Case {
        const char* what;
        QStringList args;
        int exit_code;
        QString expected; // in standard output and error together
    };
    const Case cases[] = {
        {"compile's image lines",
         {QStringLiteral("compile"), conf},
         0,
         QDir::toNativeSeparators(dir.File(shown + QStringLiteral("/bin/bank1.bin")))},
        {"an error line",
         {QStringLiteral("compile"), conf + QStringLiteral("-missing")},
         2,
         QStringLiteral("kt40518-cli: ") + QDir::toNativeSeparators(dir.File(shown)) +
             QStringLiteral("-missing is not a folder")},
        {"dump",
         {QStringLiteral("dump"), dir.File(QStringLiteral("Plain/bin/bank2.bin"))},
         0,
         QStringLiteral("ClientID = \"gx\\u{202e}1\\u{2066}\"")},
        {"diff",
         {QStringLiteral("diff"), conf, plain},
         1,
         QStringLiteral("bank2: Client ID: \"gx-1\" -> \"gx\\u{202e}1\\u{2066}\"")},
        {"check", {QStringLiteral("check"), plain}, 1, QStringLiteral("Server Port \"99999\" reaches the device")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Run_Result r = Run_Cli(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err.toStdString();
        const QString both = QString::fromUtf8(r.out + r.err);
        EXPECT_TRUE(both.contains(c.expected)) << both.toStdString();
        EXPECT_FALSE(raw(r.out + r.err)) << both.toStdString();
    }
}

// diff refuses a link as an argument with exit 2, not with the 1 of "they differ".
TEST(CliOutput, DiffRefusingAnArgumentIsNoDifference)
{
    test::Temp_Folder dir;
    test::Write_Configuration(dir.File(QStringLiteral("A")), test::Sound_Par_Gen());
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("A")), dir.File(QStringLiteral("L"))));
    const Run_Result r =
        Run_Cli({QStringLiteral("diff"), dir.File(QStringLiteral("A")), dir.File(QStringLiteral("L"))});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

} // namespace
} // namespace kt
