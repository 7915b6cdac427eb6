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

// The children are parented to the dialog, which therefore owns them. Their texts are left empty
// here and filled by Set_Lang at the end, which needs every widget to exist first.
New_Project_Dialog::New_Project_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent)
    : QDialog(parent), State(state), Boxes(boxes)
{
    setObjectName(QStringLiteral("TFNew_Project"));
    Title_Bar = new Title_Panel(this);
    Name_Label = new QLabel(this);
    Name_Label->setObjectName(QStringLiteral("L_Name"));
    Name_Box = new QLineEdit(this);
    Name_Box->setObjectName(QStringLiteral("E_New_Proj"));
    Name_Box->setMinimumWidth(360);
    // Makes the label's mnemonic move the focus to the name box.
    Name_Label->setBuddy(Name_Box);
    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Ok_Button = buttons.Ok;
    Cancel_Button = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(Name_Label);
    body->addWidget(Name_Box);
    body->addSpacing(12);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Title_Bar);
    layout->addLayout(body);
    // The dialog keeps its layout's size and cannot be resized, so new, longer texts from Set_Lang
    // resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Ok_Button, &QPushButton::clicked, this, &New_Project_Dialog::Create_Project);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

// Can be called again after a language change; each text comes from State.Str, so the dialog
// follows the current language.
void New_Project_Dialog::Set_Lang()
{
    setWindowTitle(State.Str(text::New_Conf_Title));
    Title_Bar->Set_Title(State.Str(text::New_Conf_Heading));
    Name_Label->setText(State.Str(text::New_Conf_Name_Label));
    Name_Box->setToolTip(State.Str(text::New_Conf_Name_Tip));
    Ok_Button->setText(State.Str(text::New_Conf_Ok));
    Ok_Button->setToolTip(State.Str(text::New_Conf_Ok_Tip));
    Cancel_Button->setText(State.Str(text::New_Conf_Cancel));
    Cancel_Button->setToolTip(State.Str(text::New_Conf_Cancel_Tip));
}

void New_Project_Dialog::showEvent(QShowEvent* event)
{
    // Runs on each show, so the name typed the last time is gone and typing goes straight into the
    // box.
    Name_Box->clear();
    Name_Box->setFocus();
    QDialog::showEvent(event);
}

void New_Project_Dialog::Create_Project()
{
    // A result of 0 means the configuration was created. Any other value is a text id, which
    // State.Str turns into the error shown. The dialog then stays open so the name can be changed.
    const int refusal = Create_Configuration(State, Name_Box->text());
    if (refusal != 0) {
        Boxes.Error(State.Str(refusal));
        return;
    }
    // Reached only after success, so an accepted dialog means a configuration was created.
    accept();
}

} // namespace kt
