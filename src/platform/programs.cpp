// SPDX-License-Identifier: MIT
#include "platform/programs.h"

#include <QDir>
#include <QFileInfo>

namespace kt {

namespace {

QString Native_Under(const QString& folder, const QString& name)
{
    // cleanPath resolves '.' and '..', so /usr/bin joined with ../libexec/kt40518 gives
    // /usr/libexec/kt40518.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).filePath(name)));
}

} // namespace

QString Program_File_Name(QLatin1StringView base_name)
{
#ifdef _WIN32
    return QString(base_name) + QStringLiteral(".exe");
#else
    return QString(base_name);
#endif
}

QString Updater_Program_Name()
{
    return Program_File_Name(QLatin1StringView("Ethernet_Update"));
}

QString Sibling_Program_Dir(const QString& program_dir, const QString& file_name)
{
    const QString beside = QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(program_dir)));
#ifndef _WIN32
    const QString private_dir =
        Native_Under(beside, QStringLiteral("../libexec/") + QLatin1StringView(Program_Folder_Name));
    // The private folder is chosen only when the file is missing beside program_dir and present
    // there. In every other case program_dir itself is returned, even when neither folder holds
    // the file.
    if (!QFileInfo::exists(Native_Under(beside, file_name)) && QFileInfo::exists(Native_Under(private_dir, file_name)))
        return private_dir;
#else
    // On Windows only program_dir is used, so the file name is not needed.
    Q_UNUSED(file_name);
#endif
    return beside;
}

QString Sibling_Program_Path(const QString& program_dir, const QString& file_name)
{
    return Native_Under(Sibling_Program_Dir(program_dir, file_name), file_name);
}

} // namespace kt
