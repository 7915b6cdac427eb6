// SPDX-License-Identifier: MIT
// The well-formedness check behind every document the program reads. The verdicts of the first
// table are those of XML itself; libexpat, an independent parser, is asked the same question.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <expat.h>

#include "common/xml_document.h"
#include "common/xml_well_formed.h"

namespace kt {
namespace {

bool Expat_Accepts(const QByteArray& bytes)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool ok = XML_Parse(parser, bytes.constData(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

QByteArray Utf16(const char16_t* text, bool little)
{
    QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const char16_t* c = text; *c; ++c) {
        const char hi = static_cast<char>(*c >> 8);
        const char lo = static_cast<char>(*c & 0xFF);
        bytes.append(little ? lo : hi);
        bytes.append(little ? hi : lo);
    }
    return bytes;
}

struct Verdict_Case {
    QByteArray xml;
    bool ok;
};

void Expect_Verdicts(const std::vector<Verdict_Case>& cases, bool ask_expat)
{
    for (const Verdict_Case& c : cases) {
        pugi::xml_document doc;
        // Well-formedness alone: what may stand before the root is another rule of the loader.
        const Xml_Load_Result r = Load_Xml_Bytes(c.xml, doc, Xml_Prolog::Any);
        EXPECT_EQ(r.ok, c.ok) << c.xml.toStdString() << " -> " << r.error.toStdString();
        EXPECT_EQ(r.error.isEmpty(), c.ok) << c.xml.toStdString();
        EXPECT_EQ(static_cast<bool>(doc.first_child()), c.ok) << c.xml.toStdString();
        if (ask_expat) {
            EXPECT_EQ(Expat_Accepts(c.xml), c.ok) << "libexpat on " << c.xml.toStdString();
        }
    }
}

TEST(XmlWellFormed, VerdictsAgreeWithXml)
{
    Expect_Verdicts(
        {
            // What a hostile test found let through: a raw "<" in an attribute value, also when it
            // spells "<!DOCTYPE[", which switched the reference check off for the rest.
            {"<a x=\"1<2\"/>", false},
            {"<r><row Topic=\"a<!DOCTYPE[x\"/><row Topic=\"b&#8;c\"/></r>", false},
            {"<r><row Topic=\"a&lt;!DOCTYPE[x\"/><row Topic=\"b&#8;c\"/></r>", false},
            {"<r><!-- <!DOCTYPE[ --><row Topic=\"b&#8;c\"/></r>", false},
            {"<r x=\"&lt;!DOCTYPE[\">&#9;&#x10FFFF;&#00065;</r>", true},
            // The declaration: first, with its version, then the encoding of the bytes.
            {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false},
            {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"maybe\"?><a/>", false},
            {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>", false},
            {"<?xml?><a/>", false},
            {"<?xml  version = '1.0' ?><a/>", true},
            {"<?XML version=\"1.0\"?><a/>", false},
            {"<?pi?><?xml version=\"1.0\"?><a/>", false},
            {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", false},
            // Processing instructions, comments, CDATA.
            {"<a><?Xml x?></a>", false},
            {"<a><?xml-stylesheet x?></a>", true},
            {"<? pi?><a/>", false},
            {"<?pi x ?><!----><!-- - --><a><!----><![CDATA[]]></a>", true},
            {"<a><![cdata[x]]></a>", false},
            // The document type: once, before the root.
            {"<!DOCTYPE a><!DOCTYPE a><a/>", false},
            {"<a/><!DOCTYPE a>", false},
            // "]]>" ends CDATA only.
            {"<a>]]></a>", false},
            {"<a>]]]></a>", false},
            {"<a x=\"]]>\">] ]></a>", true},
            // Characters and references.
            {"<a>&#x110000;</a>", false},
            {"<a>&#xFFFE;</a>", false},
            {"<a>\xEF\xBF\xBE</a>", false},
            {"<a>\xED\xA0\x80</a>", false},
            {"<a>\xF4\x90\x80\x80</a>", false},
            {"<a>\x7F\xC2\x80\xEF\xBF\xBD\xEF\xBB\xBF</a>", true},
            {"<a>&amp</a>", false},
            {"<a>& amp;</a>", false},
            {"<a>&#x;</a>", false},
            {"<a>&#X41;</a>", false},
            {"<a>&#x41</a>", false},
            {"<a>&#xaB;&#xAb;&#0;</a>", false},
            {"<a>&#xaB;&#xAb;</a>", true},
            {"<a>&#4294967361;</a>", false}, // 2^32 + 65: no wrap to "A"
            {QByteArray("<a/>\0", 5), false},
            {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", false},
            // Tags and names.
            {"<a></a >", true},
            {"<a></ a>", false},
            {"< a/>", false},
            {"<a/ >", false},
            {"<a><b x='1'y='2'/></a>", false},
            {"<a:b:c xmlns:a=\"1\" b:=\"1\" x = \"\t\n\r\"/>", true},
            {"<a 1=\"x\"/>", false},
            {"<a -b=\"x\"/>", false},
            {"<a><b></a></b>", false},
            {"<a>", false},
            // Nothing but blanks, comments and processing instructions beside the root.
            {"&amp;<a/>", false},
            {"<a/>&amp;", false},
            {"<a/><![CDATA[x]]>", false},
            {"  <a/>\r\n<!-- x -->  ", true},
        },
        true);
}

TEST(XmlWellFormed, Utf16NeedsItsByteOrderMarkAndWholeCharacters)
{
    Expect_Verdicts(
        {
            {Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a x=\"\u00E9\">\U0001F600</a>", true), true},
            {Utf16(u"<a>\U0001F600</a>", false), true},
            {Utf16(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", true), false},
            {Utf16(u"<a>\xFFFE</a>", true), false},
            {Utf16(u"<a/>", true) + "x", false}, // an odd final byte
        },
        true);
    // A surrogate without its partner is refused, not dropped (libexpat lets a high surrogate
    // followed by any unit through, so it is not asked).
    Expect_Verdicts(
        {
            {Utf16(u"<a>\xD83D x</a>", true), false},
            {Utf16(u"<a>\xDE00</a>", false), false},
            {Utf16(u"<a x=\"\xD83D\"/>", true), false},
        },
        false);
}

TEST(XmlWellFormed, FaultsAreNamedByLineAndColumn)
{
    struct Case {
        QByteArray xml;
        int line;
        int column;
        const char* reason;
    };
    const Case cases[] = {
        {"<r>\n  <a x=\"1<2\"/>\n</r>", 2, 10, "\"<\" inside an attribute value"},
        {"<r>\n\xC3\xA9\xC3\xA9&bad;</r>", 2, 3, "not declared (bad)"},
        {"<r>\r\n\r\n<b></r>", 3, 4, "does not match"},
        {"<r>\r<b x='1' x='2'/></r>", 2, 10, "appears twice in one element (x)"},
        {"\xEF\xBB\xBF<r>\x01</r>", 1, 4, "control character"},
        {"<r/>\n<r/>", 2, 1, "second root element"},
        {"<r>\n", 2, 1, "without its end tag (r)"},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r/>", 1, 1, "(UTF-16)"},
        {Utf16(u"<a>\n<b>\xD800</b></a>", true), 2, 4, "not valid UTF-16"},
    };
    for (const Case& c : cases) {
        const Xml_Fault fault = Check_Well_Formed(c.xml);
        EXPECT_EQ(fault.line, c.line) << c.xml.toStdString();
        EXPECT_EQ(fault.column, c.column) << c.xml.toStdString();
        EXPECT_TRUE(fault.reason.contains(QString::fromUtf8(c.reason))) << fault.reason.toStdString();

        pugi::xml_document doc;
        const Xml_Load_Result loaded = Load_Xml_Bytes(c.xml, doc);
        EXPECT_EQ(loaded.error, QStringLiteral("line %1, column %2: %3").arg(c.line).arg(c.column).arg(fault.reason));
        EXPECT_EQ(loaded.line, c.line);
        EXPECT_EQ(loaded.column, c.column);
    }
}

// A document in a single-byte encoding is told that only UTF-8 and UTF-16 are read, whether its
// declaration names the encoding (the message then also covers the declaration before the root)
// or its bytes are simply not UTF-8.
TEST(XmlWellFormed, OtherEncodingsAreToldWhatIsRead)
{
    const QString declared = QStringLiteral("declares the encoding %1: only UTF-8 and UTF-16 documents are read "
                                            "(save it as UTF-8, without the XML declaration)");
    const QString undeclared = QStringLiteral("text that is not valid UTF-8: only UTF-8 and UTF-16 documents are read "
                                              "(save a document in ISO-8859-1 or windows-1252 as UTF-8)");
    struct Case {
        QByteArray xml;
        QString reason;
        int line;
        int column;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>caf\xE9</r>", declared.arg(u"ISO-8859-1"), 2, 7},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>cafe</r>", declared.arg(u"ISO-8859-1"), 1, 1},
        {"<?xml version='1.0' encoding='iso-8859-1'?><r>caf\xC3\xA9</r>", declared.arg(u"iso-8859-1"), 1, 50},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>x</r>", declared.arg(u"windows-1252"), 1, 1},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><r>\x80</r>", declared.arg(u"windows-1252"), 1, 1},
        {"<r>\nna\xEFve</r>", undeclared, 2, 3},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>\xE9</r>", undeclared, 1, 42},
        {"\xEF\xBB\xBF<r a=\"\xFC\"/>", undeclared, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        pugi::xml_document doc;
        const Xml_Load_Result loaded = Load_Xml_Bytes(c.xml, doc);
        EXPECT_FALSE(loaded.ok);
        EXPECT_EQ(loaded.fault, Xml_Load_Fault::Foreign_Encoding);
        EXPECT_TRUE(loaded.error.endsWith(c.reason)) << loaded.error.toStdString();
        EXPECT_EQ(loaded.line, c.line);
        EXPECT_EQ(loaded.column, c.column);
    }
    // A declaration that names the bytes' own encoding keeps the plain answer for its place.
    pugi::xml_document doc;
    const Xml_Load_Result plain = Load_Xml_Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", doc);
    EXPECT_EQ(plain.fault, Xml_Load_Fault::Before_Root);
    EXPECT_EQ(plain.before_root, Xml_Node_Before_Root::Declaration);
}

// Floods that took seconds or minutes when every attribute was compared with every other and every
// "<!DOCTYPE" searched to the end: each is now one pass (the benchmark measures them).
TEST(XmlWellFormed, FloodsAreJudgedInOnePass)
{
    QByteArray attributes = "<r";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    pugi::xml_document doc;
    EXPECT_TRUE(Load_Xml_Bytes(attributes + "/>", doc).ok);
    const Xml_Fault twice = Check_Well_Formed(attributes + " a99999=\"2\"/>");
    EXPECT_TRUE(twice.reason.contains(QStringLiteral("appears twice in one element (a99999)")))
        << twice.reason.toStdString();
    EXPECT_EQ(twice.column, attributes.size() + 2);

    QByteArray escaped = "<r>";
    QByteArray raw = "<r>";
    for (int i = 0; i < 200000; ++i) {
        escaped += "<x a=\"&lt;!DOCTYPE[\"/>";
        raw += "<x a=\"<!DOCTYPE[\"/>";
    }
    EXPECT_TRUE(Load_Xml_Bytes(escaped + "<x a=\"&#8;\"/></r>", doc).ok == false);
    EXPECT_TRUE(Load_Xml_Bytes(escaped + "</r>", doc).ok);
    const Xml_Fault at_first = Check_Well_Formed(raw + "</r>");
    EXPECT_EQ(at_first.column, 10);
}

// Names outside ASCII follow the current XML name ranges. libexpat keeps an older table, which takes
// a few Latin-1 letters (ª, µ, º) as name characters and refuses some of the newer ones, so it is
// not asked.
TEST(XmlWellFormed, NamesOutsideAsciiFollowTheCurrentRanges)
{
    Expect_Verdicts(
        {
            {"<a \xC2\xB5=\"1\"/>", false},
            {"<\xC2\xAA/>", false},
            {"<\xC2\xB7/>", false},
            {"<a\xC2\xB7"
             "b \xC3\xA9=\"1\"/>",
             true},
            {Utf16(u"<r \u00B5=\"\u00E9\"/>", true), false},
            {Utf16(u"<\u0D3E\u2070\u218F\u2C00/>", true), true},
        },
        false);
}

// Entities declared in the document's own internal subset may be referenced; nothing else changes
// (libexpat is not asked: the program keeps such references as text).
TEST(XmlWellFormed, InternalSubsetDeclaresEntities)
{
    Expect_Verdicts(
        {
            {"<!DOCTYPE r [<!ENTITY e \"x\"> <!-- ] --> <?p ]?>]><r a=\"&e;\">&e;</r>", true},
            {"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&f;</r>", false},
            {"<!DOCTYPE r [<!ENTITY e \"x\">]><r>&#8;</r>", false},
            {"<!DOCTYPE r [<!ENTITY e \"x\">><r/>", false},
        },
        false);
}

} // namespace
} // namespace kt
