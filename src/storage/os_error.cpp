// SPDX-License-Identifier: MIT
#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

#include <cstring>

#ifdef Q_OS_WIN
#include <cerrno>

#include "storage/windows_files.h"
#endif

namespace kt {

#ifdef Q_OS_WIN

namespace {

// The Windows error of the same meaning as an error number the storage layer passes on.
DWORD Windows_Code(int error)
{
    // A negative number is a Windows code that Error_Number passed on negated, so negating it
    // again gives the code back; for example, -5 becomes 5.
    if (error < 0)
        return static_cast<DWORD>(-error);
    switch (error) {
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    default:
        // Any other errno value has no Windows counterpart here, and 0 sends Os_Error_Text
        // straight to strerror.
        return 0;
    }
}

} // namespace

QString Os_Error_Text(int error)
{
    const DWORD code = Windows_Code(error);
    if (code != 0) {
        wchar_t* text = nullptr;
        // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its pointer
        // through the address passed in, which is why &text is cast; LocalFree releases it.
        const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                                  FORMAT_MESSAGE_IGNORE_INSERTS,
                                              nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length > 0 && text != nullptr) {
            QString message = QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed();
            ::LocalFree(text);
            // The system's sentences end with a full stop; the program's messages go on after them.
            if (message.endsWith(u'.'))
                message.chop(1);
            if (!message.isEmpty())
                return message;
        }
        if (text != nullptr)
            ::LocalFree(text);
        // strerror has no meaning for a negated Windows code, so when the system gives no message
        // the program's own text carries the numeric code instead.
        if (error < 0)
            return Current_Text(text::Storage_System_Error).arg(code);
    }
    // This is reached by errno values without a Windows counterpart, and by mapped ones whose
    // system message came back empty.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString Windows_Error_Text(unsigned long error)
{
    // Negating gives the code the same form that Error_Number gives unmapped codes, so
    // Os_Error_Text takes its Windows branch.
    return Os_Error_Text(-static_cast<int>(error));
}

#else

QString Os_Error_Text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

#endif

} // namespace kt
