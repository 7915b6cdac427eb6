// SPDX-License-Identifier: MIT
#include "gui/common/title_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "common/product_info.h"
#include "gui/common/palette_colors.h"

namespace kt {

void Style_Code_Label(QLabel* label)
{
    // The window's own type, in bold: a mark beside the title, not a heading over the work.
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    Set_Text_Tone(label, Tone::Software_Code);
}

void Style_Title_Label(QLabel* label)
{
    // The window's own type, as the label inherits it: nothing larger or greyer.
    (void)label;
}

Title_Panel::Title_Panel(QWidget* parent, const QString& code_name, const QString& title_name) : QWidget(parent)
{
    setObjectName(QStringLiteral("P_Title"));
    Code_Label = new QLabel(Software_Code, this);
    Code_Label->setObjectName(code_name);
    Style_Code_Label(Code_Label);
    Title_Label = new QLabel(this);
    Title_Label->setObjectName(title_name);
    Style_Title_Label(Title_Label);

    // One line of the window's type: the code, then the title on the same baseline.
    Code_Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Title_Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    layout->addWidget(Code_Label);
    layout->addWidget(Title_Label, 1);
}

void Title_Panel::Set_Title(const QString& title)
{
    Title_Label->setText(title);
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
