// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include "state/program_state.h"

namespace kt {

// The title strip of the topic windows: the software code in bold, then the window's title
// (L_SW_Desc, texted by Set_Lang).
inline QWidget* Make_Topic_Title(QWidget* parent, QLabel*& code, QLabel*& desc)
{
    auto* title = new QWidget(parent);
    title->setObjectName(QStringLiteral("P_Title"));
    code = new QLabel(Software_Code, title);
    code->setObjectName(QStringLiteral("L_SW_Code"));
    QFont code_font = code->font();
    code_font.setBold(true);
    code_font.setPointSizeF(code_font.pointSizeF() * 1.4);
    code->setFont(code_font);
    desc = new QLabel(title);
    desc->setObjectName(QStringLiteral("L_SW_Desc"));
    auto* layout = new QHBoxLayout(title);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(code);
    layout->addSpacing(12);
    layout->addWidget(desc, 1);
    return title;
}

} // namespace kt
