// SPDX-License-Identifier: MIT
#include "platform/programs.h"

namespace kt {

QString Updater_Program_Name()
{
#ifdef _WIN32
    return QStringLiteral("Ethernet_Update.exe");
#else
    return QStringLiteral("Ethernet_Update");
#endif
}

} // namespace kt
