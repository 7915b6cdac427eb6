// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace kt {

// The language files of a folder: regular "*.lng" files that may be written (read-only ones are
// left out), hidden ones included, sorted without regard to case.
QStringList Language_Files(const QString& language_dir);

// The user's language files as above, together with the installed ones of shipped_dirs (listed
// whatever their permissions; a user's file of the same name wins).
QStringList Language_Files(const QString& language_dir, const QStringList& shipped_dirs);

// What one page of the language list shows.
struct Language_Page final {
    static constexpr int Slots = 6;
    int Page = 1;
    int Pages = 0;
    bool Prev_Visible = false;
    bool Next_Visible = false;
    QStringList Names;    // the languages of the page's visible slots, in slot order
    QStringList Pictures; // per visible slot: the flag picture's path, or empty when there is none
};

// Page p (from 1) of the list of language files.
// Flags are looked for in language_dir, then in shipped_dirs.
Language_Page Make_Language_Page(const QStringList& files, int page, const QString& language_dir,
                                 const QStringList& shipped_dirs = {});

// The language name of a file name: without its last four characters (".lng").
QString Language_Name_Of(const QString& file_name);

} // namespace kt
