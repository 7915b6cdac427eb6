// SPDX-License-Identifier: MIT
#include "state/projects_move.h"

#include <cerrno>

#include "state/program_state.h"
#include "state/window_layout.h"
#include "state/workspace.h"
#include "storage/folders.h"
#include "storage/os_error.h"

namespace kt {

bool Projects_Move_Declined(const Program_State& state)
{
    // Only the exact value "yes" counts as declined.
    return Load_Window_Layout(Window_Layout_Path(state)).value(QString::fromLatin1(Projects_Move_Declined_Key)) ==
           "yes";
}

QString Remember_Projects_Move_Declined(const Program_State& state)
{
    return Store_Window_Layout(state, {{QString::fromLatin1(Projects_Move_Declined_Key), QByteArrayLiteral("yes")}});
}

bool Should_Offer_Projects_Move(const Program_State& state)
{
    // Returns early so that neither the old folder nor the layout file is read when there is no
    // other place to move from.
    if (state.Old_Projects_Dir.isEmpty() || state.Old_Projects_Dir == state.Projects_Dir)
        return false;
    return Offer_Projects_Move(state.Old_Projects_Dir, state.Projects_Dir,
                               !Load_Existing_Configuration(state.Old_Projects_Dir).isEmpty(),
                               Projects_Move_Declined(state));
}

Projects_Move_Result Move_Old_Projects(const Program_State& state)
{
    Projects_Move_Result result;
    const QStringList names = Load_Existing_Configuration(state.Old_Projects_Dir);
    // The folder chain is made once for all names; if this fails, every configuration lands in
    // left with the same error and nothing is moved.
    const int made = Make_Folder_Chain(state.Projects_Place, state.Projects_Dir);
    for (const QString& name : names) {
        // Each name gets its own result, and one failed move does not stop the rest.
        int error = made;
        if (error == 0)
            error = Move_Folder(Program_State::Join(state.Old_Projects_Dir, name),
                                Program_State::Join(state.Projects_Dir, name));
        if (error == 0)
            result.moved.append(name);
        else
            result.left.append(name + QStringLiteral(": ") + Os_Error_Text(error));
    }
    return result;
}

} // namespace kt
