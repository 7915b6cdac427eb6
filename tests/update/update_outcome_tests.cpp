// SPDX-License-Identifier: MIT
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "text/string_table.h"
#include "text/text_ids.h"
#include "update/preflight.h"
#include "update/update_outcome.h"

namespace kt {
namespace {

using Result = History_Entry::Result;
using Post_Flight = History_Entry::Post_Flight;

// Every wording of one entry side by side, in the program's own (English) texts: the windows, the
// report and the command line say the same of it, each in its own form.
TEST(UpdateOutcome, EachWordingOfAnEntry)
{
    // One entry's inputs beside the six wordings expected of it; last_line and last_text hold only
    // what follows the time, because the loop puts Local_Time_Text and a space in front of them
    // itself.
    struct Case {
        Result result;
        std::optional<int> exit_code;
        qint64 duration_ms;
        Post_Flight post_flight;
        bool interrupted;
        const char* text;          // Outcome_Text
        const char* with_duration; // Outcome_Text_With_Duration
        const char* post_flight_text;
        const char* line;      // Outcome_Line
        const char* last_line; // Last_Update_Line, after the time
        const char* last_text; // Last_Update_Text, after the time
    };
    // The rows show how the forms differ: with exit code 0 and a failed post-flight, Outcome_Text
    // says failed while Outcome_Line still says ended. 3250 ms reads as 3.3 s, with one decimal,
    // in the duration forms. A Time_Limit entry keeps its own 150 s text, and
    // Outcome_Text_With_Duration adds the measured duration after it.
    const Case cases[] = {
        {Result::Pending, std::nullopt, -1, Post_Flight::Not_Run, false, "pending", "pending", "-", "pending",
         "pending", "pending"},
        {Result::Ended, 0, 3250, Post_Flight::Passed, false, "ended, exit code 0, post-flight passed",
         "ended, exit code 0 after 3.3 s", "passed", "ended (exit code 0) after 3.3 s, post-flight passed",
         "ended 0, post-flight passed", "ended, exit code 0, post-flight passed"},
        {Result::Ended, 0, 2000, Post_Flight::Not_Run, false, "ended, exit code 0", "ended, exit code 0 after 2.0 s",
         "-", "ended (exit code 0) after 2.0 s", "ended 0", "ended, exit code 0"},
        // The updater ended with 0 but the device did not come back: the run failed.
        {Result::Ended, 0, 120000, Post_Flight::Failed, false, "failed, exit code 0, post-flight failed",
         "failed, exit code 0 after 120.0 s", "failed: no answer",
         "ended (exit code 0) after 120.0 s, post-flight failed", "ended 0, post-flight failed",
         "failed, exit code 0, post-flight failed"},
        {Result::Ended, 3, 2000, Post_Flight::Not_Run, false, "failed, exit code 3", "failed, exit code 3 after 2.0 s",
         "-", "ended (exit code 3) after 2.0 s", "ended 3", "failed, exit code 3"},
        {Result::Ended, std::nullopt, 1000, Post_Flight::Failed, false, "failed, no exit code, post-flight failed",
         "failed, no exit code after 1.0 s", "failed: no answer", "ended after 1.0 s, post-flight failed",
         "ended, post-flight failed", "failed, no exit code, post-flight failed"},
        {Result::Time_Limit, std::nullopt, 150000, Post_Flight::Not_Run, false, "still running after 150 s",
         "still running after 150 s after 150.0 s", "-", "time-limit after 150.0 s", "time-limit",
         "still running after 150 s"},
        {Result::Not_Started, std::nullopt, 0, Post_Flight::Not_Run, false, "failed, not started",
         "failed, not started after 0.0 s", "-", "not-started after 0.0 s", "not-started", "failed, not started"},
        // An interrupted entry says so whatever else it holds, without its duration.
        {Result::Pending, std::nullopt, 4000, Post_Flight::Not_Run, true,
         "interrupted: not known whether the device got the images",
         "interrupted: not known whether the device got the images", "-",
         "interrupted: not known whether the device got the images", "interrupted",
         "interrupted: not known whether the device got the images"},
    };
    // The functions given this table take their words from it; Outcome_Line and Last_Update_Line
    // are called without one, yet the rows expect the same English from them too.
    const String_Table s;
    for (const Case& c : cases) {
        History_Entry e;
        // One fixed UTC moment serves every row. The expected last-update texts are built from
        // Local_Time_Text of the same entry, so the machine's time zone cannot change the result.
        e.time = QDateTime(QDate(2026, 12, 12), QTime(10, 31, 5), QTimeZone::utc());
        e.result = c.result;
        e.exit_code = c.exit_code;
        e.duration_ms = c.duration_ms;
        e.post_flight = c.post_flight;
        // Only failed rows get a reason, which Post_Flight_Text shows as "failed: no answer"; a
        // passed post-flight reads just "passed" and one not run reads "-".
        if (c.post_flight == Post_Flight::Failed)
            e.post_flight_text = QStringLiteral("no answer");
        e.interrupted = c.interrupted;
        // A failing row is labelled by its expected Outcome_Line, which differs for every row.
        SCOPED_TRACE(c.line);
        const QString time = Local_Time_Text(e) + u' ';
        EXPECT_EQ(Outcome_Text(e, s), QString::fromUtf8(c.text));
        EXPECT_EQ(Outcome_Text_With_Duration(e, s), QString::fromUtf8(c.with_duration));
        EXPECT_EQ(Post_Flight_Text(e, s), QString::fromUtf8(c.post_flight_text));
        EXPECT_EQ(Outcome_Line(e), QString::fromUtf8(c.line));
        EXPECT_EQ(Last_Update_Line(e), time + QString::fromUtf8(c.last_line));
        EXPECT_EQ(Last_Update_Text(e, s), time + QString::fromUtf8(c.last_text));
    }
    // The line for interrupted entries is the table's History_Interrupted text, the same words the
    // interrupted row expects in every form but Last_Update_Line.
    EXPECT_EQ(Interrupted_Outcome_Line(), s[text::History_Interrupted]);
}

} // namespace
} // namespace kt
