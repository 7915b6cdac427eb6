// SPDX-License-Identifier: MIT
#include "state/workspace.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "storage/bounded_file.h"
#include "storage/folders.h"
#include "state/program_state.h"
#include "text/text_ids.h"

namespace kt {

bool Is_Unsafe_Configuration_Name(const QString& name)
{
    if (name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return true;
    // Blanks at either end cannot be told apart in a list, and a line break or a tab breaks every
    // line that names the configuration.
    if (name != name.trimmed())
        return true;
    return std::any_of(name.begin(), name.end(), [](QChar c) {
        const QChar::Category category = c.category();
        return category == QChar::Other_Control || category == QChar::Separator_Line ||
               category == QChar::Separator_Paragraph;
    });
}

int Create_Configuration(Program_State& state, const QString& name)
{
    // A name of blanks only would make a folder that lists as an empty line.
    if (name.trimmed().isEmpty())
        return text::Conf_Name_Empty;
    const QString folder = Program_State::Join(state.Projects_Dir, name);
    if (Is_Unsafe_Configuration_Name(name))
        return text::Conf_Name_Invalid;
    // Only a folder of that name "already exists"; any other entry (a file, a link to nowhere)
    // simply keeps the folder from being created.
    const QFileInfo existing(folder);
    if (existing.isDir())
        return text::Conf_Name_Exists;
    if (existing.exists() || existing.isSymLink())
        return text::Conf_Name_Invalid;
    if (Make_Folder_Chain(state.Projects_Dir, folder) != 0)
        return text::Conf_Name_Invalid;
    // A bin that cannot be made now is reported by the compile, which writes into it.
    Make_Folder_Chain(folder, Program_State::Join(folder, QStringLiteral("bin")));
    state.Set_Active_Configuration(name);
    return 0;
}

namespace {

// A configuration folder that is a link (or a junction) could lead anywhere: it is never used.
bool Usable_Configuration(const Program_State& state, const QString& name)
{
    if (name.isEmpty() || Is_Unsafe_Configuration_Name(name))
        return false;
    const QString folder = Program_State::Join(state.Projects_Dir, name);
    return QFileInfo(folder).isDir() && !Is_Link(folder);
}

} // namespace

QStringList Load_Existing_Configuration(const QString& projects_dir)
{
    QStringList names =
        QDir(projects_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    // Folders the program would not create or open (a name it refuses) are not offered either.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString& n) {
                                   return n.startsWith(u'.') || Is_Unsafe_Configuration_Name(n) ||
                                          Is_Link(QDir(projects_dir).filePath(n));
                               }),
                names.end());
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

Qt::CaseSensitivity Configuration_Name_Case()
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

int Search_Open_Conf(const QStringList& list, const QString& name, Qt::CaseSensitivity cs)
{
    if (const qsizetype exact = list.indexOf(name); exact >= 0)
        return static_cast<int>(exact);
    if (cs == Qt::CaseSensitive)
        return -1;
    const QString wanted = name.toUpper();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].toUpper() == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

int Open_Preselection(const QStringList& list, const Program_State& state)
{
    if (list.isEmpty())
        return -1;
    QString active;
    const QString prefix = state.Projects_Dir + QDir::separator();
    if (state.Conf_Dir.startsWith(prefix))
        active = state.Conf_Dir.mid(prefix.size());
    const int found = Search_Open_Conf(list, active);
    return found >= 0 ? found : 0;
}

void Open_Configuration(Program_State& state, const QString& name)
{
    // The dialog keeps its last choice even when the list has since emptied; a folder that is
    // gone (or a name that would reach outside PROJECTS) leaves no configuration active rather
    // than one whose documents cannot be written.
    state.Set_Active_Configuration(Usable_Configuration(state, name) ? name : QString());
}

void Restore_Configuration(Program_State& state)
{
    const QString name = state.Conf_Name;
    state.Set_Active_Configuration(Usable_Configuration(state, name) ? name : QString());
}

} // namespace kt
