// SPDX-License-Identifier: MIT
#include "gui/app/new_project_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/program_state.h"
#include "gui/common/title_panel.h"
#include "state/workspace.h"
#include "common/message_boxes.h"
#include "text/text_ids.h"

namespace kt {

New_Project_Dialog::New_Project_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes)
{
    setObjectName(QStringLiteral("TFNew_Project"));
    P_Title = new Title_Panel(this);
    L_Name = new QLabel(this);
    L_Name->setObjectName(QStringLiteral("L_Name"));
    E_New_Proj = new QLineEdit(this);
    E_New_Proj->setObjectName(QStringLiteral("E_New_Proj"));
    E_New_Proj->setMinimumWidth(360);
    L_Name->setBuddy(E_New_Proj);
    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Btn_OK = buttons.Ok;
    Btn_Cancel = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(L_Name);
    body->addWidget(E_New_Proj);
    body->addSpacing(12);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(P_Title);
    layout->addLayout(body);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Btn_OK, &QPushButton::clicked, this, &New_Project_Dialog::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void New_Project_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::New_Conf_Title));
    P_Title->Set_Title(State.Str(text::New_Conf_Heading));
    L_Name->setText(State.Str(text::New_Conf_Name_Label));
    E_New_Proj->setToolTip(State.Str(text::New_Conf_Name_Tip));
    Btn_OK->setText(State.Str(text::New_Conf_Ok));
    Btn_OK->setToolTip(State.Str(text::New_Conf_Ok_Tip));
    Btn_Cancel->setText(State.Str(text::New_Conf_Cancel));
    Btn_Cancel->setToolTip(State.Str(text::New_Conf_Cancel_Tip));
}

void New_Project_Dialog::showEvent(QShowEvent* event)
{
    E_New_Proj->clear();
    E_New_Proj->setFocus();
    QDialog::showEvent(event);
}

void New_Project_Dialog::Btn_OKClick()
{
    const int refusal = Create_Configuration(State, E_New_Proj->text());
    if (refusal != 0) {
        Boxes.Error(State.Str(refusal));
        return;
    }
    accept();
}

} // namespace kt
