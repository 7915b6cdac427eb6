// SPDX-License-Identifier: MIT
// The named indices of the string table against the table itself: every name the program uses
// stands for a text of the English defaults, and the English the header gives beside a name is the
// start of that text, so a name cannot drift to a neighbouring index unseen.
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include "storage/bounded_file.h"
#include "text/string_table.h"

namespace kt {
namespace {

struct Named_Index final {
    QString name;
    int index = -1;
    QString comment; // the English default as the header gives it, maybe cut ("...") or annotated
};

// The headers that name indices: the main list, the broker link's and the row copy's.
QStringList Headers()
{
    return {QStringLiteral("text/text_ids.h"), QStringLiteral("broker/broker_texts.h"),
            QStringLiteral("common/table_rows_texts.h")};
}

QList<Named_Index> Names_In(const QString& header)
{
    // The main list is made by the build beside the other generated headers.
    const QString folder =
        header == u"text/text_ids.h" ? QStringLiteral(KT_GENERATED_DIR "/") : QStringLiteral(KT_SOURCE_DIR "/");
    const File_Read file = Read_Bounded_File(folder + header);
    EXPECT_EQ(file.status, File_Read_Status::Ok) << header.toStdString();
    static const QRegularExpression line(
        QStringLiteral(R"(^inline constexpr int (\w+) = (\d+);[ \t]*(?://[ \t]?(.*))?$)"),
        QRegularExpression::MultilineOption);
    QList<Named_Index> names;
    for (const QRegularExpressionMatch& m : line.globalMatch(QString::fromUtf8(file.bytes)))
        names.append({m.captured(1), m.captured(2).toInt(), m.captured(3).trimmed()});
    return names;
}

// Whether the header's comment begins the text: a cut comment ends in "...", and a note about the
// name may follow in parentheses ("(2 to 4 follow)").
bool Comment_Begins(QString comment, const QString& text)
{
    const QString trimmed = text.trimmed();
    const auto begins = [&](const QString& c) { return !c.isEmpty() && trimmed.startsWith(c); };
    if (begins(comment))
        return true;
    if (comment.endsWith(u')') && comment.contains(QStringLiteral(" ("))) {
        comment = comment.left(comment.lastIndexOf(QStringLiteral(" (")));
        if (begins(comment))
            return true;
    }
    if (comment.endsWith(QStringLiteral("...")))
        return begins(comment.chopped(3));
    return false;
}

TEST(TextIds, EveryNameIsATextOfTheDefaults)
{
    const String_Table defaults;
    for (const QString& header : Headers()) {
        const QList<Named_Index> names = Names_In(header);
        EXPECT_FALSE(names.isEmpty()) << header.toStdString();
        for (const Named_Index& n : names) {
            SCOPED_TRACE((header + u' ' + n.name).toStdString());
            ASSERT_GE(n.index, 0);
            ASSERT_LT(n.index, defaults.String_Count());
            // An index the defaults leave blank is named only where the header says so.
            if (!n.comment.startsWith(QStringLiteral("(blank"))) {
                EXPECT_FALSE(defaults[n.index].trimmed().isEmpty());
            }
        }
    }
}

TEST(TextIds, TheMainListGivesTheStartOfEachText)
{
    const String_Table defaults;
    const QList<Named_Index> names = Names_In(QStringLiteral("text/text_ids.h"));
    for (const Named_Index& n : names) {
        if (n.comment.isEmpty() || n.comment.startsWith(QStringLiteral("(blank")))
            continue;
        EXPECT_TRUE(Comment_Begins(n.comment, defaults[n.index]))
            << n.name.toStdString() << " = " << n.index << ": \"" << n.comment.toStdString() << "\" against \""
            << defaults[n.index].toStdString() << '"';
    }
}

TEST(TextIds, OneNamePerIndex)
{
    QHash<int, QString> seen;
    for (const QString& header : Headers()) {
        for (const Named_Index& n : Names_In(header)) {
            EXPECT_FALSE(seen.contains(n.index))
                << n.name.toStdString() << " and " << seen.value(n.index).toStdString() << " both name " << n.index;
            seen.insert(n.index, n.name);
        }
    }
}

} // namespace
} // namespace kt
