// SPDX-License-Identifier: MIT
#include "storage/os_error.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kt {

QString Os_Error_Text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

#ifdef _WIN32

QString Windows_Error_Text(unsigned long error)
{
    wchar_t* text = nullptr;
    const DWORD size =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = size > 0 ? QString::fromWCharArray(text, static_cast<qsizetype>(size)).trimmed()
                               : QStringLiteral("system error %1").arg(error);
    if (text != nullptr)
        LocalFree(text);
    return message;
}

#endif

} // namespace kt
