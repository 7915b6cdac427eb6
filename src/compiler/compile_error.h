// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

class String_Table;

// The two documents a compile reads.
enum class Compile_Document { Par_Gen, Topics };

// Why a compile was refused or could not write its images. The build returns it instead of
// showing anything; Format_Compile_Error turns it into the one message the user sees.
struct Compile_Error final {
    enum class Kind {
        None,
        Not_Xml,            // the document exists but cannot be parsed (detail: the parser's text)
        Unreadable,         // the document exists but cannot be read (detail: why); with path when the
                            // storage layer refused the file, shown as every refused read is shown
        Missing_Attribute,  // a topic row lacks a required attribute
        Not_Integer,        // a topic row's attribute must be an integer and is not (value)
        Area_Too_Large,     // the MQTT data area would not fit (size, limit)
        Folder_Not_Created, // the output folder is missing and cannot be made (path)
        File_Not_Written,   // an image file cannot be written (path, detail)
        Folder_Refused,     // the output folder cannot be written into (path, detail)
    };

    Kind kind = Kind::None;
    Compile_Document document = Compile_Document::Par_Gen;
    QString section;   // "MQTT_Publish" or "MQTT_Subscribe"
    int row = 0;       // 1 for the first row of the section
    QString attribute; // the attribute's name
    QString value;     // the attribute's text
    QString detail;    // the parser's or the file system's own text
    QString path;      // the folder or file that could not be written
    qint64 size = 0;   // bytes the MQTT data area would take
    qint64 limit = 0;  // bytes it may take at most

    explicit operator bool() const { return kind != Kind::None; }
};

// The message for an error: the table's text with the document (named as given), the section,
// row, attribute, value, size or path filled in. Empty for Kind::None.
QString Format_Compile_Error(const Compile_Error& error, const String_Table& strings, const QString& par_gen_name,
                             const QString& topic_name);

} // namespace kt
