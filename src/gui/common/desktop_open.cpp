// SPDX-License-Identifier: MIT
#include "gui/common/desktop_open.h"

#include <QDesktopServices>
#include <QDir>

#include "common/message_boxes.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// A box appears only when openUrl reports failure; the caller gets false and does not need to
// report the failure itself.
bool Open_On_Desktop(const QUrl& url, const String_Table& strings, Message_Boxes& boxes)
{
    if (QDesktopServices::openUrl(url))
        return true;
    // A local file is named in native separators (C:/a/b.pdf becomes C:\a\b.pdf on Windows),
    // anything else by its full address; that one text goes into the message and is also the path
    // handed to the box.
    const QString shown = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    boxes.Error_With_Path(strings[text::Open_Failed].arg(shown), shown);
    return false;
}

bool Open_File_On_Desktop(const QString& path, const String_Table& strings, Message_Boxes& boxes)
{
    return Open_On_Desktop(QUrl::fromLocalFile(path), strings, boxes);
}

} // namespace kt
