// SPDX-License-Identifier: MIT
#pragma once

#include <QUrl>

namespace kt {

class Message_Boxes;
class String_Table;

// Opens a file, a folder or a web address with the desktop's own program for it (the browser, the
// PDF viewer, the file manager). When the desktop cannot (no program for it, no desktop at all),
// one error box says so and names it, with a button that copies its path (a file's in the
// platform's separators) or its address. Returns whether the desktop took it.
bool Open_On_Desktop(const QUrl& url, const String_Table& strings, Message_Boxes& boxes);

// The same for a file or a folder of this computer.
bool Open_File_On_Desktop(const QString& path, const String_Table& strings, Message_Boxes& boxes);

} // namespace kt
