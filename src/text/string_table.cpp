// SPDX-License-Identifier: MIT
#include "text/string_table.h"

#include <QDir>
#include <QFileInfo>
#include <QResource>
#include <QStringDecoder>

#include <cstring>

#include "storage/bounded_file.h"
#include "common/int_conversion.h"
#include "common/ip_address.h"

namespace kt {

namespace {

constexpr char16_t Pilcrow = u'\u00B6';

#ifndef Q_OS_WIN
// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr char16_t Cp1252_High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString Decode_Cp1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(QChar(b >= 0x80 && b < 0xA0 ? Cp1252_High[b - 0x80] : char16_t(b)));
    }
    return text;
}
#endif

// Bytes of a language file that are not UTF-8: on Windows in the system's ANSI code page, which
// Qt's system decoder reads there; elsewhere, where the system's own encoding is UTF-8, in
// Windows-1252, the code page such files were written in.
QString Decode_Ansi(QByteArrayView bytes)
{
#ifdef Q_OS_WIN
    QStringDecoder ansi(QStringDecoder::System);
    return ansi(bytes);
#else
    return Decode_Cp1252(bytes);
#endif
}

} // namespace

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

// The index before the tab of a resource line: plain decimal digits (as the resource writes
// them), anything else read as the language files read an index.
int Resource_Line_Index(QByteArrayView field)
{
    if (field.isEmpty() || field.size() > 9)
        return Str_To_Int_Def(QLatin1StringView(field), -1);
    int index = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return Str_To_Int_Def(QLatin1StringView(field), -1);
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

QString Decode_Language_Bytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(QByteArrayView(bytes).sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return Decode_Ansi(bytes);
}

void String_Table::Apply_Language_Text(const QString& text)
{
    Fill();
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos <= n) {
        // Lines end at CR, LF or CR LF.
        qsizetype end = pos;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = Trim_Controls(text.mid(pos, end - pos));
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            ++end;
        pos = end + 1;

        if (!line.startsWith(QStringLiteral("STR")))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        int index = -1;
        // The index stands from the fourth character up to the one before the blank before "=".
        if (equals >= 0 && equals - 4 > 0)
            index = Str_To_Int_Def(Trim_Controls(line.mid(3, equals - 4)), -1);
        if (index < 0 || index >= Count)
            continue;
        QString value = Trim_Controls(line.mid(equals + 1));
        if (value.isEmpty())
            continue;
        if (const qsizetype comment = value.indexOf(QStringLiteral("/#/")); comment >= 0) {
            value = Trim_Controls(value.left(comment));
            if (value.isEmpty())
                continue;
        }
        if (value.startsWith(Pilcrow))
            value.remove(0, 1);
        if (const qsizetype mark = value.indexOf(Pilcrow); mark >= 0)
            value.truncate(mark);
        Texts[index] = value;
    }
}

bool String_Table::Load_Language_File(const QString& path)
{
    const File_Read read = Read_Bounded_File(path);
    if (read.status != File_Read_Status::Ok)
        return false;
    Apply_Language_Text(Decode_Language_Bytes(read.bytes));
    return true;
}

QString Language_File_Path(const QString& language_dir, const QString& language_name)
{
    // The options dialog lists "*.lng" in any case, so "Deutsch.LNG" is listed as Deutsch; the
    // name itself must match exactly, only its extension may differ in case. The file is named as
    // the folder spells it, also where the file system ignores case.
    const QStringList files =
        QDir(language_dir).entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& file : files) {
        if (file.size() == language_name.size() + 4 && file.startsWith(language_name))
            return language_dir + QDir::separator() + file;
    }
    // A name that differs only in case, where the file system ignores case.
    const QString exact = language_dir + QDir::separator() + language_name + QStringLiteral(".lng");
    if (QFileInfo::exists(exact))
        return exact;
    return {};
}

void Init_Language(String_Table& table, const QString& language_dir, QString& language_name)
{
    Init_Language(table, QStringList{language_dir}, language_name);
}

QString Language_File_Path(const QStringList& language_dirs, const QString& language_name)
{
    for (const QString& dir : language_dirs) {
        if (QString path = Language_File_Path(dir, language_name); !path.isEmpty())
            return path;
    }
    return {};
}

void Init_Language(String_Table& table, const QStringList& language_dirs, QString& language_name)
{
    table.Load_Default_Strings();
    if (const QString chosen = Language_File_Path(language_dirs, language_name); !chosen.isEmpty()) {
        table.Load_Language_File(chosen);
        return;
    }
    language_name = QStringLiteral("English");
    if (const QString english = Language_File_Path(language_dirs, language_name); !english.isEmpty())
        table.Load_Language_File(english);
}

QString Language_Template(const String_Table& table)
{
    QString out;
    out += QStringLiteral("; KT40518 language file. Lines: STR<index> = <text>\r\n");
    out +=
        QStringLiteral("; A text that begins or ends with a blank is protected by a leading or trailing \u00B6.\r\n");
    for (int i = 0; i < table.String_Count(); ++i) {
        QString text = table[i];
        const bool lead = !text.isEmpty() && text.front().unicode() <= 0x20;
        const bool trail = !text.isEmpty() && text.back().unicode() <= 0x20;
        if (lead || text.startsWith(Pilcrow))
            text.prepend(Pilcrow);
        if (trail)
            text.append(Pilcrow);
        if (text.isEmpty())
            text = QString(Pilcrow);
        out += QStringLiteral("STR%1 = %2\r\n").arg(i).arg(text);
    }
    return out;
}

QString Count_Text(const String_Table& table, int one, int many, qint64 count)
{
    return table[count == 1 || count == -1 ? one : many].arg(count);
}

} // namespace kt
