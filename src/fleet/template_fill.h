// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

// The template filling of a fleet: each worker parses the template's documents once, finds the
// texts that hold placeholders "${name}" (its slots) and puts each line's values into them.
namespace kt::fleet {

// A text with placeholders, split once: literal pieces (UTF-8) and the sheet columns between them.
// A placeholder "${file:COLUMN}" stands for the content of the file the column names on the line.
struct Piece final {
    std::string literal;
    int column = -1; // sheet field index, -1 for a literal
    bool file = false;
};

// A node text or attribute value of one worker's document that holds placeholders.
struct Slot final {
    pugi::xml_node node; // a text node, when attribute is empty
    pugi::xml_attribute attribute;
    std::vector<Piece> pieces;
    QString text;          // as the template has it
    bool secret = false;   // the element holds a password, a private key or a key password
    bool password = false; // a password: a file's trailing line end is not part of it
};

// Whether a parameter element holds a secret, and whether that secret is a password.
bool Secret_Element(const char* name);
bool Password_Element(const char* name);

// One document as a worker holds it: parsed from the template once, its slots filled per line.
struct Worker_Document final {
    pugi::xml_document doc;
    std::vector<Slot> slots;
    bool present = false;
};

// Prepares a worker's copy of one template document: parsed, its slots found, the placeholders
// naming no column of the header added to unknown. Returns the parser's error text on failure.
QString Prepare(const std::optional<QByteArray>& bytes, const QStringList& header, Worker_Document& out,
                QStringList& unknown);

// Puts the line's values into the slots: a column's value from fields, a file column's from
// file_contents (UTF-8, by column index). Returns the template text of a Topic attribute that came
// out blank (the editor would end its table at such a row), empty when none did.
QString Fill_Slots(Worker_Document& document, const QStringList& fields, std::vector<std::string>& utf8_of_field,
                   const std::vector<std::string>& file_contents = {});

// Whether every character of a value may stand in an XML document (tab, line feed and carriage
// return are the only control characters it allows).
bool Xml_Text(const QString& text);

} // namespace kt::fleet
