// SPDX-License-Identifier: MIT
#include "state/language_list.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "state/program_state.h"

namespace kt {

namespace {

// The regular "*.lng" files of a folder; writable_only leaves out those without write permission.
QStringList Files_Of(const QString& dir, bool writable_only)
{
    QStringList files;
    const QFileInfoList entries =
        QDir(dir).entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        // A link is skipped even when it points to a regular file, and only the owner's write bit
        // is looked at; with writable_only false every regular, non-link match is kept.
        if (!info.isFile() || info.isSymLink() || (writable_only && !(info.permissions() & QFileDevice::WriteOwner)))
            continue;
        files.append(info.fileName());
    }
    return files;
}

void Sort_Names(QStringList& files)
{
    // Names are ordered without regard to case first; equal names fall back to a case-sensitive
    // compare, so "A.lng" and "a.lng" always come out in that order, whatever order the folder
    // listed them in.
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

// The first of the folders that holds name, or the first folder when none does.
QString First_Holding(const QString& name, const QString& language_dir, const QStringList& shipped_dirs)
{
    for (const QString& dir : shipped_dirs) {
        // The user's own folder wins: once language_dir holds name this test never returns, and
        // the end returns language_dir. Otherwise the first shipped folder holding name is chosen.
        // Example: a name found only in the second shipped folder returns that folder.
        if (!QFileInfo::exists(Program_State::Join(language_dir, name)) &&
            QFileInfo::exists(Program_State::Join(dir, name)))
            return dir;
    }
    return language_dir;
}

} // namespace

QStringList Language_Files(const QString& language_dir)
{
    QStringList files = Files_Of(language_dir, true);
    Sort_Names(files);
    return files;
}

QStringList Language_Files(const QString& language_dir, const QStringList& shipped_dirs)
{
    QStringList files = Files_Of(language_dir, true);
    // User files come first, so a shipped file is added only when no listed file has the same
    // language name. The compare is case-sensitive, and an earlier shipped folder wins over a
    // later one.
    for (const QString& dir : shipped_dirs) {
        for (const QString& file : Files_Of(dir, false)) {
            const QString name = Language_Name_Of(file);
            const bool listed =
                std::any_of(files.begin(), files.end(), [&](const QString& f) { return Language_Name_Of(f) == name; });
            if (!listed)
                files.append(file);
        }
    }
    Sort_Names(files);
    return files;
}

QString Language_Name_Of(const QString& file_name)
{
    return file_name.left(file_name.size() - 4);
}

Language_Page Make_Language_Page(const QStringList& files, int page, const QString& language_dir,
                                 const QStringList& shipped_dirs)
{
    Language_Page result;
    const int n = static_cast<int>(files.size());
    result.Page = page;
    // Rounds up: 13 files give (13 + 5) / 6 = 3 pages, and 0 files give 0 pages.
    result.Pages = (n + Language_Page::Slots - 1) / Language_Page::Slots;
    result.Prev_Visible = page != 1;
    result.Next_Visible = page < result.Pages;
    const int first = Language_Page::Slots * (page - 1);
    // Page 3 of 13 files gives first = 12 and count = 1; a page past the end gets count 0 and
    // shows no slot.
    const int count = std::clamp(n - first, 0, Language_Page::Slots);
    const QString default_name = QStringLiteral("DefaultFlag.bmp");
    const QString default_flag =
        Program_State::Join(First_Holding(default_name, language_dir, shipped_dirs), default_name);
    for (int k = 0; k < count; ++k) {
        const QString name = Language_Name_Of(files.at(first + k));
        result.Names.append(name);
        const QString flag_name = name + QStringLiteral(".bmp");
        const QString own_flag = Program_State::Join(First_Holding(flag_name, language_dir, shipped_dirs), flag_name);
        // Each slot gets exactly one entry, possibly empty, so Pictures stays index-aligned with
        // Names.
        if (QFileInfo::exists(own_flag))
            result.Pictures.append(own_flag);
        else if (QFileInfo::exists(default_flag))
            result.Pictures.append(default_flag);
        else
            result.Pictures.append(QString());
    }
    return result;
}

} // namespace kt
