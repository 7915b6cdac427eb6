// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

// The operating system's own text for an error number (errno), in the user's locale. The one
// place that turns a system error into words.
QString Os_Error_Text(int error);

#ifdef _WIN32
// The same for a Windows error code (GetLastError), in the user's language.
QString Windows_Error_Text(unsigned long error);
#endif

} // namespace kt
