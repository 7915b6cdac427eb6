// SPDX-License-Identifier: MIT
#include "storage/os_error.h"

#include <cstring>

namespace kt {

QString Os_Error_Text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace kt
