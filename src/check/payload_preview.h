// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

namespace kt {

// An example of a value of a row's type and size, as the converter would put it for $VALUE$:
// Int of n bytes the lowest number it can hold, Float a decimal, String n characters, Base64 the
// encoded form of n bytes. An unknown type or size gives a plain number.
QString Example_Value(const QString& data_type, const QString& dimension);

// Whether a template is meant as JSON: it starts with "{" or "[" once blanks are trimmed.
bool Meant_As_Json(QStringView text);

struct Payload_Preview final {
    QString payload;    // the template with every $VALUE$ replaced by the example
    bool json = false;  // meant as JSON
    bool valid = true;  // valid JSON (true when not meant as JSON)
    QString json_error; // the parser's words when not valid
    // A String or Base64 value stands outside the quotes of a JSON template.
    bool value_outside_quotes = false;
};

// The payload a row sends (publish: line breaks removed, as on the way to the device) or expects
// (subscribe), with an example value.
Payload_Preview Preview_Payload(const QString& template_text, const QString& data_type, const QString& dimension,
                                bool publish);

} // namespace kt

namespace kt {

class String_Table;

// The preview as the windows show it: the payload marked as an example, then whether it is valid
// JSON when it is meant as JSON.
QString Payload_Preview_Text(const Payload_Preview& preview, const String_Table& strings);

// Only whether the payload is valid JSON, "(not JSON)" when it is not meant as JSON.
QString Payload_Verdict_Text(const Payload_Preview& preview, const String_Table& strings);

} // namespace kt
