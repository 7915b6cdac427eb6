// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

// The operating system's own text for an error number (errno), in the user's locale. The one
// place that turns a system error into words. On Windows the storage layer passes a Windows error
// on as the errno value of the same meaning where the program tells errors apart (EEXIST,
// ENOTEMPTY, ...) and otherwise as its negated code; both read as the system's own message.
QString Os_Error_Text(int error);

#ifdef _WIN32
// The same for a Windows error code (GetLastError), in the user's language.
QString Windows_Error_Text(unsigned long error);
#endif

} // namespace kt
