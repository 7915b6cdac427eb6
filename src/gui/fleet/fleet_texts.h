// SPDX-License-Identifier: MIT
#pragma once

#include "fleet/fleet_plan.h"
#include "fleet/fleet_run.h"

namespace kt {

// The Fleet window's texts for the fleet's states, as string table indices. The core keeps its
// English names for the command line, the report and the progress file; the window shows these.
int Change_Text_Id(Fleet_Device::Change change);                 // "first update", "changed (%1)", ...
int Address_Source_Text_Id(Fleet_Device::Address_Source source); // "from the sheet", ...
int Fleet_Status_Text_Id(Fleet_Status status);                   // "to do", "passed", ...
int Fleet_Stop_Text_Id(Fleet_Run_Result::Stop stop);             // "ended", "stopped: ...", ...
int Answers_Text_Id(bool answers);                               // "yes", "no"

} // namespace kt
