// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

struct Program_State;

// The answer "No" to the question whether to move the configurations of an earlier version, kept in
// the window-layout file beside the settings (the settings file keeps its fixed form).
inline constexpr char Projects_Move_Declined_Key[] = "Data/projects_move_declined";

bool Projects_Move_Declined(const Program_State& state);
// The error text, or empty.
QString Remember_Projects_Move_Declined(const Program_State& state);

// Whether the main window asks at start (Offer_Projects_Move with the old folder's configurations
// and the remembered answer).
bool Should_Offer_Projects_Move(const Program_State& state);

struct Projects_Move_Result final {
    QStringList moved; // the configurations now in Projects_Dir
    QStringList left;  // "name: reason" of those that stay in Old_Projects_Dir
};

// Moves every configuration of Old_Projects_Dir (as the open dialog lists them) into Projects_Dir,
// each folder whole through the storage layer, never over a configuration of the same name there
// (that one stays where it is, with its reason). The old folder itself stays.
Projects_Move_Result Move_Old_Projects(const Program_State& state);

} // namespace kt
