// SPDX-License-Identifier: MIT
#include "check/payload_preview.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "text/string_table.h"

namespace kt {

namespace {

const QString Value_Keyword = QStringLiteral("$VALUE$");

QString Type_Of(const QString& data_type)
{
    return Trim_Controls(data_type).toUpper();
}

// True when some $VALUE$ of a JSON template lies outside a string literal.
bool Keyword_Outside_Quotes(QStringView text)
{
    bool in_string = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (in_string) {
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                in_string = false;
        } else if (c == u'"') {
            in_string = true;
        } else if (c == u'$' && text.mid(i).startsWith(Value_Keyword)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString Example_Value(const QString& data_type, const QString& dimension)
{
    const QString type = Type_Of(data_type);
    const int size = Str_To_Int_Def(dimension, -1);
    if (type == u"INT") {
        switch (size) {
        case 1:
            return QString::number(std::numeric_limits<qint8>::min());
        case 2:
            return QString::number(std::numeric_limits<qint16>::min());
        case 8:
            return QString::number(std::numeric_limits<qint64>::min());
        default:
            return QString::number(std::numeric_limits<qint32>::min());
        }
    }
    if (type == u"FLOAT")
        return size == 8 ? QStringLiteral("-12345.678901") : QStringLiteral("-123.456");
    if (type == u"STRING" || type == u"BASE64") {
        const int n = std::max(size, 1);
        QByteArray bytes(n, '\0');
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<char>('A' + i % 26);
        return type == u"STRING" ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.toBase64());
    }
    return QStringLiteral("0");
}

bool Meant_As_Json(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() <= 0x20)
            continue;
        return c == u'{' || c == u'[';
    }
    return false;
}

Payload_Preview Preview_Payload(const QString& template_text, const QString& data_type, const QString& dimension,
                                bool publish)
{
    Payload_Preview preview;
    QString text = template_text;
    if (publish)
        text.remove(u'\r').remove(u'\n');
    const QString type = Type_Of(data_type);
    preview.payload = text;
    preview.payload.replace(Value_Keyword, Example_Value(data_type, dimension));
    preview.json = Meant_As_Json(text);
    if (!preview.json)
        return preview;
    preview.value_outside_quotes = (type == u"STRING" || type == u"BASE64") && Keyword_Outside_Quotes(text);
    QJsonParseError error;
    QJsonDocument::fromJson(preview.payload.toUtf8(), &error);
    preview.valid = error.error == QJsonParseError::NoError;
    if (!preview.valid)
        preview.json_error = QStringLiteral("%1 (%2)").arg(error.errorString()).arg(error.offset);
    return preview;
}

} // namespace kt

namespace kt {

QString Payload_Verdict_Text(const Payload_Preview& preview, const String_Table& strings)
{
    if (!preview.json)
        return strings[841];
    if (preview.valid)
        return strings[831];
    return strings[832].arg(preview.json_error);
}

QString Payload_Preview_Text(const Payload_Preview& preview, const String_Table& strings)
{
    return strings[830] + u' ' + preview.payload + u'\n' + Payload_Verdict_Text(preview, strings);
}

} // namespace kt
