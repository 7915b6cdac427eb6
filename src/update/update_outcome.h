// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include "text/string_table.h"
#include "update/update_history.h"

namespace kt {

// How an update ended, as its history entry records it, in words: one function for each way the
// program words it, so that the History window, the report, the Fleet window and the command line
// say one thing.

// The result in the program's language, the verdict first: a run that could not start, ended with
// an exit code other than 0 or none, or whose post-flight failed is "failed" ("failed, exit code 0,
// post-flight failed"); one that ended well is "ended, exit code 0" and, when the post-flight ran,
// ", post-flight passed"; an open one says "pending", "still running after 150 s" or the
// interrupted line (the History window's column, the main window's overview, the Fleet window).
QString Outcome_Text(const History_Entry& entry, const String_Table& strings);

// Outcome_Text without the post-flight (the report gives it a column of its own), with the time
// the update took when it was measured; an interrupted entry has none.
QString Outcome_Text_With_Duration(const History_Entry& entry, const String_Table& strings);

// The post-flight in the program's language: "-" when it did not run, else passed or failed with
// what it saw (the report's column).
QString Post_Flight_Text(const History_Entry& entry, const String_Table& strings);

// The last update of a device as the Fleet window's column shows it: local time, result and,
// when it ran, the post-flight ("2026-12-12 10:31:05 ended, exit code 0, post-flight passed").
QString Last_Update_Text(const History_Entry& entry, const String_Table& strings);

// The command line's English.

// What is known of the device after an interrupted update: "not known whether the device got the
// images"; and the whole line, "interrupted: " before it.
QString Interrupted_Detail();
QString Interrupted_Outcome_Line();

// One entry of the history listing: "ended (exit code 0) after 3.2 s, post-flight passed", or the
// interrupted line.
QString Outcome_Line(const History_Entry& entry);

// The last update of a device in the fleet table: "2026-12-12 10:31:05 ended 0, post-flight
// passed".
QString Last_Update_Line(const History_Entry& entry);

} // namespace kt
