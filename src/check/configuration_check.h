// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include "check/finding.h"
#include "compiler/compile_pipeline.h"
#include "params/par_gen_document.h"
#include "topics/topic_tables.h"

namespace kt {

class String_Table;

// Findings on what the device will do with a configuration. They never stop a save: the editors'
// validations decide what may be saved; findings tell what the compile or the device will refuse
// and what will probably not do what the user means.

// Bytes of a text in UTF-8, as the compile writes it.
qint64 Utf8_Size(QStringView text);

// The findings of the two topic tables: ranges and overlaps in the data arrays, topics, QoS,
// timers, templates, rows that will not be saved.
Findings Check_Topic_Tables_Findings(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);

// The findings of the communication parameters: broker, TLS, will topic, certificates and keys.
Findings Check_Parameter_Findings(const Par_Gen_Values& values);

// Bytes the MQTT data area of the configuration would take; params null: there is no parameter
// document (the compile then keeps only the first subscribe row).
qint64 MQTT_Area_Size(const Par_Gen_Values* params, const Topic_Table_Data& publish, const Topic_Table_Data& subscribe);

// What the topic editor shows: the topic findings, the first rule its OK refuses, and the data
// area beyond its limit (params as in MQTT_Area_Size).
Findings Check_Topic_Editor(const Par_Gen_Values* params, const Topic_Table_Data& publish,
                            const Topic_Table_Data& subscribe);

// Everything about a configuration given as the bytes of its two documents (absent: nullopt):
// documents that cannot be read, the first rule each editor's OK refuses, the compile's own
// refusal and every finding. Sorted.
Findings Check_Documents(const Compile_Documents& documents, const String_Table& strings);

// Check_Documents over the files; an absent file is an absent document.
Findings Check_Configuration_Files(const QString& par_gen_file, const QString& topic_file, const String_Table& strings);

} // namespace kt
