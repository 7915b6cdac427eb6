// SPDX-License-Identifier: MIT
#pragma once

// String-table indices of the row copy and paste texts. They sit beside the rows rather than in
// text/text_ids.h because common/ sits below text/.
namespace kt::text {

inline constexpr int Rows_Overwrite_Question = 1100; // Row Already used. Do you want to overwrite the values?
inline constexpr int Rows_Copy_Invalid = 1101;       // Error in the Copy values!!! Copy a valid row before Paste it
inline constexpr int Rows_Copy_First = 1102;         // Error!!! Copy a valid row before Paste it

} // namespace kt::text
