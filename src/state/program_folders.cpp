// SPDX-License-Identifier: MIT
#include "state/program_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/programs.h"

namespace kt {

namespace {

QString Native_Clean(const QString& path)
{
    // cleanPath drops "." and ".." steps, doubled separators and a trailing separator before the
    // native separators go in, which gives the header's rule that folder texts never end in a
    // separator.
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString Under(const QString& folder, const QString& name)
{
    // The folder goes back to '/' form so QDir can join it; ".." steps in name are then resolved
    // by the text cleaning, not by the file system.
    return Native_Clean(QDir(QDir::fromNativeSeparators(folder)).filePath(name));
}

// The installed data folder of a program in <prefix>/bin, or of the updater in the package's
// private folder <prefix>/libexec/kt40518: <prefix>/share/kt40518. Empty when there is none.
QString Installed_Data_Dir(const QString& program_dir)
{
    const QString name = QLatin1StringView(Program_Data_Name);
    // The first of the two candidates that exists as a folder wins.
    for (const QString& up : {QStringLiteral("../share/"), QStringLiteral("../../share/")}) {
        const QString dir = Under(program_dir, up + name);
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return {};
}

} // namespace

Program_Folders Decide_Program_Folders(const QString& program_dir, const User_Places& places, bool program_dir_writable)
{
    Program_Folders f;
    f.Program_Dir = Native_Clean(program_dir);
    const QString installed_data = Installed_Data_Dir(f.Program_Dir);
    const bool installed = !installed_data.isEmpty();
    // Example: a writable folder outside an installed tree gives Portable; a read-only folder, or
    // any folder with the share data beside it, gives Per_User.
    f.Layout = (program_dir_writable && !installed) ? Data_Layout::Portable : Data_Layout::Per_User;

    // The updater lies beside the program; a Linux package may keep it in its private program folder
    // instead.
    f.Updater_Dir = Sibling_Program_Dir(f.Program_Dir, Updater_Program_Name());

    if (f.Layout == Data_Layout::Portable) {
        f.Master_Dir = Under(f.Program_Dir, QStringLiteral("MASTER"));
        f.Projects_Dir = Under(f.Program_Dir, QStringLiteral("PROJECTS"));
        f.Language_Dir = Under(f.Program_Dir, QStringLiteral("LANGUAGE"));
        f.Settings_File = Under(f.Program_Dir, QStringLiteral("Tessaro.xml"));
        f.Job_Dir = f.Program_Dir;
        f.Data_Place = f.Program_Dir;
        f.Projects_Place = f.Data_Place;
        // Portable returns here, so it never gets shipped language folders or an Old_Projects_Dir.
        return f;
    }

    const QString data = Under(places.Data_Home, QLatin1StringView(Program_Data_Name));
    f.Master_Dir = Under(data, QStringLiteral("MASTER"));
    f.Projects_Dir = Under(data, QStringLiteral("PROJECTS"));
    f.Language_Dir = Under(data, QStringLiteral("LANGUAGE"));
    f.Settings_File =
        Under(Under(places.Config_Home, QLatin1StringView(Program_Data_Name)), QStringLiteral("Tessaro.xml"));
    f.Job_Dir = data;
    f.Data_Place = Native_Clean(places.Data_Home);
    f.Projects_Place = f.Data_Place;
    // Only when there is a Documents folder does the data place's PROJECTS become the old
    // location, with the configurations moved to Documents; without one, Old_Projects_Dir stays
    // empty.
    if (!places.Documents.isEmpty()) {
        f.Old_Projects_Dir = f.Projects_Dir;
        f.Projects_Place = Native_Clean(places.Documents);
        f.Projects_Dir = Under(f.Projects_Place, QLatin1StringView(Documents_Folder_Name));
    }

    // The shipped languages: the installed tree's own first, then the platform's data folders.
    QStringList candidates;
    if (installed)
        candidates.append(Under(installed_data, QStringLiteral("LANGUAGE")));
    for (const QString& dir : places.Data_Dirs)
        candidates.append(Under(Under(dir, QLatin1StringView(Program_Data_Name)), QStringLiteral("LANGUAGE")));
    for (const QString& dir : candidates) {
        // Skips the user's own LANGUAGE folder, repeated entries and absent folders, keeping the
        // installed tree ahead of the platform's folders.
        if (dir != f.Language_Dir && !f.Shipped_Language_Dirs.contains(dir) && QFileInfo(dir).isDir())
            f.Shipped_Language_Dirs.append(dir);
    }
    return f;
}

bool Offer_Projects_Move(const QString& old_projects_dir, const QString& projects_dir, bool old_holds_configurations,
                         bool declined_before)
{
    // All four conditions must hold; an empty old folder means the layout has no earlier location.
    return !old_projects_dir.isEmpty() && old_projects_dir != projects_dir && old_holds_configurations &&
           !declined_before;
}

Program_Folders Decide_Program_Folders(const QString& program_dir)
{
    User_Places places;
    places.Data_Home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    places.Config_Home = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    places.Data_Dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The writable data place can head the standard list; it is dropped so that the user's own
    // folder is not searched again as an installed one.
    if (!places.Data_Dirs.isEmpty() && places.Data_Dirs.front() == places.Data_Home)
        places.Data_Dirs.removeFirst();
    places.Documents = User_Documents_Folder();
    return Decide_Program_Folders(program_dir, places, Is_Writable_Folder(program_dir));
}

} // namespace kt
