// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>

#include <pugixml.hpp>

class QIODevice;

namespace kt {

// Whether a carriage return in element text is written as the reference "&#13;". The XML library
// writes one literally, and every reader turns a literal carriage return into a line feed; as a
// reference it reads back as itself. (Attribute values are escaped by the library itself.)
enum class Xml_Carriage_Return { Literal, Escaped };

// The one serialiser of the program's XML: what the XML library writes goes into memory or a
// device through this writer, the carriage-return escape applied here and nowhere else.
class Xml_Writer final : public pugi::xml_writer {
  public:
    // Into memory: Bytes() holds the document.
    explicit Xml_Writer(Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);
    // Appended to into, whose memory is kept from one document to the next by a writer of many.
    explicit Xml_Writer(QByteArray& into, Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);
    // Piece by piece into a sink, such as a staged file.
    explicit Xml_Writer(std::function<void(const char* data, std::size_t size)> sink,
                        Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);
    // Straight into a device, piece by piece: Error() holds the device's first error.
    explicit Xml_Writer(QIODevice& device, Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);
    ~Xml_Writer() override = default;
    Xml_Writer(const Xml_Writer&) = delete;
    Xml_Writer& operator=(const Xml_Writer&) = delete;

    void write(const void* data, size_t size) override;

    const QByteArray& Bytes() const { return *Target; }
    QByteArray Take_Bytes() { return std::move(*Target); }
    const QString& Error() const { return Failure; }

  private:
    void Put(const char* data, qsizetype size);

    QIODevice* Device = nullptr;
    std::function<void(const char*, std::size_t)> Sink;
    Xml_Carriage_Return Cr;
    QByteArray Buffer;
    QByteArray* Target = &Buffer;
    QString Failure;
};

// A document's bytes as doc.save(indent, flags) writes them in UTF-8.
QByteArray Xml_Bytes(const pugi::xml_document& doc, const char* indent, unsigned int flags,
                     Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);

// Xml_Bytes into a buffer that a writer of many documents reuses: its old bytes go, its memory
// stays.
void Xml_Bytes_Into(QByteArray& into, const pugi::xml_document& doc, const char* indent, unsigned int flags,
                    Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);

} // namespace kt
