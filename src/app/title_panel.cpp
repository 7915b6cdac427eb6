// SPDX-License-Identifier: MIT
#include "app/title_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "state/program_state.h"

namespace kt {

// Sets a bold font of the given point size and a mid-grey text colour. The title panel uses it at
// 18 points.
void Style_Code_Label(QLabel* label, int point_size)
{
    QFont font = label->font();
    font.setPointSize(point_size);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(palette);
}

Title_Panel::Title_Panel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("P_Title"));
    setFrameShape(QFrame::StyledPanel);
    // Without auto-fill the palette's light grey window colour would not be painted behind the
    // labels.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF4));
    setPalette(palette);

    L_Code = new QLabel(Software_Code, this);
    L_Code->setObjectName(QStringLiteral("L_SW_Code"));
    Style_Code_Label(L_Code, 18);
    L_Title = new QLabel(this);
    L_Title->setObjectName(QStringLiteral("L_Title"));
    QFont font = L_Title->font();
    // The title is two points larger than the label's default font.
    font.setPointSize(font.pointSize() + 2);
    L_Title->setFont(font);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(L_Code);
    layout->addSpacing(16);
    // The title has stretch 1, so it takes all the width that the code label and the 16-pixel gap
    // leave.
    layout->addWidget(L_Title, 1);
}

Ok_Cancel_Row Make_Ok_Cancel(QWidget* parent)
{
    // The buttons are children of parent, but the row layout has no parent. The caller must add
    // the row to a layout, as TFOpenConf does. The button texts are left for the caller to set.
    Ok_Cancel_Row buttons{new QPushButton(parent), new QPushButton(parent), new QHBoxLayout};
    buttons.Ok->setObjectName(QStringLiteral("Btn_OK"));
    buttons.Ok->setDefault(true);
    buttons.Cancel->setObjectName(QStringLiteral("Btn_Cancel"));
    buttons.Row->addStretch(1);
    buttons.Row->addWidget(buttons.Ok);
    buttons.Row->addWidget(buttons.Cancel);
    return buttons;
}

void Title_Panel::Set_Title(const QString& title)
{
    L_Title->setText(title);
}

} // namespace kt
