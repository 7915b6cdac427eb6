// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "gui/common/title_panel.h"

namespace kt {

// The title of the topic windows, in the style of every window: the software code (L_SW_Code),
// then the window's title (L_SW_Desc, texted by Set_Lang).
inline QWidget* Make_Topic_Title(QWidget* parent, QLabel*& code, QLabel*& desc)
{
    auto* title = new Title_Panel(parent, QStringLiteral("L_SW_Code"), QStringLiteral("L_SW_Desc"));
    title->layout()->setContentsMargins(4, 0, 4, 4); // the window's own margins stand around it
    code = title->Code();
    desc = title->Title();
    return title;
}

} // namespace kt
