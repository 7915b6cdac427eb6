// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kt {

// An example of a value of a row's type and size, as the converter would put it for $VALUE$:
// Int of n bytes the lowest number it can hold, Float a decimal, String n characters, Base64 the
// encoded form of n bytes. An unknown type or size gives a plain number.
QString Example_Value(const QString& data_type, const QString& dimension);

// Whether a template is meant as JSON: it starts with "{" or "[" once blanks are trimmed.
bool Meant_As_Json(QStringView text);

// Why a text is not JSON (RFC 8259), and where: each kind has its words in the string table, which
// name the place as a column of the template (see Json_Fault_Text).
struct Json_Fault final {
    enum class Kind {
        Object_Not_Closed, // the text ends inside an object: "after" the last character
        Array_Not_Closed,  // the text ends inside an array: "after" the last character
        Comma_Or_Brace,    // another character where "," or "}" belongs
        Comma_Or_Bracket,  // another character where "," or "]" belongs
        Name_Expected,     // an object member does not start with its quoted name
        Colon_Expected,    // a member name is not followed by ":"
        Value_Expected,    // no value where one belongs (unquoted text, a misspelt true/false/null)
        Bad_Number,        // a number that JSON does not write so (leading zeros, "1.", "-")
        Text_Not_Closed,   // a text in double quotes runs to the end
        Bad_Escape,        // a backslash escape JSON does not know
        Control_In_Text,   // a line break or other control character inside a text
        Text_After_End,    // something follows the complete value
    };
    Kind kind = Kind::Value_Expected;
    qsizetype at = 0; // index into the text checked
};

// The first fault of a JSON text, nullopt when the text is valid JSON.
std::optional<Json_Fault> Find_Json_Fault(QStringView text);

struct Payload_Preview final {
    QString payload;   // the template with every $VALUE$ replaced by the example
    bool json = false; // meant as JSON
    bool valid = true; // valid JSON (true when not meant as JSON)
    // When not valid: what is wrong and its column in the template as typed (from 1; a place
    // inside a $VALUE$ counts as the place of the keyword).
    Json_Fault::Kind fault = Json_Fault::Kind::Value_Expected;
    int fault_column = 0;
    // A String or Base64 value stands outside the quotes of a JSON template.
    bool value_outside_quotes = false;
    // With value_outside_quotes: whether the JSON is broken apart from that too (judged with a
    // number in place of each such $VALUE$); the fault then names that other break.
    bool broken_besides_value = false;
};

// The payload a row sends (publish: line breaks removed, as on the way to the device) or expects
// (subscribe), with an example value.
Payload_Preview Preview_Payload(const QString& template_text, const QString& data_type, const QString& dimension,
                                bool publish);

// The string-table text of a JSON fault; its %1 is the column.
int Json_Fault_Text(Json_Fault::Kind kind);

} // namespace kt

namespace kt {

class String_Table;

// The words of the JSON fault of a preview that is not valid: "the closing brace } is missing
// after column 21".
QString Json_Fault_Words(const Payload_Preview& preview, const String_Table& strings);

// The preview as the windows show it: the payload marked as an example, then whether it is valid
// JSON when it is meant as JSON.
QString Payload_Preview_Text(const Payload_Preview& preview, const String_Table& strings);

// Only whether the payload is valid JSON, "(not JSON)" when it is not meant as JSON.
QString Payload_Verdict_Text(const Payload_Preview& preview, const String_Table& strings);

} // namespace kt
