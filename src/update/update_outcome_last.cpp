// SPDX-License-Identifier: MIT
// The outcome of a device's last update with its time: a file of its own, because the time is
// the pre-flight's text, which the command-line program without the broker does not link (with
// the pre-flight comes the cryptography library).
#include "text/text_ids.h"
#include "update/preflight.h"
#include "update/update_outcome.h"

namespace kt {

QString Last_Update_Text(const History_Entry& entry, const String_Table& strings)
{
    return Local_Time_Text(entry) + u' ' + Outcome_Text(entry, strings);
}

QString Last_Update_Line(const History_Entry& entry)
{
    QString text = Local_Time_Text(entry) + u' ' + Shown_Result_Name(entry);
    if (entry.exit_code)
        text += QStringLiteral(" %1").arg(*entry.exit_code);
    if (entry.post_flight != History_Entry::Post_Flight::Not_Run)
        text += QStringLiteral(", post-flight ") + Post_Flight_Name(entry.post_flight);
    return text;
}

} // namespace kt
