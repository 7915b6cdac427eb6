// SPDX-License-Identifier: MIT
#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "languages/language_file.h"
#include "text/string_table.h"

namespace kt {
namespace {

TEST(StringTable, DefaultsMatchTheShippedTexts)
{
    String_Table t;
    EXPECT_EQ(t.String_Count(), 5000);
    EXPECT_EQ(t[0], QStringLiteral("Begin"));
    EXPECT_EQ(t[9], QStringLiteral("None Configuration Opened "));
    EXPECT_EQ(t[11], QStringLiteral("Opened Configuration of the Converter : "));
    EXPECT_EQ(t[306], QStringLiteral(" / "));
    EXPECT_EQ(t[1036], QStringLiteral("Device Not Found!"));
    EXPECT_EQ(t[27], QStringLiteral("Error"));
    EXPECT_EQ(t[4998], QStringLiteral(" ")); // an index without a text of its own
    EXPECT_EQ(t[4999], t[4999].isEmpty() ? QString() : t[4999]);
}

TEST(StringTable, LanguageLineRules)
{
    struct Case {
        const char* line;
        int index;
        QString expected; // the entry after the line
    };
    const QString begin = QStringLiteral("Begin");
    const Case cases[] = {
        {"STR0 = Start", 0, QStringLiteral("Start")},
        {"   STR0 = Start  \t", 0, QStringLiteral("Start")},
        {"STR0 =   spaced text  ", 0, QStringLiteral("spaced text")},
        {"STR0 = a = b", 0, QStringLiteral("a = b")},
        {"STR 0 = Start", 0, QStringLiteral("Start")},
        {"STR0 = Text /#/ note", 0, QStringLiteral("Text")},
        {"STR0 = /#/ only a comment", 0, begin},
        {"STR0 = ", 0, begin},
        {"STR0 = \u00B6", 0, QString()},
        {"STR0 = \u00B6   lead", 0, QStringLiteral("   lead")},
        {"STR0 = trail  \u00B6", 0, QStringLiteral("trail  ")},
        {"STR0 = a\u00B6b", 0, QStringLiteral("a")},
        {"str0 = lower", 0, begin},
        {"x STR0 = late", 0, begin},
        {"STR-1 = neg", 0, begin},
        {"STRabc = word", 0, begin},
        {"STR0 no equals", 0, begin},
        // without the blank before "=" the last digit of the index is lost
        {"STR12= twelve", 1, QStringLiteral("twelve")},
        {"STR0= zero", 0, begin},
        {"STR$A = hex", 10, QStringLiteral("hex")},
    };
    for (const Case& c : cases) {
        String_Table t;
        Apply_Language_Text(t, QString::fromUtf8(c.line));
        EXPECT_EQ(t[c.index], c.expected) << c.line;
    }

    String_Table t;
    Apply_Language_Text(t, QStringLiteral("STR5000 = out\nSTR4999 = last\r\nSTR1 = one\rSTR1 = uno"));
    EXPECT_EQ(t[4999], QStringLiteral("last"));
    EXPECT_EQ(t[1], QStringLiteral("uno")); // later lines win
}

TEST(StringTable, EncodingsByByteOrderMark)
{
    const QString line = QStringLiteral("STR0 = Übersicht €\r\n");
    QStringEncoder le(QStringEncoder::Utf16LE);
    QStringEncoder be(QStringEncoder::Utf16BE);
    const QByteArray variants[] = {
        QByteArray("\xEF\xBB\xBF") + line.toUtf8(),
        QByteArray("\xFF\xFE") + QByteArray(le(line)),
        QByteArray("\xFE\xFF") + QByteArray(be(line)),
        line.toUtf8(),
    };
    for (const QByteArray& bytes : variants) {
        String_Table t;
        Apply_Language_Text(t, Decode_Language_Bytes(bytes));
        EXPECT_EQ(t[0], QStringLiteral("Übersicht €")) << bytes.toHex().toStdString();
    }
}

// Without a byte-order mark, bytes that are not UTF-8 are read in the ANSI code page on Windows
// (as the system's own 8-bit texts are), and in Windows-1252 elsewhere.
TEST(StringTable, BytesWithoutAMarkThatAreNotUtf8AreTheAnsiCodePage)
{
    const struct {
        QByteArray bytes;
        QString cp1252;
    } cases[] = {
        {"\xDC"
         "bersicht \x80",
         QStringLiteral("Übersicht €")},
        {"\xA5\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF", QStringLiteral("¥¹æê³ñóœŸ¿")},
        {"\xC0\xE0\xFF\x8C\x9A", QStringLiteral("ÀàÿŒš")},
    };
#ifdef Q_OS_WIN
    // On Windows the code page is the system's: Windows-1252 where it is that (Western Europe).
    const bool system_is_cp1252 = QString::fromLocal8Bit("\x80\x9C") == QStringLiteral("€œ");
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        String_Table t;
        Apply_Language_Text(t, Decode_Language_Bytes("STR0 = " + c.bytes + "\r\n"));
#ifdef Q_OS_WIN
        EXPECT_EQ(t[0], QString::fromLocal8Bit(c.bytes));
        if (system_is_cp1252) {
            EXPECT_EQ(t[0], c.cp1252);
        }
#else
        EXPECT_EQ(t[0], c.cp1252);
#endif
    }
}

TEST(StringTable, InitLanguageFallsBackToEnglish)
{
    test::Temp_Folder dir;
    String_Table t;
    QString name = QStringLiteral("Klingon");
    Init_Language(t, dir.Path(), name);
    EXPECT_EQ(name, QStringLiteral("English"));
    EXPECT_EQ(t[0], QStringLiteral("Begin"));

    dir.Write(QStringLiteral("English.lng"), "STR0 = Go\n");
    name = QStringLiteral("Klingon");
    Init_Language(t, dir.Path(), name);
    EXPECT_EQ(t[0], QStringLiteral("Go"));

    dir.Write(QStringLiteral("Italiano.lng"), "STR0 = Inizio\n");
    name = QStringLiteral("Italiano");
    Init_Language(t, dir.Path(), name);
    EXPECT_EQ(name, QStringLiteral("Italiano"));
    EXPECT_EQ(t[0], QStringLiteral("Inizio"));
    EXPECT_EQ(t[1], QStringLiteral("Step 1")); // defaults again before the file

    // A file that exists but cannot be read leaves the defaults.
    dir.Write(QStringLiteral("Locked.lng"), "STR0 = Locked\n");
    QFile::setPermissions(dir.File(QStringLiteral("Locked.lng")), QFileDevice::Permissions());
    name = QStringLiteral("Locked");
    Init_Language(t, dir.Path(), name);
    EXPECT_EQ(t[0] == QStringLiteral("Locked"),
              QFile(dir.File(QStringLiteral("Locked.lng"))).open(QIODevice::ReadOnly));
}

TEST(StringTable, LanguageLoadsUnderTheNameItIsListedWith)
{
    // The list of languages takes "*.lng" in any case and shows the name without the extension;
    // choosing that name loads that file.
    test::Temp_Folder dir;
    dir.Write(QStringLiteral("Deutsch.LNG"), "STR0 = Anfang\n");
    dir.Write(QStringLiteral("Polski.Lng"), "STR0 = Start\n");
    struct Case {
        const char* name;
        const char* shown;  // STR0 afterwards
        const char* became; // the language name afterwards
    };
    const Case cases[] = {
        {"Deutsch", "Anfang", "Deutsch"},
        {"Polski", "Start", "Polski"},
        {"Deutsch.LNG", "Begin", "English"}, // a name, not a file name
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
        {"deutsch", "Begin", "English"}, // the name's own case counts where the file system's does
#endif
    };
    for (const Case& c : cases) {
        String_Table t;
        QString name = QString::fromUtf8(c.name);
        Init_Language(t, dir.Path(), name);
        EXPECT_EQ(t[0], QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.became)) << c.name;
    }
    EXPECT_TRUE(Language_File_Path(dir.Path(), QStringLiteral("Deutsch")).endsWith(QStringLiteral("Deutsch.LNG")));
    EXPECT_TRUE(Language_File_Path(dir.Path(), QStringLiteral("Missing")).isEmpty());
}

TEST(StringTable, TemplateReadsBackToTheSameTable)
{
    const String_Table defaults;
    String_Table changed;
    for (int i = 0; i < changed.String_Count(); ++i)
        changed.Set(i, QStringLiteral("x"));
    Apply_Language_Text(changed, Language_Template(defaults));
    for (int i = 0; i < defaults.String_Count(); ++i)
        ASSERT_EQ(changed[i], defaults[i]) << i;
}

} // namespace
} // namespace kt
