// SPDX-License-Identifier: MIT
#include "storage/xml_writer.h"

#include <cstring>
#include <utility>

#include "storage/atomic_save.h"

namespace kt {

// Target keeps its default, the writer's own Buffer, so Put appends into Buffer and Take_Bytes
// moves the finished document out of it.
Xml_Writer::Xml_Writer(Xml_Carriage_Return cr) : Cr(cr) {}

// Target points at the caller's array, which must outlive the writer; Device stays null and Sink
// empty, so Put appends there.
Xml_Writer::Xml_Writer(QByteArray& into, Xml_Carriage_Return cr) : Cr(cr), Target(&into) {}

Xml_Writer::Xml_Writer(std::function<void(const char*, std::size_t)> sink, Xml_Carriage_Return cr)
    : Sink(std::move(sink)), Cr(cr)
{
}

Xml_Writer::Xml_Writer(QIODevice& device, Xml_Carriage_Return cr) : Device(&device), Cr(cr) {}

// A sink, when set, takes every piece; otherwise a null Device means memory through Target;
// otherwise the device.
void Xml_Writer::Put(const char* data, qsizetype size)
{
    if (Sink) {
        Sink(data, static_cast<std::size_t>(size));
        return;
    }
    if (Device == nullptr) {
        Target->append(data, size);
        return;
    }
    // The first failure is kept and later pieces are dropped.
    if (Failure.isEmpty())
        Failure = Write_All(*Device, QByteArray::fromRawData(data, size));
}

void Xml_Writer::write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    if (Cr == Xml_Carriage_Return::Literal) {
        Put(bytes, static_cast<qsizetype>(size));
        return;
    }
    // Escaped mode sends each run between carriage returns unchanged and each carriage return as
    // five bytes. For "a\rb" (size 3): plain is 1, "a" then "&#13;" go out, bytes advance by 2 and
    // size becomes 1; the next pass finds no carriage return, sends "b" and stops.
    while (size > 0) {
        const char* cr = static_cast<const char*>(std::memchr(bytes, '\r', size));
        const std::size_t plain = cr ? static_cast<std::size_t>(cr - bytes) : size;
        if (plain > 0)
            Put(bytes, static_cast<qsizetype>(plain));
        if (!cr)
            break;
        Put("&#13;", 5);
        bytes += plain + 1;
        size -= plain + 1;
    }
}

QByteArray Xml_Bytes(const pugi::xml_document& doc, const char* indent, unsigned int flags, Xml_Carriage_Return cr)
{
    Xml_Writer writer(cr);
    doc.save(writer, indent, flags, pugi::encoding_utf8);
    return writer.Take_Bytes();
}

void Xml_Bytes_Into(QByteArray& into, const pugi::xml_document& doc, const char* indent, unsigned int flags,
                    Xml_Carriage_Return cr)
{
    into.resize(0); // keeps the memory
    // The writer only appends, so the old bytes must be gone first.
    Xml_Writer writer(into, cr);
    doc.save(writer, indent, flags, pugi::encoding_utf8);
}

} // namespace kt
