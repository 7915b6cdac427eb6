// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kt {

class String_Table;

// How bad a finding is. Findings never stop a save; only the severity tells what will happen.
enum class Finding_Severity {
    Error,   // the compile or the device will refuse it
    Warning, // it will probably not do what the user means
    Note,    // worth knowing
};

enum class Finding_Document { Par_Gen, Topics };

// One thing the configuration will do that the user should know before sending it.
struct Finding final {
    Finding_Severity severity = Finding_Severity::Warning;
    Finding_Document document = Finding_Document::Topics;
    QString section;  // "MQTT_Publish", "MQTT_Subscribe"; empty for the parameter document
    int row = 0;      // table row from 1; 0 when the finding is about no row
    int column = 0;   // table column; 0 when it names no column
    QString element;  // attribute or element name; empty when none
    int text = 0;     // string-table index of the text
    QStringList args; // fill %1, %2, ... of the text
    // When set, the caption (string-table index) of the control in the editors that %1 names, in
    // place of args[0] (the field's name in the document); with caption_panel its panel's caption
    // stands before it ("Ethernet IP Address").
    int caption = 0;
    int caption_panel = 0;
    QString appended; // put after the text (the value a validation message ends with)
    QString raw_text; // used instead of the table's text when text is 0 (a reader's own words)
    // A text of its own (string-table index, filled with detail_args) that fills the placeholder
    // after the last of args: the words of a JSON fault inside the template finding.
    int detail = 0;
    QStringList detail_args;
    // The text is a rule of the topic editor's OK, written to follow "Error row N": shown standing
    // on its own (Standalone_Rule_Text).
    bool rule = false;

    bool operator==(const Finding&) const = default;

    QString Text(const String_Table& strings) const;
    // The text as a line of output or a cell shows it: its values escaped backslashes included
    // (an escaped line end and the same letters typed in a topic never look alike), then every
    // control or invisible character of the whole escaped (a reader's message, a path keeps its
    // backslashes).
    QString Shown_Text(const String_Table& strings) const;
    // Where it is, as the windows name it: "Parameters" for the parameter document, the topic
    // table as its editor's page is called and the row ("MQTT Publish 3"), the table alone for a
    // finding about no row.
    QString Location_Text(const String_Table& strings) const;
};

using Findings = std::vector<Finding>;

struct Finding_Counts final {
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    int Total() const { return errors + warnings + notes; }
    // The counts in the one form every window and the report give them, each in the form its
    // number takes: "0 errors, 1 warning, 2 notes".
    QString Text(const String_Table& strings) const;
};

Finding_Counts Count_Findings(const Findings& findings);

// "error", "warning" or "note": the fixed word of machine-readable output.
QString Severity_Keyword(Finding_Severity severity);

// Orders findings by document, section (publish first), row, column, then severity.
void Sort_Findings(Findings& findings);

// One line: file:section:row:column: severity: text (empty parts stay empty). Every control
// character of a value (a line end in a topic, a parser's message) is escaped, so no value can
// make a line of its own.
QString Finding_Line(const Finding& finding, const String_Table& strings, const QString& par_gen_name,
                     const QString& topic_name);

// The findings as a JSON array of objects (file, section, row, column, element, severity, text).
QByteArray Findings_Json(const Findings& findings, const String_Table& strings, const QString& par_gen_name,
                         const QString& topic_name);

} // namespace kt
