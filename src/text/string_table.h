// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

// The table of every text the user sees, addressed by index. It starts with the English
// defaults (read when the table is first used); a language file replaces entries by index.
class String_Table final {
  public:
    static constexpr int Default_Count = 5000;

    String_Table();

    // The text of an index; an index outside the table is a programming error.
    const QString& operator[](int index) const;
    const QString& Get(int index) const { return (*this)[index]; }
    int String_Count() const
    {
        Fill();
        return Count;
    }
    void Set(int index, const QString& text);

    // Empties the table and fills it with the 5000 English defaults.
    void Load_Default_Strings();

    // Applies a language file: entries named by its lines are replaced, bad lines are skipped.
    // A file that cannot be read changes nothing. Returns false when the file could not be read.
    bool Load_Language_File(const QString& path);

    // Applies the lines of a language file that is already decoded.
    void Apply_Language_Text(const QString& text);

  private:
    // A table takes the defaults when it is first used, so that one made just in case (a compile
    // that may need an error text) costs nothing until it is read.
    void Fill() const;

    mutable QStringList Texts;
    mutable int Count = 0;
    mutable bool Filled = false;
};

// Decodes the bytes of a language file: a byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE;
// without one, UTF-8 when the bytes are valid UTF-8, otherwise the system's ANSI code page on
// Windows and Windows-1252 elsewhere.
QString Decode_Language_Bytes(const QByteArray& bytes);

// The file of a language: Language_Dir/Language_Name.lng, its extension in any case (as the list of
// languages shows it); empty when there is none.
QString Language_File_Path(const QString& language_dir, const QString& language_name);

// Defaults, then the language file Language_Dir/Language_Name.lng; when that file does not exist,
// Language_Name becomes "English" and English.lng is applied when it exists.
void Init_Language(String_Table& table, const QString& language_dir, QString& language_name);

// The same over several folders, the first that holds the language winning: the user's own
// language folder first, then the installed ones.
QString Language_File_Path(const QStringList& language_dirs, const QString& language_name);
void Init_Language(String_Table& table, const QStringList& language_dirs, QString& language_name);

// The default table written as a language file, one "STR<index> = <text>" line per entry, with
// "¶" protecting blanks at either end; Load_Language_File reads it back to the same table.
QString Language_Template(const String_Table& table);

// A count in words with the form its number takes: the text of one ("%1 row in use") for 1 (and -1),
// of many ("%1 rows in use") for any other number, %1 filled with the number. The languages the
// program ships need no more forms.
QString Count_Text(const String_Table& table, int one, int many, qint64 count);

} // namespace kt
