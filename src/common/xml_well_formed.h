// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <string_view>

namespace kt {

// Where a document stops being well-formed XML, and why. An empty reason: it is well formed.
struct Xml_Fault final {
    QString reason; // the rule broken, in the parser's own words
    int line = 0;   // from 1
    int column = 0; // from 1, in characters
    // The bytes are not UTF-8 or UTF-16, or the declaration names another encoding: the reason
    // says that only UTF-8 and UTF-16 documents are read.
    bool foreign_encoding = false;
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

// Whether an encoding name of a declaration stands for UTF-8 or UTF-16 text (US-ASCII, a part of
// UTF-8, included); case does not matter.
bool Is_Unicode_Encoding_Name(std::string_view name);

// The reason given for a document whose declaration names an encoding other than UTF-8 or UTF-16.
QString Foreign_Encoding_Reason(const QString& declared);

// Line and column (from 1, the column in characters) of a byte offset into a document's bytes.
// UTF-16 documents with a byte-order mark are counted in UTF-16 units.
void Xml_Text_Position(QByteArrayView bytes, std::size_t offset, int& line, int& column);

} // namespace kt
