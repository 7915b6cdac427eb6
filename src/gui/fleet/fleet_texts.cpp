// SPDX-License-Identifier: MIT
#include "gui/fleet/fleet_texts.h"

#include "broker/broker_texts.h"
#include "text/text_ids.h"

namespace kt {

// Each named state returns its own index; Unknown breaks out to the shared return below, and so
// would any value outside the named enumerators, since the switch has no default.
int Change_Text_Id(Fleet_Device::Change change)
{
    switch (change) {
    case Fleet_Device::Change::First_Update:
        return text::Fleet_First_Update;
    case Fleet_Device::Change::Changed:
        return text::Fleet_Changed;
    case Fleet_Device::Change::Unchanged:
        return text::Fleet_Unchanged;
    case Fleet_Device::Change::Not_Passed:
        // Not_Passed maps to the plain "not passed" text here; the Fleet window's change cell
        // chooses between it and the interrupted text itself.
        return text::Fleet_Changed_Not_Passed;
    case Fleet_Device::Change::Unknown:
        break;
    }
    return text::Fleet_Change_Unknown;
}

// Sheet and History get their own texts; Missing, and any unlisted value, reach the "missing"
// index after the switch.
int Address_Source_Text_Id(Fleet_Device::Address_Source source)
{
    switch (source) {
    case Fleet_Device::Address_Source::Sheet:
        return text::Fleet_Address_From_Sheet;
    case Fleet_Device::Address_Source::History:
        return text::Fleet_Address_From_History;
    case Fleet_Device::Address_Source::Missing:
        break;
    }
    return text::Fleet_Address_Missing;
}

int Fleet_Status_Text_Id(Fleet_Status status)
{
    switch (status) {
    case Fleet_Status::Passed:
        return text::Fleet_Status_Passed;
    case Fleet_Status::Failed:
        return text::Fleet_Status_Failed;
    case Fleet_Status::Skipped_Address:
        return text::Fleet_Status_Skipped_Address;
    case Fleet_Status::Skipped_Unchanged:
        return text::Fleet_Status_Skipped_Unchanged;
    case Fleet_Status::Done_Earlier:
        return text::Fleet_Status_Done_Earlier;
    // Interrupted uses the History window's string index rather than a Fleet one, so both windows
    // show the same word.
    case Fleet_Status::Interrupted:
        return text::History_Interrupted;
    case Fleet_Status::Stopped:
        return text::Fleet_Status_Stopped;
    case Fleet_Status::To_Do:
        break;
    }
    return text::Fleet_Status_To_Do;
}

// Completed breaks out of the switch, so it shares the fall-through return with any value not
// named here.
int Fleet_Stop_Text_Id(Fleet_Run_Result::Stop stop)
{
    switch (stop) {
    case Fleet_Run_Result::Stop::Canary_Failed:
        return text::Fleet_Stop_Canary_Failed;
    case Fleet_Run_Result::Stop::Max_Failures:
        return text::Fleet_Stop_Max_Failures;
    case Fleet_Run_Result::Stop::Interrupted:
        return text::Fleet_Stop_Interrupted;
    case Fleet_Run_Result::Stop::Busy:
        return text::Fleet_Stop_Busy;
    case Fleet_Run_Result::Stop::Completed:
        break;
    }
    // A run that went through every device ended as a history entry ends.
    return text::History_Ended;
}

int Answers_Text_Id(bool answers)
{
    // The same lower-case yes and no as the Live Monitor's table cells.
    return answers ? text::Yes : text::No;
}

} // namespace kt
