// SPDX-License-Identifier: MIT
#include "text/string_table.h"

#include <QResource>

#include <cstring>
#include <mutex>

namespace kt {

String_Table::String_Table() = default;

const QString& String_Table::operator[](int index) const
{
    Fill();
    Q_ASSERT(index >= 0 && index < Texts.size());
    return Texts.at(index);
}

void String_Table::Set(int index, const QString& text)
{
    Fill();
    if (index >= 0 && index < Texts.size())
        Texts[index] = text;
}

namespace {

// The index before the tab of a resource line: plain decimal digits, as the build checks them
// (scripts/text_ids.py); -1 for anything else.
int Resource_Line_Index(QByteArrayView field)
{
    if (field.isEmpty() || field.size() > 9)
        return -1;
    int index = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return -1;
        index = index * 10 + (c - '0');
    }
    return index;
}

// The defaults, read from the resource once; every table starts as a shared copy of them. The
// resource is stored uncompressed and read in place, line by line: this runs at every start-up,
// before the first window is shown.
const QStringList& Default_Strings()
{
    static const QStringList defaults = [] {
        QResource resource(QStringLiteral(":/text/strings.tsv"));
        // A compressed resource (another build's choice) is still read, through its bytes.
        const QByteArray bytes = resource.compressionAlgorithm() == QResource::NoCompression
                                     ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                                               static_cast<qsizetype>(resource.size()))
                                     : resource.uncompressedData();
        // The many unused entries (a single blank) share one text instead of each making its own:
        // the table starts as blanks and the lines with a text fill in theirs.
        const QString blank = QStringLiteral(" ");
        QStringList texts(String_Table::Default_Count, blank);
        int next = 0; // the resource lists every index in order; a line out of order is skipped
        const char* pos = bytes.constData();
        const char* const end = pos + bytes.size();
        while (pos < end && next < String_Table::Default_Count) {
            const auto* newline = static_cast<const char*>(std::memchr(pos, '\n', static_cast<size_t>(end - pos)));
            const char* const line_end = newline ? newline : end;
            const char* const line = pos;
            pos = newline ? newline + 1 : end;
            const auto* tab = static_cast<const char*>(std::memchr(line, '\t', static_cast<size_t>(line_end - line)));
            if (!tab || Resource_Line_Index(QByteArrayView(line, tab)) != next)
                continue;
            const QByteArrayView text(tab + 1, line_end);
            if (!(text.size() == 1 && text.front() == ' '))
                texts[next] = QString::fromUtf8(text);
            ++next;
        }
        return texts;
    }();
    return defaults;
}

} // namespace

void String_Table::Load_Default_Strings()
{
    Texts = Default_Strings();
    Count = Default_Count;
    Filled = true;
}

void String_Table::Fill() const
{
    if (Filled)
        return;
    Texts = Default_Strings();
    Count = Default_Count;
    Filled = true;
}

namespace {

std::mutex& Current_Lock()
{
    static std::mutex lock;
    return lock;
}

String_Table& Current_Table()
{
    static String_Table table;
    return table;
}

} // namespace

QString Current_Text(int index)
{
    const std::lock_guard hold(Current_Lock());
    return Current_Table()[index];
}

String_Table Current_Texts()
{
    const std::lock_guard hold(Current_Lock());
    // Filled under the lock, so that no copy fills the shared table again.
    Current_Table().String_Count();
    return Current_Table();
}

void Set_Current_Texts(const String_Table& table)
{
    table.String_Count();
    const std::lock_guard hold(Current_Lock());
    Current_Table() = table;
}

QString Count_Text(const String_Table& table, int one, int many, qint64 count)
{
    return table[count == 1 || count == -1 ? one : many].arg(count);
}

} // namespace kt
