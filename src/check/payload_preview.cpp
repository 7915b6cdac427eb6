// SPDX-License-Identifier: MIT
#include "check/payload_preview.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// The keyword a template uses for the row's value. Both the plain replacement in Preview_Payload
// and the mapping in Map_Payload search for exactly this text, and the search is case-sensitive.
const QString Value_Keyword = QStringLiteral("$VALUE$");

// Normalizes a data type for comparison: controls are trimmed and the rest is upper-cased, so the
// tests against "INT", "FLOAT", "STRING" and "BASE64" match whatever case the row stored.
QString Type_Of(const QString& data_type)
{
    return Trim_Controls(data_type).toUpper();
}

// Only the four whitespace characters JSON allows between tokens are skipped. Any other space, a
// non-breaking one for instance, in front of a value is reported as Value_Expected.
bool Json_Blank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Characters that may not directly follow a literal or a number. With this check "truex" fails as
// Value_Expected, and "12a" or "1.2.3" fail as Bad_Number, instead of the scan stopping early and
// reporting Text_After_End.
bool Word_Char(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// A scanner of one JSON text that stops at the first fault.
class Json_Scanner final {
  public:
    // The view is not owned, so the text must outlive the scanner. Find_Json_Fault meets this by
    // running the scanner at once.
    explicit Json_Scanner(QStringView text) : S(text) {}

    // A single pass: expect names the token that may come next and Open holds the containers still
    // open. Each turn skips blanks, then dispatches on expect and reports at the first character
    // that does not fit.
    std::optional<Json_Fault> Run()
    {
        using K = Json_Fault::Kind;
        Expect expect = Expect::Value;
        for (;;) {
            while (I < S.size() && Json_Blank(S[I]))
                ++I;
            // At the end of the text, an open container wins over everything else. For "{"a":1 "
            // the result is Object_Not_Closed at index 5, the '1'. An empty or all-blank text
            // gives Value_Expected at its end.
            if (I == S.size()) {
                if (!Open.empty())
                    return Json_Fault{Open.back() == u'{' ? K::Object_Not_Closed : K::Array_Not_Closed, Last_Char()};
                if (expect == Expect::Done)
                    return std::nullopt;
                return Json_Fault{K::Value_Expected, I};
            }
            const QChar c = S[I];
            switch (expect) {
            // This state is reached only right after '[', so "[]" closes at once. After a comma
            // the state is plain Value, so "[1,]" gives Value_Expected at the ']'.
            case Expect::Value_Or_Close:
                if (c == u']') {
                    Open.pop_back();
                    ++I;
                    expect = After_Value();
                    break;
                }
                [[fallthrough]];
            case Expect::Value:
                if (c == u'{' || c == u'[') {
                    Open.push_back(c.unicode());
                    ++I;
                    expect = c == u'{' ? Expect::Name_Or_Close : Expect::Value_Or_Close;
                } else if (c == u'"') {
                    if (auto fault = Text())
                        return fault;
                    expect = After_Value();
                } else if (c == u'-' || (c >= u'0' && c <= u'9')) {
                    if (auto fault = Number())
                        return fault;
                    expect = After_Value();
                } else if (Literal(u"true") || Literal(u"false") || Literal(u"null")) {
                    expect = After_Value();
                } else {
                    return Json_Fault{K::Value_Expected, I};
                }
                break;
            // This state is reached only right after '{', so "{}" is valid. After a comma the
            // state is Name, so {"a":1,} gives Name_Expected at the '}'.
            case Expect::Name_Or_Close:
                if (c == u'}') {
                    Open.pop_back();
                    ++I;
                    expect = After_Value();
                    break;
                }
                [[fallthrough]];
            case Expect::Name:
                if (c != u'"')
                    return Json_Fault{K::Name_Expected, I};
                if (auto fault = Text())
                    return fault;
                expect = Expect::Colon;
                break;
            case Expect::Colon:
                if (c != u':')
                    return Json_Fault{K::Colon_Expected, I};
                ++I;
                expect = Expect::Value;
                break;
            case Expect::Comma_Or_Close: {
                // Comma_Or_Close is set only by After_Value while Open is non-empty, so back()
                // always has an element here.
                const bool object = Open.back() == u'{';
                if (c == u',') {
                    ++I;
                    expect = object ? Expect::Name : Expect::Value;
                } else if (c == (object ? u'}' : u']')) {
                    Open.pop_back();
                    ++I;
                    expect = After_Value();
                } else {
                    return Json_Fault{object ? K::Comma_Or_Brace : K::Comma_Or_Bracket, I};
                }
                break;
            }
            // Any non-blank character after a complete top-level value is a fault. For example, "1
            // 2" gives Text_After_End at index 2.
            case Expect::Done:
                return Json_Fault{K::Text_After_End, I};
            }
        }
    }

  private:
    enum class Expect { Value, Value_Or_Close, Name_Or_Close, Name, Colon, Comma_Or_Close, Done };

    // Once a value is complete, the top level is finished; inside a container a separator or a
    // close must follow.
    Expect After_Value() const { return Open.empty() ? Expect::Done : Expect::Comma_Or_Close; }

    // Returns the index of the last non-blank character, or 0 when there is none. For "[1, " it
    // returns 2, the ','. Fault_Column then reads this place as "after".
    qsizetype Last_Char() const
    {
        qsizetype j = S.size();
        while (j > 0 && Json_Blank(S[j - 1]))
            --j;
        return j > 0 ? j - 1 : 0;
    }

    bool Literal(QStringView word)
    {
        if (!S.sliced(I).startsWith(word))
            return false;
        const qsizetype end = I + word.size();
        if (end < S.size() && Word_Char(S[end]))
            return false;
        I = end;
        return true;
    }

    // A text in double quotes, from its opening quote.
    std::optional<Json_Fault> Text()
    {
        using K = Json_Fault::Kind;
        const qsizetype start = I++;
        while (I < S.size()) {
            const QChar c = S[I];
            if (c == u'"') {
                ++I;
                return std::nullopt;
            }
            // Raw characters below U+0020, tab and line breaks among them, are refused at their
            // own index, as JSON requires them escaped.
            if (c.unicode() < 0x20)
                return Json_Fault{K::Control_In_Text, I};
            if (c != u'\\') {
                ++I;
                continue;
            }
            // A backslash as the last character cannot escape anything. The loop is left, and the
            // result is Text_Not_Closed at the opening quote.
            if (I + 1 == S.size())
                break;
            const QChar e = S[I + 1];
            if (e == u'u') {
                for (int k = 2; k < 6; ++k) {
                    if (I + k >= S.size() || !std::isxdigit(static_cast<unsigned char>(S[I + k].toLatin1())) ||
                        S[I + k].unicode() > 0x7F)
                        return Json_Fault{K::Bad_Escape, I};
                }
                I += 6;
            } else if (QStringView(u"\"\\/bfnrt").contains(e)) {
                I += 2;
            } else {
                return Json_Fault{K::Bad_Escape, I};
            }
        }
        return Json_Fault{K::Text_Not_Closed, start};
    }

    // A number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, not run on into letters or digits.
    std::optional<Json_Fault> Number()
    {
        // start is kept so that every number fault points at the number's first character.
        // digits() reports whether it consumed at least one digit.
        const qsizetype start = I;
        const auto digit = [this] { return I < S.size() && S[I] >= u'0' && S[I] <= u'9'; };
        const auto digits = [&] {
            const qsizetype from = I;
            while (digit())
                ++I;
            return I > from;
        };
        const Json_Fault bad{Json_Fault::Kind::Bad_Number, start};
        // Run calls this only when S[I] is '-' or a digit, so this first read needs no bounds
        // check.
        if (S[I] == u'-')
            ++I;
        // A leading 0 is taken alone. In "01" the following '1' then fails the word-character
        // test. A lone "-" finds no digit and is bad.
        if (I < S.size() && S[I] == u'0')
            ++I;
        else if (!digits())
            return bad;
        if (I < S.size() && S[I] == u'.') {
            ++I;
            if (!digits())
                return bad;
        }
        if (I < S.size() && (S[I] == u'e' || S[I] == u'E')) {
            ++I;
            if (I < S.size() && (S[I] == u'+' || S[I] == u'-'))
                ++I;
            if (!digits())
                return bad;
        }
        if (I < S.size() && Word_Char(S[I]))
            return bad;
        return std::nullopt;
    }

    QStringView S;
    // The scan position. It only moves forward, and every fault index is taken from it.
    qsizetype I = 0;
    std::vector<char16_t> Open; // the objects and arrays not yet closed, innermost last
};

// The payload of a template and, per character, the character of the template it comes from:
// itself, or for the characters of an example value the first and the last character of the
// $VALUE$ it stands for.
struct Mapped_Payload final {
    // text, first and last stay the same length, one entry per character of text.
    QString text;
    std::vector<qsizetype> first;
    std::vector<qsizetype> last;
    bool value_outside_quotes = false; // some $VALUE$ lies outside a text in double quotes
};

// sent: the template as it travels, with the index of each of its characters in the template.
// A $VALUE$ outside double quotes becomes outside_value when that is given, the example otherwise.
Mapped_Payload Map_Payload(QStringView sent, const std::vector<qsizetype>& origin, const QString& example,
                           const QString* outside_value)
{
    Mapped_Payload out;
    out.text.reserve(sent.size() + 16);
    out.first.reserve(static_cast<std::size_t>(sent.size()) + 16);
    out.last.reserve(static_cast<std::size_t>(sent.size()) + 16);
    // Toggled only by quotes of the template. Inserted values are appended without being scanned,
    // so quotes inside an example cannot flip it.
    bool in_string = false;
    for (qsizetype i = 0; i < sent.size();) {
        const QChar c = sent[i];
        // A $VALUE$ is replaced inside or outside quotes. Only outside quotes, and only with
        // outside_value given, does the substitute differ from the example.
        if (c == u'$' && sent.sliced(i).startsWith(Value_Keyword)) {
            if (!in_string)
                out.value_outside_quotes = true;
            const QString& value = !in_string && outside_value ? *outside_value : example;
            // Every character of the value maps back to the keyword's first and last '$'. For
            // {"v":$VALUE$} with example -2147483648, all 11 characters get first 5 and last 11.
            const qsizetype from = origin[static_cast<std::size_t>(i)];
            const qsizetype to = origin[static_cast<std::size_t>(i + Value_Keyword.size() - 1)];
            out.text += value;
            out.first.insert(out.first.end(), static_cast<std::size_t>(value.size()), from);
            out.last.insert(out.last.end(), static_cast<std::size_t>(value.size()), to);
            i += Value_Keyword.size();
            continue;
        }
        // Inside a text, a backslash and the character after it are copied as a pair, so an
        // escaped quote cannot end in_string.
        if (in_string && c == u'\\' && i + 1 < sent.size()) {
            for (int k = 0; k < 2; ++k) {
                out.text += sent[i + k];
                out.first.push_back(origin[static_cast<std::size_t>(i + k)]);
                out.last.push_back(origin[static_cast<std::size_t>(i + k)]);
            }
            i += 2;
            continue;
        }
        if (c == u'"')
            in_string = !in_string;
        out.text += c;
        out.first.push_back(origin[static_cast<std::size_t>(i)]);
        out.last.push_back(origin[static_cast<std::size_t>(i)]);
        ++i;
    }
    return out;
}

// The column in the template (from 1) of a fault found in a mapped payload.
int Fault_Column(const Mapped_Payload& mapped, const Json_Fault& fault)
{
    if (mapped.text.isEmpty())
        return 1;
    // A fault index equal to the text's size, such as Value_Expected at the end, is clamped onto
    // the last character.
    const auto at = static_cast<std::size_t>(std::min(fault.at, mapped.text.size() - 1));
    // A not-closed fault is reported after its character. Mapping it through last makes
    // {"v":$VALUE$} point at column 12, the keyword's closing '$', rather than its opening one.
    const bool after =
        fault.kind == Json_Fault::Kind::Object_Not_Closed || fault.kind == Json_Fault::Kind::Array_Not_Closed;
    return static_cast<int>((after ? mapped.last[at] : mapped.first[at]) + 1);
}

} // namespace

// An empty or non-numeric dimension parses as -1 and takes the defaults: INT gives the 32-bit
// minimum, -2147483648, and INT with size 1 gives -128.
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
        // At least one byte, even for size 0. Letters cycle A to Z: size 28 gives "ABC…ZAB", and
        // BASE64 of size 3 encodes "ABC" as "QUJD".
        const int n = std::max(size, 1);
        QByteArray bytes(n, '\0');
        for (int i = 0; i < n; ++i)
            bytes[i] = static_cast<char>('A' + i % 26);
        return type == u"STRING" ? QString::fromLatin1(bytes) : QString::fromLatin1(bytes.toBase64());
    }
    return QStringLiteral("0");
}

// Every character up to U+0020 is skipped, a wider set than Json_Blank, and the first other
// character decides. An empty or blank text is not JSON.
bool Meant_As_Json(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() <= 0x20)
            continue;
        return c == u'{' || c == u'[';
    }
    return false;
}

std::optional<Json_Fault> Find_Json_Fault(QStringView text)
{
    return Json_Scanner(text).Run();
}

// Relies on the fault texts being consecutive ids in the order of Json_Fault::Kind. A new kind
// needs its text at the matching place.
int Json_Fault_Text(Json_Fault::Kind kind)
{
    return text::Preview_First_Json_Fault + static_cast<int>(kind);
}

Payload_Preview Preview_Payload(const QString& template_text, const QString& data_type, const QString& dimension,
                                bool publish)
{
    Payload_Preview preview;
    // The template as it travels (a publish template loses its line breaks), with the index in the
    // template of each character.
    QString sent;
    std::vector<qsizetype> origin;
    sent.reserve(template_text.size());
    origin.reserve(static_cast<std::size_t>(template_text.size()) + 1);
    // Publish drops CR and LF, but origin keeps each kept character's template index. For
    // "{\n"a":x}", the x at sent index 5 maps to template index 6, column 7.
    for (qsizetype i = 0; i < template_text.size(); ++i) {
        const QChar c = template_text[i];
        if (publish && (c == u'\r' || c == u'\n'))
            continue;
        sent += c;
        origin.push_back(i);
    }
    const QString example = Example_Value(data_type, dimension);
    preview.payload = sent;
    preview.payload.replace(Value_Keyword, example);
    preview.json = Meant_As_Json(sent);
    // A template not meant as JSON returns with valid left at its default, true.
    if (!preview.json)
        return preview;
    const QString type = Type_Of(data_type);
    // nullptr: every $VALUE$ becomes the example, so the check judges the payload as it would be
    // sent.
    const Mapped_Payload mapped = Map_Payload(sent, origin, example, nullptr);
    const std::optional<Json_Fault> fault = Find_Json_Fault(mapped.text);
    preview.valid = !fault;
    // Only String and Base64 are flagged, since the examples of the other types are bare numbers
    // and valid JSON tokens.
    preview.value_outside_quotes = (type == u"STRING" || type == u"BASE64") && mapped.value_outside_quotes;
    // For {"v":$VALUE$} with STRING size 3, {"v":ABC} fails with Value_Expected at column 6.
    // {"v":0} passes, so the first fault stays and broken_besides_value stays false.
    if (preview.value_outside_quotes) {
        // Judged again with a number where the value stands bare: what else is broken.
        const QString number = QStringLiteral("0");
        const Mapped_Payload other = Map_Payload(sent, origin, example, &number);
        if (const std::optional<Json_Fault> besides = Find_Json_Fault(other.text)) {
            preview.broken_besides_value = true;
            preview.fault = besides->kind;
            preview.fault_column = Fault_Column(other, *besides);
        } else if (fault) {
            preview.fault = fault->kind;
            preview.fault_column = Fault_Column(mapped, *fault);
        }
    } else if (fault) {
        preview.fault = fault->kind;
        preview.fault_column = Fault_Column(mapped, *fault);
    }
    return preview;
}

} // namespace kt

namespace kt {

QString Json_Fault_Words(const Payload_Preview& preview, const String_Table& strings)
{
    // The fault's text from the string table, with its %1 filled by the column.
    return strings[Json_Fault_Text(preview.fault)].arg(preview.fault_column);
}

QString Payload_Verdict_Text(const Payload_Preview& preview, const String_Table& strings)
{
    // Three outcomes are checked in order: not meant as JSON, valid, or invalid with the fault's
    // words.
    if (!preview.json)
        return strings[text::Preview_Not_Json];
    if (preview.valid)
        return strings[text::Preview_Valid_Json];
    return strings[text::Preview_Invalid_Json].arg(Json_Fault_Words(preview, strings));
}

QString Payload_Preview_Text(const Payload_Preview& preview, const String_Table& strings)
{
    return strings[text::Preview_Payload] + u' ' + preview.payload + u'\n' + Payload_Verdict_Text(preview, strings);
}

} // namespace kt
