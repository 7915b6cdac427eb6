// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include "params/par_gen_values.h"
#include "params/parameter_fields.h"
#include "storage/atomic_save.h"

namespace kt {

// One element of the document: its line of the field table.
using Par_Gen_Element = Parameter_Field;

// The elements in document order.
const Par_Gen_Fields_Array& Par_Gen_Elements();

// The values that the editor shows for a configuration that has no document yet: the defaults,
// with the send time of the asynchronous mode set to "10".
Par_Gen_Values Par_Gen_New_Configuration();

// The document's bytes: root Par_Gen first, the version comment after it, the 82 elements in
// order, no declaration, no indentation. A carriage return in a text is written as the character
// reference "&#13;" because an XML reader turns a literal one into a line feed; so texts with
// CR LF line breaks read back exactly.
QByteArray Serialize_Par_Gen(const Par_Gen_Values& values);

// Writes the document, replacing the file as one step (never through a link). Returns the error
// text, empty on success; failure, when given, receives the file and the reason.
QString Write_Par_Gen(const QString& path, const Par_Gen_Values& values, Save_Failure* failure = nullptr);

// Reads the values below a root node: every element by itself, the first of a repeated name,
// its default when absent or unreadable. An index outside its list gives the list's default.
Par_Gen_Values Par_Gen_From_Root(pugi::xml_node root);

struct Par_Gen_Read_Result final {
    Par_Gen_Values Values; // the defaults when the file is absent or cannot be read
    bool Exists = false;
    QString Error; // the reader's own text when the file is not a readable XML document
};

// Reads the document at the path. An absent file gives Par_Gen_New_Configuration().
Par_Gen_Read_Result Read_Par_Gen(const QString& path);

// Parses document bytes held in memory (same rules as Read_Par_Gen for an existing file).
Par_Gen_Read_Result Parse_Par_Gen(const QByteArray& bytes);

// Multi-line boxes show every line break as "\n". Gives the text to store for what a box shows:
// the loaded text itself while the box still shows what it showed after loading, so stored line
// breaks survive exactly; otherwise the shown text with the loaded text's line breaks (CR LF unless
// the loaded text used bare LF only).
QString Restore_Line_Breaks(const QString& shown, const QString& shown_at_load, const QString& loaded);

} // namespace kt
