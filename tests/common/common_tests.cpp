// SPDX-License-Identifier: MIT
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "storage/atomic_save.h"
#include "common/escaped_text.h"
#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/xml_document.h"
#include "temp_folder.h"

namespace kt {
namespace {

// Each text goes through Str_To_Int_Def with the default d. Decimal, a sign, leading spaces and
// the hex prefixes $, x, X and 0x are read, within the 32-bit int range. For example, "$1F" is
// 1*16+15 = 31. "-0x80000000" reaches the lowest int, but the unsigned "$80000000" is past the
// highest and falls back to d.
TEST(IntConversion, TableOfCases)
{
    struct Case {
        const char16_t* text;
        int expected;
    };
    // No successful case in the table expects -77, so a text that falls back can never look like
    // one that parsed.
    const int d = -77;
    const Case cases[] = {
        {u"0", 0},
        {u"123", 123},
        {u"  42", 42},
        {u"+5", 5},
        {u"-5", -5},
        {u"$1F", 31},
        {u"x1f", 31},
        {u"X10", 16},
        {u"0x10", 16},
        {u"0X7FFFFFFF", 2147483647},
        {u"-$10", -16},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483647 - 1},
        {u"-0x80000000", -2147483647 - 1},
        {u"007", 7},
        // failures give the default
        {u"", d},
        {u"   ", d},
        {u"12 ", d},
        {u"1 2", d},
        {u"12a", d},
        {u"$", d},
        {u"0x", d},
        {u"-", d},
        {u"+-1", d},
        {u"2147483648", d},
        {u"-2147483649", d},
        {u"$80000000", d},
        {u"$FFFFFFFF", d},
        {u"99999999999999999999", d},
        {u"1.5", d},
        {u"\t1", d},
        {u"１", d}, // a full-width digit is not a digit here
        {u"0x-1", d},
    };
    // Every case is checked through the QString overload and, where it can be, through the
    // QLatin1StringView overload as well.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(Str_To_Int_Def(text, d), c.expected) << text.toStdString();
        // The single-byte form (the compiler's ASCII rows) gives the same for every Latin-1 text.
        const QByteArray latin1 = text.toLatin1();
        // toLatin1 cannot hold characters outside Latin-1, such as the full-width digit, so their
        // bytes would be a different text. The round-trip comparison skips those cases.
        if (QString::fromLatin1(latin1) == text) {
            EXPECT_EQ(Str_To_Int_Def(QLatin1StringView(latin1), d), c.expected) << text.toStdString();
        }
    }
}

TEST(EscapedText, NoValueForgesALineOrHidesACharacter)
{
    struct Case {
        QString text;
        Backslash backslash;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("plain/topic"), Backslash::Keep, QStringLiteral("plain/topic")},
        {QStringLiteral("a\nb"), Backslash::Keep, QStringLiteral("a\\nb")},
        {QStringLiteral("C:\\x\\n"), Backslash::Keep, QStringLiteral("C:\\x\\n")},
        {QStringLiteral("a\\nb"), Backslash::Escape, QStringLiteral("a\\\\nb")},
        {QString::fromUtf8("x\ny\r\tz"), Backslash::Keep, QString::fromUtf8("x\\ny\\r\\tz")},
        {QString(QChar(0)) + QChar(0x1B) + QChar(0x7F) + QChar(0x85), Backslash::Keep,
         QStringLiteral("\\x00\\x1b\\x7f\\x85")},
        {QStringLiteral("bell\aesc\x1b[2J"), Backslash::Keep, QStringLiteral("bell\\x07esc\\x1b[2J")},
        {QString(QChar(0x2028)) + QChar(0x2029), Backslash::Keep, QStringLiteral("\\u{2028}\\u{2029}")},
        // Direction changes and characters that show nothing, each in its own escape.
        {QString::fromUtf16(u"cfg\u202Etxt.exe"), Backslash::Keep, QStringLiteral("cfg\\u{202e}txt.exe")},
        {QString::fromUtf16(u"\u202A\u202B\u202C\u202D"), Backslash::Keep,
         QStringLiteral("\\u{202a}\\u{202b}\\u{202c}\\u{202d}")},
        {QString::fromUtf16(u"\u2066\u2067\u2068\u2069"), Backslash::Keep,
         QStringLiteral("\\u{2066}\\u{2067}\\u{2068}\\u{2069}")},
        {QString::fromUtf16(u"a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff"), Backslash::Keep,
         QStringLiteral("a\\u{200b}b\\u{200c}c\\u{200d}d\\u{200e}e\\u{200f}f")},
        {QString::fromUtf16(u"\u2060\uFEFF\u061C\u00AD\u3164"), Backslash::Keep,
         QStringLiteral("\\u{2060}\\u{feff}\\u{61c}\\xad\\u{3164}")},
        // A tag character beyond the first plane is one escape, not two halves; a half alone is
        // escaped too. Visible characters beyond the first plane stay as they are.
        {QString::fromUtf16(u"x\U000E0041y"), Backslash::Keep, QStringLiteral("x\\u{e0041}y")},
        {QString(QChar(0xD800)) + u'z', Backslash::Keep, QStringLiteral("\\u{d800}z")},
        {QString::fromUtf16(u"\U0001F600 \u00E9\u4E2D"), Backslash::Escape,
         QString::fromUtf16(u"\U0001F600 \u00E9\u4E2D")},
        {QString::fromUtf8("Temperatur \xc2\xb0"
                           "C"),
         Backslash::Escape,
         QString::fromUtf8("Temperatur \xc2\xb0"
                           "C")},
    };
    // The input is printed on failure, so the failing case can be found in the table.
    for (const Case& c : cases)
        EXPECT_EQ(Escape_Control_Characters(c.text, c.backslash), c.expected) << c.text.toStdString();
}

// A valid address has exactly four dot-separated decimal parts from 0 to 255. Blanks around a part
// are dropped and leading zeros stay as written, so " .01. " gives "01". An empty part, a sign,
// letters or a fifth part make the address invalid.
TEST(SplitIpAddress, TableOfCases)
{
    struct Case {
        QString text;
        bool valid;
        std::array<QString, 4> parts;
    };
    const Case cases[] = {
        {QStringLiteral("192.168.2.205"),
         true,
         {QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("2"), QStringLiteral("205")}},
        {QStringLiteral("  10 . 0 .01. 255 \t"),
         true,
         {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("01"), QStringLiteral("255")}},
        {QStringLiteral("0.0.0.0"),
         true,
         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
        {QStringLiteral("1.2.3"), false, {}},
        {QStringLiteral("1.2.3.4.5"), false, {}},
        {QStringLiteral("1..3.4"), false, {}},
        {QStringLiteral("1.2.3.256"), false, {}},
        {QStringLiteral("1.2.3.-1"), false, {}},
        {QStringLiteral(""), false, {}},
        {QStringLiteral("a.b.c.d"), false, {}},
        {QStringLiteral("1.2.3."), false, {}},
    };
    for (const Case& c : cases) {
        const Split_IP_Result r = Split_IP_Address(c.text);
        EXPECT_EQ(r.valid, c.valid) << c.text.toStdString();
        // Parts are compared only when both sides say valid; a wrong valid flag has already failed
        // on the line above.
        if (c.valid && r.valid) {
            EXPECT_EQ(r.parts, c.parts) << c.text.toStdString();
        }
    }
}

// Element_Text gives the first child of that name, with its text kept whole: "  " stays two
// blanks, and of the two <b> elements the first, "x", is returned. An empty element still sets
// found. Names are matched by case, since "B" gives the default.
TEST(XmlDocument, RootIsFirstNodeAndTextIsTakenWhole)
{
    pugi::xml_document doc;
    ASSERT_TRUE(Load_Xml_Bytes("<R><a>  </a><b>x</b><b>y</b><c/></R>", doc).ok);
    const pugi::xml_node root = Document_Root(doc);
    EXPECT_EQ(Element_Text(root, "a"), QStringLiteral("  "));
    EXPECT_EQ(Element_Text(root, "b"), QStringLiteral("x"));
    bool found = false;
    EXPECT_EQ(Element_Text(root, "c", &found), QString());
    EXPECT_TRUE(found);
    EXPECT_EQ(Element_Text_Def(root, "missing", QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(Element_Text_Def(root, "B", QStringLiteral("case")), QStringLiteral("case"));

    // An element left open makes loading fail.
    EXPECT_FALSE(Load_Xml_Bytes("<R><a></R>", doc).ok);
}

// The result starts with the UTF-16 byte order mark: FF FE for little-endian, FE FF for
// big-endian. Each code unit is then split into two bytes in that order, so '\n' becomes 0A 00 in
// little-endian. Reading stops at the first zero unit.
QByteArray Utf16(const char16_t* text, bool little)
{
    QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (const char16_t* c = text; *c; ++c) {
        bytes.append(static_cast<char>(little ? (*c & 0xFF) : (*c >> 8)));
        bytes.append(static_cast<char>(little ? (*c >> 8) : (*c & 0xFF)));
    }
    return bytes;
}

// Read by the first-node rule, a document that begins with anything but its root element would
// give every default and no rows: such a document is refused with what stands there, while a
// document found by its root's name (Xml_Prolog::Any) takes it.
TEST(XmlDocument, OnlyBlanksMayStandBeforeTheRoot)
{
    struct Case {
        QByteArray xml;
        Xml_Node_Before_Root kind;
        int line;
        int column;
        const char* words;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R><a>1</a></R>", Xml_Node_Before_Root::Declaration, 1, 1,
         "an XML declaration stands before the root element <R>"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><R><a>1</a></R>", Xml_Node_Before_Root::Declaration, 1, 1,
         "an XML declaration"},
        {"\r\n  <!-- c --><R><a>1</a></R>", Xml_Node_Before_Root::Comment, 2, 3, "a comment stands before"},
        {"<?style x?><R><a>1</a></R>", Xml_Node_Before_Root::Processing_Instruction, 1, 1,
         "a processing instruction stands before"},
        {"<!DOCTYPE R>\n<R><a>1</a></R>", Xml_Node_Before_Root::Document_Type, 1, 1,
         "a document type declaration stands before"},
        {Utf16(u"\n<!--c--><R><a>1</a></R>", true), Xml_Node_Before_Root::Comment, 2, 1, "a comment"},
    };
    // The same folder serves every case, and doc.xml is overwritten each round.
    test::Temp_Folder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        pugi::xml_document doc;
        const Xml_Load_Result bytes = Load_Xml_Bytes(c.xml, doc);
        EXPECT_FALSE(bytes.ok);
        // A refused document keeps no nodes, so a caller that reads it anyway finds nothing rather
        // than part of a tree.
        EXPECT_FALSE(doc.first_child());
        EXPECT_EQ(bytes.fault, Xml_Load_Fault::Before_Root);
        EXPECT_EQ(bytes.before_root, c.kind);
        EXPECT_EQ(bytes.line, c.line);
        EXPECT_EQ(bytes.column, c.column);
        EXPECT_TRUE(bytes.error.startsWith(QStringLiteral("line %1, column %2: ").arg(c.line).arg(c.column)))
            << bytes.error.toStdString();
        EXPECT_TRUE(bytes.error.contains(QString::fromUtf8(c.words))) << bytes.error.toStdString();

        // The file loader says the same.
        dir.Write(QStringLiteral("doc.xml"), c.xml);
        pugi::xml_document from_file;
        const Xml_Load_Result file = Load_Xml_File(dir.File(QStringLiteral("doc.xml")), from_file);
        EXPECT_FALSE(file.ok);
        // The file loader must report the same text, position included, as the byte loader.
        EXPECT_EQ(file.error, bytes.error);
        EXPECT_EQ(file.before_root, c.kind);
        EXPECT_FALSE(from_file.first_child());

        // A reader that finds its root by name takes the document.
        const Xml_Load_Result any = Load_Xml_Bytes(c.xml, doc, Xml_Prolog::Any);
        EXPECT_TRUE(any.ok) << any.error.toStdString();
        EXPECT_EQ(Element_Text(doc.child("R"), "a"), QStringLiteral("1"));
    }

    // Blanks before the root are layout: the document is read, its root first.
    for (const QByteArray& text : {QByteArray("\n  \t<R><a>1</a></R>"), QByteArray("\xEF\xBB\xBF\r\n<R><a>1</a></R>"),
                                   Utf16(u" \r\n<R><a>1</a></R>", false)}) {
        pugi::xml_document doc;
        const Xml_Load_Result r = Load_Xml_Bytes(text, doc);
        ASSERT_TRUE(r.ok) << text.toStdString() << r.error.toStdString();
        EXPECT_EQ(Element_Text(Document_Root(doc), "a"), QStringLiteral("1"));
        dir.Write(QStringLiteral("blank.xml"), text);
        EXPECT_TRUE(Load_Xml_File(dir.File(QStringLiteral("blank.xml")), doc).ok);
        EXPECT_EQ(Element_Text(Document_Root(doc), "a"), QStringLiteral("1"));
    }
}

// An empty result means the save succeeded. "first version" has 13 bytes and "2nd" has 3; reading
// back exactly "2nd" shows that no tail of the longer first text remains. A missing parent folder
// fails with a message that names the file.
TEST(AtomicSave, ReplacesWholeFileAndReportsFailure)
{
    test::Temp_Folder dir;
    const QString path = dir.File(QStringLiteral("doc.xml"));
    EXPECT_TRUE(Atomic_Save(path, "first version").isEmpty());
    EXPECT_TRUE(Atomic_Save(path, "2nd").isEmpty());
    EXPECT_EQ(dir.Read(QStringLiteral("doc.xml")), QByteArray("2nd"));

    const QString error = Atomic_Save(dir.File(QStringLiteral("missing/doc.xml")), "x");
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("doc.xml")));
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// Xml_Prolog::Any is used so that only well-formedness decides. Predefined entities and character
// references pass. An escaped "&amp;" followed by "foo;" is text, and "&nope;" inside CDATA is not
// parsed. Refused are undefined entities, &#0; or a surrogate reference, duplicate attributes,
// "--" inside a comment, a second root, text or a declaration after the root, a declaration not at
// the very first byte, a control character even in CDATA, and malformed UTF-8.
TEST(XmlDocument, DocumentsThatAreNotWellFormedAreRefused)
{
    struct Case {
        QByteArray xml;
        bool ok;
    };
    const Case cases[] = {
        {"<a/>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a x=\"&amp;&lt;&#13;&#x1F600;\">&quot;&apos;&gt;</a>", true},
        {"<!DOCTYPE a><a/>", true},
        {"<?pi x?><a><![CDATA[&nope; \x01?]]></a>", false}, // a control character even in CDATA
        {"<a><![CDATA[&nope;]]><!-- & - --></a>", true},
        {"<a>&amp;foo;</a>", true},
        {"<a/><b/>", false},
        {"<a/>text", false},
        {"<a/>x<!-- c -->", false},
        {"text<a/>", false},
        {"<a/> <!-- c --> <?pi ?>\r\n", true},
        {"<a>&foo;</a>", false},
        {"<a x=\"&bar;\"/>", false},
        {"<a>&#0;</a>", false},
        {"<a>&#xD800;</a>", false},
        {"<a>&#;</a>", false},
        {"<a x='1' x='2'/>", false},
        {"<a><b y='1' y='1'/></a>", false},
        {"<a>\x01</a>", false},
        {"<!-- a -- b --><a/>", false},
        {"<!-- a ---><a/>", false},
        {"<a/><?xml version='1.0'?>", false},
        {" <?xml version='1.0'?><a/>", false},
        {"<a>\xFF</a>", false},
        {"<a>\xC0\xAF</a>", false},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        // Well-formedness alone: what may stand before the root is another rule.
        const Xml_Load_Result r = Load_Xml_Bytes(c.xml, doc, Xml_Prolog::Any);
        EXPECT_EQ(r.ok, c.ok) << c.xml.toStdString() << " -> " << r.error.toStdString();
        // The error text is empty exactly when loading succeeds.
        EXPECT_EQ(r.error.isEmpty(), c.ok);
    }
}

// Only a byte order mark at the start of the document is consumed. The same character inside
// element text stays a U+FEFF, even when it is the element's whole text.
TEST(XmlDocument, TextsKeepALeadingBom)
{
    pugi::xml_document doc;
    ASSERT_TRUE(Load_Xml_Bytes("<R><a>\xEF\xBB\xBFx</a><b>\xEF\xBB\xBF</b></R>", doc).ok);
    EXPECT_EQ(Element_Text(Document_Root(doc), "a"), QStringLiteral("\uFEFFx"));
    EXPECT_EQ(Element_Text(Document_Root(doc), "b"), QStringLiteral("\uFEFF"));
}

} // namespace
} // namespace kt
