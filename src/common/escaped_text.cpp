// SPDX-License-Identifier: MIT
#include "common/escaped_text.h"

#include <QChar>

namespace kt {

namespace {

bool Is_Control(char32_t u)
{
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// Shows nothing by itself or changes how its neighbours are shown.
bool Is_Invisible(char32_t u)
{
    switch (QChar::category(u)) {
    case QChar::Other_Format:        // U+00AD, U+061C, U+180E, U+200B-U+200F, U+202A-U+202E,
                                     // U+2060-U+2064, U+2066-U+206F, U+FEFF, U+FFF9-U+FFFB, tags
    case QChar::Separator_Line:      // U+2028
    case QChar::Separator_Paragraph: // U+2029
    case QChar::Other_Surrogate:     // half of a pair left alone
        return true;
    default:
        break;
    }
    switch (u) {
    case 0x034F: // combining grapheme joiner
    case 0x115F: // Hangul fillers: letters that draw nothing
    case 0x1160:
    case 0x3164:
    case 0xFFA0:
        return true;
    default:
        return false;
    }
}

} // namespace

bool Is_Escaped_Character(char32_t code_point)
{
    return Is_Control(code_point) || Is_Invisible(code_point);
}

QString Escape_Control_Characters(QStringView text, Backslash backslash)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t u = c.unicode();
        qsizetype units = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(c, text[i + 1]);
            units = 2;
        }
        switch (u) {
        case U'\n':
            out += u"\\n";
            continue;
        case U'\r':
            out += u"\\r";
            continue;
        case U'\t':
            out += u"\\t";
            continue;
        case U'\\':
            out += backslash == Backslash::Escape ? QStringView(u"\\\\") : QStringView(u"\\");
            continue;
        default:
            break;
        }
        if (u <= 0xFF && Is_Escaped_Character(u))
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
        else if (Is_Escaped_Character(u))
            out += QStringLiteral("\\u{%1}").arg(unsigned(u), 0, 16);
        else
            out += text.mid(i, units);
        i += units - 1;
    }
    return out;
}

} // namespace kt
