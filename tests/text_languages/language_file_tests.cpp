// SPDX-License-Identifier: MIT
// Checks the language files shipped in resources/languages against the English defaults.
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include "common/ip_address.h"
#include "languages/language_file.h"
#include "text/string_table.h"

namespace kt {
namespace {

const QString Language_Dir = QString::fromUtf8(KT_LANGUAGE_SOURCE_DIR);

// An entry that no language file writes: what is still this after loading was not set by the file.
const QString Unset = QString(QChar(0xFFFF)) + QStringLiteral("unset");

const QRegularExpression Placeholder(QStringLiteral("%[0-9]"));

QString Lng_Path(const char* language)
{
    return Language_Dir + u'/' + QString::fromUtf8(language) + QStringLiteral(".lng");
}

QByteArray Read_All(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool Is_Blank(QChar c)
{
    return c.unicode() <= 0x20;
}

// The table after the language file was applied over a table of Unset entries.
String_Table Load_Over_Unset(const QString& path, bool& loaded)
{
    String_Table table;
    for (int i = 0; i < table.String_Count(); ++i)
        table.Set(i, Unset);
    loaded = Load_Language_File(table, path);
    return table;
}

class Shipped_Language : public ::testing::TestWithParam<const char*> {};

TEST_P(Shipped_Language, IsUtf8WithByteOrderMarkAndCrLfLines)
{
    const QByteArray bytes = Read_All(Lng_Path(GetParam()));
    ASSERT_FALSE(bytes.isEmpty()) << "missing or empty: " << Lng_Path(GetParam()).toStdString();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
}

TEST_P(Shipped_Language, TranslatesEveryShownTextKeepingEdgeBlanksAndPlaceholders)
{
    const String_Table english;
    bool loaded = false;
    const String_Table table = Load_Over_Unset(Lng_Path(GetParam()), loaded);
    ASSERT_TRUE(loaded);
    for (int i = 0; i < english.String_Count(); ++i) {
        const QString& en = english[i];
        const QString& text = table[i];
        if (Trim_Controls(en).isEmpty()) {
            // unused index: the file leaves it alone
            EXPECT_EQ(text, Unset) << "STR" << i << " has no English text";
            continue;
        }
        if (text == Unset) {
            ADD_FAILURE() << "STR" << i << " missing, English: " << en.toStdString();
            continue;
        }
        EXPECT_FALSE(Trim_Controls(text).isEmpty()) << "STR" << i;
        // the program fills %1, %2 ... with values
        for (const QRegularExpressionMatch& m : Placeholder.globalMatch(en)) {
            EXPECT_TRUE(text.contains(m.captured())) << "STR" << i << " lost " << m.captured().toStdString();
        }
        if (Is_Blank(en.front())) {
            EXPECT_TRUE(Is_Blank(text.front())) << "STR" << i << " lost its leading blank";
        }
        if (Is_Blank(en.back())) {
            EXPECT_TRUE(Is_Blank(text.back())) << "STR" << i << " lost its trailing blank";
        }
    }
}

TEST_P(Shipped_Language, EveryEntryLineIsRead)
{
    const QString path = Lng_Path(GetParam());
    int entry_lines = 0;
    for (const QString& line : Decode_Language_Bytes(Read_All(path)).split(u'\n')) {
        if (Trim_Controls(line).startsWith(QStringLiteral("STR")))
            ++entry_lines;
    }
    bool loaded = false;
    const String_Table table = Load_Over_Unset(path, loaded);
    ASSERT_TRUE(loaded);
    int changed = 0;
    for (int i = 0; i < table.String_Count(); ++i) {
        if (table[i] != Unset)
            ++changed;
    }
    // A malformed line changes nothing and a repeated index changes one entry twice:
    // either makes the entries changed fewer than the entry lines.
    EXPECT_GT(entry_lines, 0);
    EXPECT_EQ(changed, entry_lines);
}

TEST_P(Shipped_Language, HasAFlagPicture)
{
    const QImage flag(Language_Dir + u'/' + QString::fromUtf8(GetParam()) + QStringLiteral(".bmp"));
    EXPECT_FALSE(flag.isNull());
}

INSTANTIATE_TEST_SUITE_P(Files, Shipped_Language, ::testing::Values("Italiano", "Deutsch"));

TEST(Shipped_Languages, DefaultFlagPictureLoads)
{
    EXPECT_FALSE(QImage(Language_Dir + QStringLiteral("/DefaultFlag.bmp")).isNull());
}

} // namespace
} // namespace kt
