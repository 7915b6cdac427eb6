// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>

namespace kt {

// Where a document stops being well-formed XML, and why. An empty reason: it is well formed.
struct Xml_Fault final {
    QString reason; // the rule broken, in the parser's own words
    int line = 0;   // from 1
    int column = 0; // from 1, in characters
    explicit operator bool() const { return !reason.isEmpty(); }
};

// Decides whether a document is well-formed XML, in one pass over its bytes: UTF-8 (with or without
// its byte-order mark) or UTF-16 with a byte-order mark. Elements nest and close, names, attribute
// values (no raw "<", each attribute named once per element), references (predefined, character
// references naming an XML character, or entities the document's own internal subset declares),
// comments, processing instructions, CDATA sections, the declaration (first, with a version and
// an encoding that matches the bytes), the document type (once, before the root) and one root
// element with nothing but comments, processing instructions and blanks beside it.
Xml_Fault Check_Well_Formed(QByteArrayView bytes);

// Line and column (from 1, the column in characters) of a byte offset into a document's bytes.
// UTF-16 documents with a byte-order mark are counted in UTF-16 units.
void Xml_Text_Position(QByteArrayView bytes, std::size_t offset, int& line, int& column);

} // namespace kt
