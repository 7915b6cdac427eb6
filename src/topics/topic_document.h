// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <pugixml.hpp>

#include "storage/atomic_save.h"
#include "topics/topic_tables.h"

namespace kt {

inline const QString Topic_Document_Name = QStringLiteral("MQTT_Set_Topic.xml");

struct Topic_Read_Result final {
    // Empty when everything was read. Otherwise the reason the reading stopped (a document that
    // cannot be parsed, a row without a required attribute); the rows read before it stay.
    QString error;
    // Things the user should know although the reading went on (a section with too many rows).
    QStringList warnings;
    // The file exists but could not be read or is not well-formed: the tables hold nothing of it.
    bool unreadable = false;
    // The storage layer refused the file (a link, a pipe, a folder, too large): error is the
    // refusal, worded as every refused read is.
    bool refused = false;

    bool Ok() const { return error.isEmpty(); }
};

// Reads a parsed topic document into two tables, which are reset first. The document's first
// node is the root; a missing section leaves its table empty; a section with more rows than the
// table loads its first rows and says so.
Topic_Read_Result Read_Topic_Document(const pugi::xml_document& doc, Topic_Table_Data& publish,
                                      Topic_Table_Data& subscribe);

// Reads the topic document file; an absent file leaves both tables empty without a word.
Topic_Read_Result Load_Topic_File(const QString& path, Topic_Table_Data& publish, Topic_Table_Data& subscribe);

// Load_Topic_File into the editor's models, each rewritten in place inside one model reset.
Topic_Read_Result Load_Topic_File(const QString& path, Topic_Table_Model& publish, Topic_Table_Model& subscribe);

// The number of rows a table stores: those before the first row whose trimmed Topic is empty.
int Topic_List_Length(const Topic_Table_Data& table);

// The rows that a save would leave out although they hold something: from the first row whose
// trimmed Topic is empty, the rows below it with a stored cell that differs from a new row's.
struct Topic_Rows_Left_Out final {
    int first_empty_row = 0;   // the first row whose trimmed Topic is empty
    int rows_with_content = 0; // rows below it holding a non-empty stored cell
};
// Empty when nothing below the first empty-Topic row holds data (or no Topic is empty).
std::optional<Topic_Rows_Left_Out> Find_Rows_Left_Out(const Topic_Table_Data& table);

// The whole document as written: root, both sections, every stored attribute untrimmed, the
// version comment after the root; no declaration, no indentation.
QByteArray Serialize_Topic_Document(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);

// Replaces the topic document file in one step (never through a link). Returns the error text,
// empty on success; failure, when given, receives the file and the reason.
QString Save_Topic_Document(const QString& path, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe,
                            Save_Failure* failure = nullptr);

} // namespace kt
