// SPDX-License-Identifier: MIT
#include "update/update_outcome.h"

#include "text/text_ids.h"
#include "text/string_table.h"

namespace kt {

namespace {

// Whether the run failed: the updater could not be started, ended with an exit code other than 0
// or without one, or the device did not come back after it.
bool Failed(const History_Entry& entry)
{
    switch (entry.result) {
    case History_Entry::Result::Not_Started:
        return true;
    case History_Entry::Result::Ended:
        return entry.exit_code != 0 || entry.post_flight == History_Entry::Post_Flight::Failed;
    case History_Entry::Result::Pending:
    case History_Entry::Result::Time_Limit:
        break;
    }
    return false;
}

// The updater's part: "exit code 0", "no exit code", "not started", "still running after 150 s",
// "pending", or the interrupted line.
QString Updater_Text(const History_Entry& entry, const String_Table& strings)
{
    if (entry.interrupted)
        return strings[text::History_Interrupted];
    switch (entry.result) {
    case History_Entry::Result::Pending:
        return strings[text::History_Pending];
    case History_Entry::Result::Time_Limit:
        return strings[text::History_Still_Running];
    case History_Entry::Result::Not_Started:
        return strings[text::History_Not_Started];
    case History_Entry::Result::Ended:
        break;
    }
    return entry.exit_code ? strings[text::History_Exit_Code].arg(*entry.exit_code)
                           : strings[text::Outcome_No_Exit_Code];
}

// The verdict before the updater's part: "failed, exit code 3", "ended, exit code 0"; an entry
// still open (pending, interrupted, still running) has none.
QString Verdict_Text(const History_Entry& entry, const String_Table& strings)
{
    const QString updater = Updater_Text(entry, strings);
    if (entry.interrupted)
        return updater;
    if (Failed(entry))
        return strings[text::Fleet_Status_Failed] + QStringLiteral(", ") + updater;
    if (entry.result == History_Entry::Result::Ended)
        return strings[text::History_Ended] + QStringLiteral(", ") + updater;
    return updater;
}

} // namespace

QString Outcome_Text(const History_Entry& entry, const String_Table& strings)
{
    QString text = Verdict_Text(entry, strings);
    if (!entry.interrupted && entry.post_flight != History_Entry::Post_Flight::Not_Run)
        text += QStringLiteral(", ") +
                strings[entry.post_flight == History_Entry::Post_Flight::Passed ? text::Outcome_Post_Flight_Passed
                                                                                : text::Outcome_Post_Flight_Failed];
    return text;
}

QString Outcome_Text_With_Duration(const History_Entry& entry, const String_Table& strings)
{
    // The report gives the post-flight a column of its own.
    const QString text = Verdict_Text(entry, strings);
    if (entry.interrupted || entry.duration_ms < 0)
        return text;
    return strings[text::Report_Outcome_Duration].arg(text,
                                                      QString::number(double(entry.duration_ms) / 1000.0, 'f', 1));
}

QString Post_Flight_Text(const History_Entry& entry, const String_Table& strings)
{
    if (entry.post_flight == History_Entry::Post_Flight::Not_Run)
        return QStringLiteral("-");
    QString text = strings[entry.post_flight == History_Entry::Post_Flight::Passed ? text::Fleet_Status_Passed
                                                                                   : text::Fleet_Status_Failed];
    if (!entry.post_flight_text.isEmpty())
        text += QStringLiteral(": ") + entry.post_flight_text;
    return text;
}

QString Interrupted_Detail()
{
    return Current_Text(text::Update_Interrupted_Detail);
}

QString Interrupted_Outcome_Line()
{
    return Current_Text(text::History_Interrupted);
}

QString Outcome_Line(const History_Entry& entry)
{
    if (entry.interrupted)
        return Interrupted_Outcome_Line();
    QString text = Result_Name(entry.result);
    if (entry.exit_code)
        text += QStringLiteral(" (exit code %1)").arg(*entry.exit_code);
    if (entry.duration_ms >= 0)
        text += QStringLiteral(" after %1 s").arg(double(entry.duration_ms) / 1000.0, 0, 'f', 1);
    if (entry.post_flight != History_Entry::Post_Flight::Not_Run)
        text += QStringLiteral(", post-flight %1").arg(Post_Flight_Name(entry.post_flight));
    return text;
}

} // namespace kt
