// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "common/message_boxes.h"
#include "topics/topic_tables.h"

namespace kt {

class String_Table;

// The size of the converter's internal data array, for publish and subscribe positions.
inline constexpr int Topic_Byte_IN = 1440;
inline constexpr int Topic_Byte_OUT = 1440;

// The first broken rule of the topic tables, or none.
struct Topic_Check_Result final {
    bool ok = true;
    Topic_Table_Kind table = Topic_Table_Kind::Publish;
    int row = 0;       // table row of the failure
    int rule_text = 0; // string-table index of the rule's text
    QString suffix;    // appended after the rule's text (the largest position)

    // The message shown: "Error row ", the row number and the rule's text, joined.
    QString Message(const String_Table& strings) const;
};

// A rule's text standing on its own, as a finding shows it. The rule texts are written to follow
// "Error row " and the row number (Topic_Error_Row), in some languages with the marks that join them there
// ("!! ", ": "); those marks are left out, so the text starts with its first word or bracket.
QString Standalone_Rule_Text(const QString& text);

// One broken rule of a row: the column it concerns and its text.
struct Topic_Rule_Break final {
    int column = 0;    // the table column whose cell breaks the rule
    int rule_text = 0; // string-table index of the rule's text
    QString suffix;    // appended after the rule's text (the largest position)
};

// Every broken rule of one row, in the order of the rules. The dimension is judged only once the
// data type is given, since its rule depends on the type. The editor shows the first of them.
QList<Topic_Rule_Break> Check_Topic_Row(const Topic_Table_Data& table, int row, int byte_count);

// True when a template holds an odd number of "$" signs.
bool Error_In_Topic_Template(QStringView text);

// Checks the publish table, then the subscribe table, each from row 1 to the row before the first
// empty Topic, rule by rule; stops at the first broken rule.
Topic_Check_Result Check_Topic_Tables(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe,
                                      int byte_in = Topic_Byte_IN, int byte_out = Topic_Byte_OUT);

// Check_Topic_Tables with its one error box; true when every rule passes.
bool Controllo_dati(const Topic_Table_Data& publish, const Topic_Table_Data& subscribe, const String_Table& strings,
                    Message_Boxes& boxes, int byte_in = Topic_Byte_IN, int byte_out = Topic_Byte_OUT);

} // namespace kt
