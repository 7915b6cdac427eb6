// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

// The table of every text the user sees, addressed by index. It starts with the English
// defaults (read when the table is first used); a language file replaces entries by index
// (languages/language_file.h).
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

  private:
    // A table takes the defaults when it is first used, so that one made just in case (a compile
    // that may need an error text) costs nothing until it is read.
    void Fill() const;

    mutable QStringList Texts;
    mutable int Count = 0;
    mutable bool Filled = false;
};

// The table of the program's language, for the code that has no table at hand (the storage layer's
// refusals, the platform's messages): the English defaults until the configurator or the command
// line sets the language it loaded. Read and set from any thread.
QString Current_Text(int index);
String_Table Current_Texts();
void Set_Current_Texts(const String_Table& table);

// A count in words with the form its number takes: the text of one ("%1 row in use") for 1 (and -1),
// of many ("%1 rows in use") for any other number, %1 filled with the number. The languages the
// program ships need no more forms.
QString Count_Text(const String_Table& table, int one, int many, qint64 count);

} // namespace kt
