// SPDX-License-Identifier: MIT
#include "state/language_list.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "state/program_state.h"

namespace kt {

QStringList Language_Files(const QString& language_dir)
{
    QStringList files;
    const QFileInfoList entries =
        QDir(language_dir)
            .entryInfoList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : entries) {
        if (!info.isFile() || info.isSymLink() || !(info.permissions() & QFileDevice::WriteOwner))
            continue;
        files.append(info.fileName());
    }
    std::stable_sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return files;
}

QString Language_Name_Of(const QString& file_name)
{
    return file_name.left(file_name.size() - 4);
}

Language_Page Make_Language_Page(const QStringList& files, int page, const QString& language_dir)
{
    Language_Page result;
    const int n = static_cast<int>(files.size());
    result.Page = page;
    result.Pages = (n + Language_Page::Slots - 1) / Language_Page::Slots;
    result.Prev_Visible = page != 1;
    result.Next_Visible = page < result.Pages;
    const int first = Language_Page::Slots * (page - 1);
    const int count = std::clamp(n - first, 0, Language_Page::Slots);
    const QString default_flag = Program_State::Join(language_dir, QStringLiteral("DefaultFlag.bmp"));
    for (int k = 0; k < count; ++k) {
        const QString name = Language_Name_Of(files.at(first + k));
        result.Names.append(name);
        const QString own_flag = Program_State::Join(language_dir, name + QStringLiteral(".bmp"));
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
