// SPDX-License-Identifier: MIT
#include "state/window_layout.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include "state/program_state.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "storage/folders.h"
#include "storage/os_error.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// The layout file lies in the same folder as the settings file. With no settings file the path is
// empty: Store_Window_Layout then reports Layout_No_Place, and Load_Window_Layout gives an empty
// layout.
QString Window_Layout_Path(const Program_State& state)
{
    if (state.Settings_File.isEmpty())
        return {};
    return Program_State::Join(QFileInfo(state.Settings_File).path(), QString::fromLatin1(Window_Layout_File_Name));
}

// Serialize and Parse both skip a key that fails here, so every line written can be read back. A
// key may not be empty and may not hold '=', because reading splits at the first '='. It may not
// hold any character below 0x20, which covers the line breaks that end a line.
static bool Valid_Key(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key)
        if (c == u'=' || c == u'\r' || c == u'\n' || c.unicode() < 0x20)
            return false;
    return true;
}

QByteArray Serialize_Window_Layout(const Window_Layout& layout)
{
    QByteArray bytes;
    for (auto it = layout.cbegin(); it != layout.cend(); ++it) {
        if (!Valid_Key(it.key()))
            continue;
        // The Base64 value holds no line break, so any bytes fit on one line; its '=' padding lies
        // after the first '=', so the key still splits cleanly.
        bytes += it.key().toUtf8() + '=' + it.value().toBase64() + '\n';
    }
    return bytes;
}

Window_Layout Parse_Window_Layout(const QByteArray& bytes)
{
    Window_Layout layout;
    for (QByteArray line : bytes.split('\n')) {
        line = line.trimmed();
        const qsizetype equals = line.indexOf('=');
        // Lines are trimmed first. A '#' line, a line without '=', and a line with an empty key
        // (equals == 0) are all skipped.
        if (line.isEmpty() || line.startsWith('#') || equals <= 0)
            continue;
        const QString key = QString::fromUtf8(line.left(equals));
        // For example, "FParGen/geometry=AAEC" gives the key "FParGen/geometry" and the bytes 00
        // 01 02. A value that is not valid Base64 drops the line. A later line with the same key
        // replaces the earlier one.
        const auto value =
            QByteArray::fromBase64Encoding(line.mid(equals + 1), QByteArray::AbortOnBase64DecodingErrors);
        if (!Valid_Key(key) || !value)
            continue;
        layout.insert(key, *value);
    }
    return layout;
}

Window_Layout Load_Window_Layout(const QString& path)
{
    if (path.isEmpty())
        return {};
    const File_Read read = Read_Bounded_File(path, Window_Layout_Max_Size);
    if (read.status != File_Read_Status::Ok)
        return {};
    return Parse_Window_Layout(read.bytes);
}

QString Store_Window_Layout(const Program_State& state, const Window_Layout& entries)
{
    const QString path = Window_Layout_Path(state);
    if (path.isEmpty())
        return Current_Text(text::Layout_No_Place);
    // The file is read again so that keys other windows stored since start-up survive the merge.
    const Window_Layout before = Load_Window_Layout(path);
    Window_Layout layout = before;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (Valid_Key(it.key()))
            layout.insert(it.key(), it.value());
    if (layout == before)
        return {};
    // For a per-user layout, the configuration folder and its parent are made when missing. ELOOP
    // is reported as a refused link.
    if (state.Layout == Data_Layout::Per_User) {
        const QString folder = QFileInfo(path).absolutePath();
        if (const int error = Make_Folder_Chain(QFileInfo(folder).absolutePath(), folder))
            return Write_Refusal(path, error == ELOOP ? Link_Refused_Reason() : Os_Error_Text(error));
    }
    return Atomic_Save(path, Serialize_Window_Layout(layout));
}

} // namespace kt
