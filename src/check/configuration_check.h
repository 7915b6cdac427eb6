// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

#include <pugixml.hpp>

#include "check/finding.h"
#include "compiler/compile_pipeline.h"
#include "compiler/parameter_block.h"
#include "params/par_gen_document.h"
#include "topics/topic_tables.h"

namespace kt {

class Loaded_Configuration;
class String_Table;

// Findings on what the device will do with a configuration. They never stop a save: the editors'
// validations decide what may be saved; findings tell what the compile or the device will refuse
// and what will probably not do what the user means. One cause gives one finding: where a cell
// breaks a rule of the editor's OK, that rule is its finding and nothing else is said of the cell.

// Bytes of a text in UTF-8, as the compile writes it.
qint64 Utf8_Size(QStringView text);

// The finding on a number the device gets otherwise than it is written: the compile narrows it to
// its field (Check_Number_Narrowed), takes its default for a text the conversion refuses
// (Check_Number_Unreadable), or maps an index outside its list (Check_Number_Not_Choice); the
// finding names both values. nullopt when the device gets the number as written, and for an empty
// text (the default is then what was meant). The finding carries its text and arguments only; the
// caller places it.
std::optional<Finding> Number_Finding(const Number_Field& field, const QString& text);

// The findings of the two topic tables: every rule the topic editor's OK refuses, on every row;
// ranges and overlaps in the data arrays, topics, QoS, templates, numbers the device gets
// otherwise, rows that will not be saved. with_par_gen: whether there is a parameter document
// (without one the compile reads no Dimension and no Position).
Findings Check_Topic_Tables_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe,
                                     bool with_par_gen = true);

// The two parts of Check_Topic_Tables_Findings, unsorted: what the topics' texts give (wildcards,
// levels, length, blanks, a topic used twice), and everything else of the rows, which does not
// depend on those texts.
Findings Check_Topic_Name_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);
Findings Check_Topic_Row_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe,
                                  bool with_par_gen);

// The findings of the communication parameters: the broker, the port against TLS, TLS material
// that is switched on but empty, the will topic.
Findings Check_Parameter_Findings(const Par_Gen_Values& values);

// The numbers of a parameter document (root: its first node) that reach the device as another
// value than the one written. An element named in skip (the one the editor's OK refuses) is left
// to that finding.
Findings Check_Parameter_Numbers(pugi::xml_node root, const QString& skip = {});

// Bytes the MQTT data area of the configuration would take, laid out by the compiler's own address
// assignment (Assign_MQTT_Addresses); params null: there is no parameter document (the compile then
// keeps only the first subscribe row).
qint64 MQTT_Area_Size(const Par_Gen_Values* params, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);

// The data area beyond its limit, with the sizes of its parts (params as in MQTT_Area_Size).
std::optional<Finding> Area_Limit_Finding(const Par_Gen_Values* params, const Topic_Table_Data& publish,
                                          const Topic_Table_Data& subscribe);

// What the topic tables give: their findings and the data area beyond its limit (params as in
// MQTT_Area_Size).
Findings Check_Topic_Editor(const Par_Gen_Values* params, const Topic_Table_Data& publish,
                            const Topic_Table_Data& subscribe);

// --- Whole documents (document_check.cpp). These give the certificate doctor's verdicts too, so
// they bring in the cryptography library (see certificate_findings.h).

// The findings of a parameter document and the values read from it.
struct Par_Gen_Check final {
    std::optional<Par_Gen_Values> values; // absent when there is no readable document
    Findings findings;
};

// Everything about a parameter document's tree (root: its first node): the first rule the
// parameter editor's OK refuses, the numbers the device gets otherwise, the parameter findings
// and, with_certificates, the certificate verdicts (Check_Certificate_Findings).
Par_Gen_Check Check_Par_Gen_Tree(pugi::xml_node root, const String_Table& strings, const QDateTime& now,
                                 bool with_certificates = true);

// The same from the document's bytes (absent: no document); bytes that are not XML give one error.
Par_Gen_Check Check_Par_Gen_Bytes(const std::optional<QByteArray>& bytes, const String_Table& strings,
                                  const QDateTime& now);

// Everything about a topic document's tree: what its reader refuses or warns of, and the findings
// of its tables (with_par_gen as in Check_Topic_Tables_Findings; without with_names those of
// Check_Topic_Row_Findings only). The tables are filled as the editor fills them.
Findings Check_Topic_Tree(const pugi::xml_document& document, bool with_par_gen, Topic_Table_Data& publish,
                          Topic_Table_Data& subscribe, bool with_names = true);

// Adds the compile's refusal, unless a finding already tells it.
void Add_Compile_Refusal(Findings& findings, const Build_Outcome& built, const String_Table& strings);

// Everything about a configuration given as the bytes of its two documents (absent: nullopt):
// documents that cannot be read, the rules each editor's OK refuses, the compile's own refusal
// and every finding, the certificates judged at now. Sorted.
Findings Check_Documents(const Compile_Documents& documents, const String_Table& strings,
                         const QDateTime& now = QDateTime::currentDateTimeUtc());

// The same of a configuration already loaded: its documents as read and parsed once, and the
// compile's refusal from the images it built. A document that cannot be read gives its one error.
Findings Check_Configuration(const Loaded_Configuration& configuration, const String_Table& strings,
                             const QDateTime& now = QDateTime::currentDateTimeUtc());

// Check_Configuration over the files; an absent file is an absent document.
Findings Check_Configuration_Files(const QString& par_gen_file, const QString& topic_file, const String_Table& strings);

} // namespace kt
