// SPDX-License-Identifier: MIT
#include "gui/common/title_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/product_info.h"

namespace kt {

void Style_Code_Label(QLabel* label)
{
    QFont font = label->font();
    font.setPointSize(Title_Code_Point_Size);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(palette);
}

void Style_Title_Label(QLabel* label)
{
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + 2);
    label->setFont(font);
}

Title_Panel::Title_Panel(QWidget* parent, const QString& code_name, const QString& title_name) : QWidget(parent)
{
    setObjectName(QStringLiteral("P_Title"));
    L_Code = new QLabel(Software_Code, this);
    L_Code->setObjectName(code_name);
    Style_Code_Label(L_Code);
    L_Title = new QLabel(this);
    L_Title->setObjectName(title_name);
    Style_Title_Label(L_Title);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 6);
    layout->setSpacing(0);
    layout->addWidget(L_Code);
    layout->addWidget(L_Title);
}

void Title_Panel::Set_Title(const QString& title)
{
    L_Title->setText(title);
}

Ok_Cancel_Row Make_Ok_Cancel(QWidget* parent)
{
    Ok_Cancel_Row buttons{new QPushButton(parent), new QPushButton(parent), new QHBoxLayout};
    buttons.Ok->setObjectName(QStringLiteral("Btn_OK"));
    buttons.Ok->setDefault(true);
    buttons.Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    buttons.Row->addStretch(1);
    buttons.Row->addWidget(buttons.Ok);
    buttons.Row->addWidget(buttons.Cancel);
    return buttons;
}

} // namespace kt
