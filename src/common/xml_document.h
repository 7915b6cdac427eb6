// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <pugixml.hpp>

#include "common/xml_parse_options.h"
#include "storage/bounded_file.h"
#include "storage/xml_writer.h"

class QIODevice;

namespace kt {

// What may stand before the root element of a document.
enum class Xml_Prolog {
    // Blanks only. The documents read by the first-node rule (the parameter and topic documents,
    // the settings): a declaration, comment, processing instruction or document type first would
    // be taken for the root and the document read as empty, so such a document is refused.
    Root_First,
    // Whatever XML allows: documents found by their root element's name (the updater's job file,
    // a history entry), which are written with a declaration.
    Any,
};

// Why a document was refused.
enum class Xml_Load_Fault {
    None,
    File,             // the file cannot be read (a link, not a regular file, too large, no access)
    Not_Well_Formed,  // not well-formed XML
    Foreign_Encoding, // not UTF-8 or UTF-16: its bytes, or the encoding its declaration names
    Before_Root,      // well formed, but something stands before the root (Xml_Prolog::Root_First)
};

// The kind of node that stands before the root of a document refused with Before_Root.
enum class Xml_Node_Before_Root { None, Declaration, Comment, Processing_Instruction, Document_Type };

struct Xml_Load_Result final {
    bool exists = false; // false: the file is absent, the document is empty
    bool ok = false;     // parsed (or absent)
    QString error;       // when !ok: "line L, column C: reason", or the file system's own text
    int line = 0;        // where a document stops being well formed (from 1), 0 for other faults
    int column = 0;      // from 1, in characters
    Xml_Load_Fault fault = Xml_Load_Fault::None;
    Xml_Node_Before_Root before_root = Xml_Node_Before_Root::None;
};

// Loads a document from a file, read under the rules of Read_Bounded_File and then judged as
// Load_Xml_Bytes judges bytes. An absent file gives an empty document and ok; a link, a file that
// is not regular or one beyond the size limit is refused.
Xml_Load_Result Load_Xml_File(const QString& path, pugi::xml_document& doc, Xml_Prolog prolog = Xml_Prolog::Root_First);

// The same for a file already read by Read_Bounded_File. A caller that reads the tree into tables
// of its own keeps read until it is done with doc: the bytes and the parser's copy of them are then
// freed together, after the tables are filled. (Freed before, the tables' texts fill the place of
// the bytes and the heap's top is given back and taken again at every load: about 550 page faults
// a load of the full topic document.)
Xml_Load_Result Load_Xml_Read(const File_Read& read, pugi::xml_document& doc,
                              Xml_Prolog prolog = Xml_Prolog::Root_First);

// Parses a document held in memory; a document that is not well-formed XML is refused with the
// line, column and reason of its first fault, and under Xml_Prolog::Root_First a document whose
// first node is not its root element with the line, column and kind of that node. Blanks before
// the root are layout and never refused.
Xml_Load_Result Load_Xml_Bytes(const QByteArray& bytes, pugi::xml_document& doc,
                               Xml_Prolog prolog = Xml_Prolog::Root_First);

// The root of a document is its first top-level node, whatever its kind or name. (A document
// loaded under Xml_Prolog::Root_First has its root element there.)
pugi::xml_node Document_Root(const pugi::xml_document& doc);

// The text of the first child element of that exact name, taken whole; empty when it has no text.
// found is false when there is no such element.
QString Element_Text(pugi::xml_node parent, const char* name, bool* found = nullptr);

// Element_Text, or the default when the element is absent.
QString Element_Text_Def(pugi::xml_node parent, const char* name, const QString& default_value);

// A text node made only of blanks (spaces, tabs, line ends): layout, not content.
bool Is_Blank_Text(pugi::xml_node node);

// How documents are serialised: without declaration and without indentation.
inline constexpr unsigned int Xml_Save_Flags = pugi::format_raw | pugi::format_no_declaration;

// Serialises a document into memory with Xml_Save_Flags; cr tells how a carriage return in
// element text is written.
QByteArray Serialize_Xml(const pugi::xml_document& doc, Xml_Carriage_Return cr = Xml_Carriage_Return::Literal);

// Serialises a document with Xml_Save_Flags straight into a device, piece by piece; returns the
// device's error text, empty when every byte went out.
QString Write_Xml(const pugi::xml_document& doc, QIODevice& device);

// The text of a node or attribute value; a leading U+FEFF is kept as a character of the text.
QString To_QString(const char* utf8);
QByteArray To_Utf8(const QString& text);

} // namespace kt
