// SPDX-License-Identifier: MIT
#include "common/xml_well_formed.h"

#include <QStringDecoder>

#include <cstring>
#include <string_view>

namespace kt {

namespace {

bool Is_Xml_Char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A reference after "&": a predefined entity or a character reference naming an XML character.
bool Valid_Reference(std::string_view name)
{
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
        return true;
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return false;
    char32_t value = 0;
    for (const char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9')
            v = d - '0';
        else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
        if (v < 0)
            return false;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(v);
        if (value > 0x10FFFF)
            return false;
    }
    return Is_Xml_Char(value);
}

// Scans the text of a UTF-8 document: characters, references, comments, the declaration's place.
QString Scan_Text(std::string_view text)
{
    std::size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    const std::size_t start = i;
    bool internal_subset = false; // entities may be declared there: references are not judged
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            return QStringLiteral("a control character that XML does not allow at offset %1").arg(i);
        if (text.compare(i, 4, "<!--") == 0) {
            const std::size_t end = text.find("--", i + 4);
            if (end == std::string_view::npos)
                return QStringLiteral("an unterminated comment");
            if (end + 2 >= text.size() || text[end + 2] != '>')
                return QStringLiteral("\"--\" inside a comment at offset %1").arg(end);
            for (std::size_t k = i + 4; k < end; ++k) {
                const auto b = static_cast<unsigned char>(text[k]);
                if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)
                    return QStringLiteral("a control character that XML does not allow at offset %1").arg(k);
            }
            i = end + 3;
            continue;
        }
        if (text.compare(i, 9, "<![CDATA[") == 0) {
            const std::size_t end = text.find("]]>", i + 9);
            if (end == std::string_view::npos)
                return QStringLiteral("an unterminated CDATA section");
            for (std::size_t k = i + 9; k < end; ++k) {
                const auto b = static_cast<unsigned char>(text[k]);
                if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD)
                    return QStringLiteral("a control character that XML does not allow at offset %1").arg(k);
            }
            i = end + 3;
            continue;
        }
        if (text.compare(i, 2, "<?") == 0) {
            const std::size_t end = text.find("?>", i + 2);
            if (end == std::string_view::npos)
                return QStringLiteral("an unterminated processing instruction");
            const std::string_view target = text.substr(i + 2, 4);
            const bool declaration =
                target.size() == 4 && target.substr(0, 3) == "xml" &&
                (target[3] == ' ' || target[3] == '\t' || target[3] == '\r' || target[3] == '\n' || target[3] == '?');
            if (declaration && i != start)
                return QStringLiteral("an XML declaration that is not at the start of the document");
            i = end + 2;
            continue;
        }
        if (text.compare(i, 9, "<!DOCTYPE") == 0) {
            const std::size_t bracket = text.find('[', i);
            const std::size_t close = text.find('>', i);
            internal_subset = internal_subset || (bracket != std::string_view::npos && bracket < close);
            ++i;
            continue;
        }
        if (c == '&' && !internal_subset) {
            const std::size_t semicolon = text.find(';', i + 1);
            if (semicolon == std::string_view::npos || semicolon - i > 12 ||
                !Valid_Reference(text.substr(i + 1, semicolon - i - 1)))
                return QStringLiteral("an unknown entity or character reference at offset %1").arg(i);
            i = semicolon + 1;
            continue;
        }
        ++i;
    }
    return {};
}

bool Is_Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// After the root element only blanks, comments and processing instructions may follow.
bool Only_Misc_After_Root(std::string_view text)
{
    std::size_t end = text.size();
    for (;;) {
        while (end > 0 && Is_Blank(text[end - 1]))
            --end;
        const std::string_view head = text.substr(0, end);
        if (head.size() >= 3 && head.substr(head.size() - 3) == "-->") {
            const std::size_t open = head.rfind("<!--");
            if (open == std::string_view::npos)
                return false;
            end = open;
        } else if (head.size() >= 2 && head.substr(head.size() - 2) == "?>") {
            const std::size_t open = head.rfind("<?");
            if (open == std::string_view::npos)
                return false;
            end = open;
        } else {
            return !head.empty() && head.back() == '>';
        }
    }
}

// Before the root element only blanks, the declaration, comments, processing instructions and
// the document type may stand.
bool Only_Misc_Before_Root(std::string_view text)
{
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (;;) {
        while (i < text.size() && Is_Blank(text[i]))
            ++i;
        std::size_t end = std::string_view::npos;
        if (text.compare(i, 4, "<!--") == 0) {
            end = text.find("-->", i + 4);
            end = end == std::string_view::npos ? end : end + 3;
        } else if (text.compare(i, 2, "<?") == 0) {
            end = text.find("?>", i + 2);
            end = end == std::string_view::npos ? end : end + 2;
        } else if (text.compare(i, 9, "<!DOCTYPE") == 0) {
            const std::size_t close = text.find('>', i);
            const std::size_t bracket = text.find('[', i);
            if (bracket != std::string_view::npos && bracket < close) {
                const std::size_t subset_end = text.find("]", bracket);
                end = subset_end == std::string_view::npos ? subset_end : text.find('>', subset_end);
            } else {
                end = close;
            }
            end = end == std::string_view::npos ? end : end + 1;
        } else {
            return i < text.size() && text[i] == '<';
        }
        if (end == std::string_view::npos)
            return false;
        i = end;
    }
}

QString Check_Tree(const pugi::xml_document& doc)
{
    int roots = 0;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            ++roots;
        else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            return QStringLiteral("text outside the root element");
        else if (node.type() == pugi::node_declaration && node != doc.first_child())
            return QStringLiteral("an XML declaration that is not at the start of the document");
    }
    if (roots != 1)
        return QStringLiteral("%1 root elements").arg(roots);

    // Every element names each attribute once.
    struct Walker final : pugi::xml_tree_walker {
        QString error;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() != pugi::node_element)
                return true;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute()) {
                    if (std::strcmp(a.name(), b.name()) == 0) {
                        error = QStringLiteral("the attribute %1 appears twice in element %2")
                                    .arg(QString::fromUtf8(a.name()), QString::fromUtf8(node.name()));
                        return false;
                    }
                }
            }
            return true;
        }
    } walker;
    const_cast<pugi::xml_document&>(doc).traverse(walker);
    return walker.error;
}

} // namespace

QString Check_Well_Formed(const QByteArray& bytes, const pugi::xml_document& doc)
{
    QByteArray utf8;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder(QByteArrayView(bytes).sliced(2));
        if (decoder.hasError())
            return QStringLiteral("text that is not valid UTF-16");
        utf8 = text.toUtf8();
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        (void)QString(decoder(bytes));
        if (decoder.hasError())
            return QStringLiteral("text that is not valid UTF-8");
        utf8 = bytes;
    }
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (QString error = Scan_Text(text); !error.isEmpty())
        return error;
    if (!Only_Misc_Before_Root(text))
        return QStringLiteral("text before the root element");
    if (!Only_Misc_After_Root(text))
        return QStringLiteral("text after the root element");
    return Check_Tree(doc);
}

} // namespace kt
