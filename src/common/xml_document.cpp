// SPDX-License-Identifier: MIT
#include "common/xml_document.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/atomic_save.h"
#include "common/bounded_file.h"
#include "common/xml_well_formed.h"

namespace kt {

namespace {

struct Byte_Array_Writer final : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
};

// Forwards the serialiser's pieces to a device; the first failure is kept and later pieces are
// dropped.
struct Device_Writer final : pugi::xml_writer {
    QIODevice& device;
    QString error;
    explicit Device_Writer(QIODevice& target) : device(target) {}
    void write(const void* data, size_t size) override
    {
        if (error.isEmpty())
            error = Write_All(device, QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size)));
    }
};

// A refused document: its fault's place and reason.
Xml_Load_Result Refused(Xml_Load_Result result, int line, int column, const QString& reason)
{
    result.line = line;
    result.column = column;
    result.error = QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(reason);
    return result;
}

} // namespace

Xml_Load_Result Load_Xml_Bytes(const QByteArray& bytes, pugi::xml_document& doc)
{
    Xml_Load_Result result;
    result.exists = true;
    // The check decides, with the fault's place; the parser builds the tree of what it let through.
    if (const Xml_Fault fault = Check_Well_Formed(bytes)) {
        doc.reset();
        return Refused(result, fault.line, fault.column, fault.reason);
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
    result.ok = true;
    return result;
}

Xml_Load_Result Load_Xml_File(const QString& path, pugi::xml_document& doc)
{
    doc.reset();
    // The file is read into memory the parser takes over and parses where it lies, as the
    // parser's own file loading does: a document of a megabyte is not copied once more.
    File_Memory memory;
    const File_Read read = Read_Bounded_File_Into(path, pugi::get_memory_allocation_function(),
                                                  pugi::get_memory_deallocation_function(), memory);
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
        return failed;
    }
    Xml_Load_Result result;
    result.exists = true;
    const QByteArrayView bytes(memory.data, static_cast<qsizetype>(memory.size));
    const Xml_Fault fault = Check_Well_Formed(bytes);
    if (fault) {
        pugi::get_memory_deallocation_function()(memory.data);
        return Refused(result, fault.line, fault.column, fault.reason);
    }
    // The document owns the memory from here on, whether or not it parses.
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace_own(memory.data, memory.size, Xml_Parse_Options);
    if (parsed) {
        result.ok = true;
        return result;
    }
    // The parse has changed the bytes where it lies; the rare document the check lets through and
    // the parser refuses is read once more and judged as bytes, which places the fault.
    doc.reset();
    const File_Read again = Read_Bounded_File(path);
    if (again.status == File_Read_Status::Ok)
        return Load_Xml_Bytes(again.bytes, doc);
    result.error = QString::fromUtf8(parsed.description());
    return result;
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

QByteArray Serialize_Xml(const pugi::xml_document& doc)
{
    Byte_Array_Writer writer;
    doc.save(writer, "", Xml_Save_Flags, pugi::encoding_utf8);
    return writer.bytes;
}

QString Write_Xml(const pugi::xml_document& doc, QIODevice& device)
{
    Device_Writer writer(device);
    doc.save(writer, "", Xml_Save_Flags, pugi::encoding_utf8);
    return writer.error;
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
