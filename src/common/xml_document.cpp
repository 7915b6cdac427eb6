// SPDX-License-Identifier: MIT
#include "common/xml_document.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/xml_well_formed.h"
#include "storage/bounded_file.h"
#include "storage/xml_writer.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// A refused document: its fault's place and reason.
Xml_Load_Result Refused(Xml_Load_Result result, int line, int column, const QString& reason,
                        Xml_Load_Fault fault = Xml_Load_Fault::Not_Well_Formed)
{
    result.line = line;
    result.column = column;
    result.error = Current_Text(text::Xml_Line_Column).arg(QString::number(line), QString::number(column), reason);
    result.fault = fault;
    return result;
}

Xml_Load_Result Refused(const Xml_Load_Result& result, const Xml_Fault& fault)
{
    return Refused(result, fault.line, fault.column, fault.reason,
                   fault.foreign_encoding ? Xml_Load_Fault::Foreign_Encoding : Xml_Load_Fault::Not_Well_Formed);
}

Xml_Node_Before_Root Kind_Before_Root(pugi::xml_node_type type)
{
    switch (type) {
    case pugi::node_declaration:
        return Xml_Node_Before_Root::Declaration;
    case pugi::node_comment:
        return Xml_Node_Before_Root::Comment;
    case pugi::node_pi:
        return Xml_Node_Before_Root::Processing_Instruction;
    case pugi::node_doctype:
        return Xml_Node_Before_Root::Document_Type;
    default:
        return Xml_Node_Before_Root::None;
    }
}

QString Node_Words(Xml_Node_Before_Root kind)
{
    switch (kind) {
    case Xml_Node_Before_Root::Declaration:
        return Current_Text(text::Xml_Declaration_Words);
    case Xml_Node_Before_Root::Comment:
        return Current_Text(text::Xml_Comment_Words);
    case Xml_Node_Before_Root::Processing_Instruction:
        return Current_Text(text::Xml_Instruction_Words);
    case Xml_Node_Before_Root::Document_Type:
        return Current_Text(text::Xml_Document_Type_Words);
    case Xml_Node_Before_Root::None:
        break;
    }
    return {};
}

// The offset of a document's first node: past a byte-order mark and the blanks before it; in
// UTF-16 documents counted in bytes of the document as it is.
std::size_t First_Node_Offset(QByteArrayView bytes)
{
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        std::size_t i = 2;
        for (; i + 1 < static_cast<std::size_t>(bytes.size()); i += 2) {
            const char c = le ? bytes[i] : bytes[i + 1];
            const char zero = le ? bytes[i + 1] : bytes[i];
            if (zero != 0 || (c != ' ' && c != '\t' && c != '\r' && c != '\n'))
                break;
        }
        return i;
    }
    std::size_t i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < static_cast<std::size_t>(bytes.size()) &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return i;
}

struct Text_Position final {
    int line = 0;
    int column = 0;
};

Text_Position First_Node_Position(QByteArrayView bytes)
{
    Text_Position at;
    Xml_Text_Position(bytes, First_Node_Offset(bytes), at.line, at.column);
    return at;
}

// Under the first-node rule, a well-formed document whose first node is not its root element is
// refused: read by that rule, it would give every default and no rows, reported as success.
Xml_Load_Result Judge_Prolog(Xml_Load_Result result, Text_Position first_node, pugi::xml_document& doc,
                             Xml_Prolog prolog)
{
    const pugi::xml_node first = doc.first_child();
    const Xml_Node_Before_Root kind = Kind_Before_Root(first.type());
    if (prolog == Xml_Prolog::Any || kind == Xml_Node_Before_Root::None) {
        result.ok = true;
        return result;
    }
    const int line = first_node.line;
    const int column = first_node.column;
    const QString root = To_QString(doc.document_element().name());
    const std::string_view encoding = first.attribute("encoding").value();
    const QString encoding_text = To_QString(first.attribute("encoding").value());
    const bool foreign =
        kind == Xml_Node_Before_Root::Declaration && !encoding.empty() && !Is_Unicode_Encoding_Name(encoding);
    doc.reset();
    result.before_root = kind;
    // A declaration that names an encoding other than UTF-8 or UTF-16 (a document of ASCII
    // characters passes the check) is told first what is read: removing the declaration alone
    // would leave a document in that encoding.
    if (foreign)
        return Refused(result, line, column, Foreign_Encoding_Reason(encoding_text), Xml_Load_Fault::Foreign_Encoding);
    return Refused(result, line, column, Current_Text(text::Xml_Before_Root).arg(Node_Words(kind), root),
                   Xml_Load_Fault::Before_Root);
}

} // namespace

Xml_Load_Result Load_Xml_Bytes(const QByteArray& bytes, pugi::xml_document& doc, Xml_Prolog prolog)
{
    Xml_Load_Result result;
    result.exists = true;
    // The check decides, with the fault's place; the parser builds the tree of what it let through.
    if (const Xml_Fault fault = Check_Well_Formed(bytes)) {
        doc.reset();
        return Refused(result, fault);
    }
    const pugi::xml_parse_result parsed =
        doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()), Xml_Parse_Options);
    if (!parsed) {
        doc.reset();
        int line = 0;
        int column = 0;
        Xml_Text_Position(bytes, static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)), line, column);
        return Refused(result, line, column, QString::fromUtf8(parsed.description()));
    }
    return Judge_Prolog(result, First_Node_Position(bytes), doc, prolog);
}

Xml_Load_Result Load_Xml_Read(const File_Read& read, pugi::xml_document& doc, Xml_Prolog prolog)
{
    doc.reset();
    if (read.status == File_Read_Status::Absent) {
        Xml_Load_Result absent;
        absent.ok = true;
        return absent;
    }
    if (read.status == File_Read_Status::Failed) {
        // A link, dangling or not, is a fault to report, never "no document".
        Xml_Load_Result failed;
        failed.exists = true;
        failed.error = read.error;
        failed.fault = Xml_Load_Fault::File;
        return failed;
    }
    return Load_Xml_Bytes(read.bytes, doc, prolog);
}

Xml_Load_Result Load_Xml_File(const QString& path, pugi::xml_document& doc, Xml_Prolog prolog)
{
    // Read whole through the one bounded reader, then judged and parsed as bytes.
    return Load_Xml_Read(Read_Bounded_File(path), doc, prolog);
}

pugi::xml_node Document_Root(const pugi::xml_document& doc)
{
    return doc.first_child();
}

QString Element_Text(pugi::xml_node parent, const char* name, bool* found)
{
    const pugi::xml_node element = parent.type() == pugi::node_element || parent.type() == pugi::node_document
                                       ? parent.child(name)
                                       : pugi::xml_node();
    if (found)
        *found = static_cast<bool>(element);
    if (!element)
        return {};
    // The whole text of the element: every text and CDATA child, in order.
    QByteArray text;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text.append(child.value());
    }
    // A leading U+FEFF belongs to the text: decode without dropping it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(text);
}

QString Element_Text_Def(pugi::xml_node parent, const char* name, const QString& default_value)
{
    bool found = false;
    QString text = Element_Text(parent, name, &found);
    return found ? text : default_value;
}

bool Is_Blank_Text(pugi::xml_node node)
{
    if (node.type() != pugi::node_pcdata)
        return false;
    for (const char* c = node.value(); *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n')
            return false;
    }
    return true;
}

QByteArray Serialize_Xml(const pugi::xml_document& doc, Xml_Carriage_Return cr)
{
    return Xml_Bytes(doc, "", Xml_Save_Flags, cr);
}

QString Write_Xml(const pugi::xml_document& doc, QIODevice& device)
{
    Xml_Writer writer(device);
    doc.save(writer, "", Xml_Save_Flags, pugi::encoding_utf8);
    return writer.Error();
}

QString To_QString(const char* utf8)
{
    // Only a text that starts with the byte-order mark's bytes needs the decoder that keeps it.
    if (std::strncmp(utf8, "\xEF\xBB\xBF", 3) != 0)
        return QString::fromUtf8(utf8);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(utf8));
}

QByteArray To_Utf8(const QString& text)
{
    return text.toUtf8();
}

} // namespace kt
