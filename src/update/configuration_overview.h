// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "check/finding.h"

namespace kt {

struct History_Entry;
struct Program_State;

// How far one step of the work flow has come, as the main window marks it.
enum class Step_Mark {
    None,    // nothing to say yet (no configuration, no update so far): an open ring
    Done,    // a tick
    Warning, // an exclamation mark
    Failed,  // a cross
};

struct Step_State final {
    Step_Mark mark = Step_Mark::None;
    QString text;
};

// One line of the short summary of a configuration: a caption and its value.
struct Summary_Line final {
    QString caption;
    QString value;
};

// What the main window tells of the active configuration: the state of each step and a short
// summary of the parameters. No secret is ever part of it.
struct Configuration_Overview final {
    Step_State configuration; // open, and which
    Step_State documents;     // valid, with the count of findings
    Step_State images;        // compiled, and newer than both documents
    Step_State last_update;   // the newest history entry's outcome and time
    Finding_Counts counts;
    QList<Summary_Line> summary; // empty without a readable parameter document
};

// The mark of an update's outcome: failed when the updater could not start, ended with an exit
// code other than 0 or none, or the post-flight failed; a warning while it is still running or was
// interrupted; none while pending.
Step_Mark Update_Mark(const History_Entry& entry);

// Reads the overview of the state's active configuration: its documents (read and checked once),
// the times of its images and its update history. now: when certificates are judged.
Configuration_Overview Read_Configuration_Overview(const Program_State& state,
                                                   const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace kt
