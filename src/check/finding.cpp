// SPDX-License-Identifier: MIT
#include "check/finding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <tuple>

#include "common/escaped_text.h"
#include "text/string_table.h"
#include "text/text_ids.h"
#include "topics/topic_validation.h"

namespace kt {

namespace {

// Fills %1 ... %9 in one pass, so that a value holding "%2" is never filled again.
QString Fill(const QString& text, const QStringList& args)
{
    // Without args the text comes back unchanged, percent signs included.
    if (args.isEmpty())
        return text;
    QString filled;
    filled.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only one digit is read, so "%10" fills args[0] and keeps the 0. Worked example: "%1 of
        // %2" with args {"a%2", "b"} gives "a%2 of b".
        if (c == u'%' && i + 1 < text.size() && text[i + 1] >= u'1' && text[i + 1] <= u'9') {
            const int k = text[i + 1].unicode() - u'1';
            // A placeholder with no matching argument is copied as written.
            if (k < args.size()) {
                filled += args[k];
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

} // namespace

QString Finding::Text(const String_Table& strings) const
{
    // A table index above 0 wins; otherwise the reader's own words are used.
    QString out = text > 0 ? strings[text] : raw_text;
    if (rule)
        out = Standalone_Rule_Text(out);
    QStringList all = args;
    // The caption replaces args[0] only when there is an args[0] to replace.
    if (caption > 0 && !all.isEmpty())
        all[0] = caption_panel > 0 ? strings[text::Change_Panel_Field].arg(strings[caption_panel], strings[caption])
                                   : strings[caption];
    // The detail text is filled with its own arguments. It then becomes the argument after the
    // last of args: with two args it fills %3.
    if (detail <= 0)
        return Fill(out, all) + appended;
    all.append(Fill(strings[detail], detail_args));
    return Fill(out, all) + appended;
}

QString Finding::Shown_Text(const String_Table& strings) const
{
    // The work is done on a copy, so escaping never changes the stored finding. Values are escaped
    // with their backslashes first, then the whole text once more.
    Finding shown = *this;
    for (QStringList* values : {&shown.args, &shown.detail_args}) {
        for (QString& value : *values)
            value = Escape_Control_Characters(value, Backslash::Escape);
    }
    return Escape_Control_Characters(shown.Text(strings));
}

Finding_Counts Count_Findings(const Findings& findings)
{
    Finding_Counts counts;
    for (const Finding& f : findings) {
        switch (f.severity) {
        case Finding_Severity::Error:
            ++counts.errors;
            break;
        case Finding_Severity::Warning:
            ++counts.warnings;
            break;
        case Finding_Severity::Note:
            ++counts.notes;
            break;
        }
    }
    return counts;
}

QString Severity_Keyword(Finding_Severity severity)
{
    switch (severity) {
    case Finding_Severity::Error:
        return QStringLiteral("error");
    case Finding_Severity::Warning:
        return QStringLiteral("warning");
    case Finding_Severity::Note:
        return QStringLiteral("note");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString Finding_Counts::Text(const String_Table& strings) const
{
    // All three counts always appear, zeros included, in the one fixed order.
    return QStringList{Count_Text(strings, text::Count_Error, text::Count_Errors, errors),
                       Count_Text(strings, text::Count_Warning, text::Count_Warnings, warnings),
                       Count_Text(strings, text::Count_Note, text::Count_Notes, notes)}
        .join(QStringLiteral(", "));
}

QString Finding::Location_Text(const String_Table& strings) const
{
    // Parameter findings name the parameter page whatever their section.
    if (document == Finding_Document::Par_Gen)
        return strings[text::Findings_Parameters];
    if (section.isEmpty())
        return QString();
    // Any section other than MQTT_Publish is named as the subscribe table.
    const QString& table = strings[section == u"MQTT_Publish" ? text::Publish_Table : text::Subscribe_Table];
    return row > 0 ? QStringLiteral("%1 %2").arg(table).arg(row) : table;
}

void Sort_Findings(Findings& findings)
{
    const auto section_rank = [](const QString& section) {
        // Worked example: empty section ranks 0, publish 1, anything else 2, so parameter-level
        // findings lead within a document.
        return section.isEmpty() ? 0 : section == u"MQTT_Publish" ? 1 : 2;
    };
    // The stable sort keeps insertion order among equal keys. Severity ranks by enum order: Error,
    // then Warning, then Note.
    std::stable_sort(findings.begin(), findings.end(), [&](const Finding& a, const Finding& b) {
        return std::tuple(int(a.document), section_rank(a.section), a.row, a.column, int(a.severity)) <
               std::tuple(int(b.document), section_rank(b.section), b.row, b.column, int(b.severity));
    });
}

namespace {

QString File_Name(const Finding& f, const QString& par_gen_name, const QString& topic_name)
{
    return f.document == Finding_Document::Par_Gen ? par_gen_name : topic_name;
}

} // namespace

QString Finding_Line(const Finding& f, const String_Table& strings, const QString& par_gen_name,
                     const QString& topic_name)
{
    // Row 0 leaves the row part of the line empty.
    const QString row = f.row > 0 ? QString::number(f.row) : QString();
    const QString text = f.Shown_Text(strings);
    // Shown_Text escapes control characters, so one finding never spans several lines.
    return QStringLiteral("%1:%2:%3:%4: %5: %6")
        .arg(File_Name(f, par_gen_name, topic_name), f.section, row, f.element, Severity_Keyword(f.severity), text);
}

QByteArray Findings_Json(const Findings& findings, const String_Table& strings, const QString& par_gen_name,
                         const QString& topic_name)
{
    QJsonArray list;
    for (const Finding& f : findings) {
        QJsonObject o;
        o.insert(QStringLiteral("file"), File_Name(f, par_gen_name, topic_name));
        o.insert(QStringLiteral("section"), f.section);
        o.insert(QStringLiteral("row"), f.row);
        o.insert(QStringLiteral("column"), f.column);
        o.insert(QStringLiteral("element"), f.element);
        o.insert(QStringLiteral("severity"), Severity_Keyword(f.severity));
        // Text is unescaped here, since the JSON encoder escapes control characters itself.
        o.insert(QStringLiteral("text"), f.Text(strings));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

} // namespace kt
