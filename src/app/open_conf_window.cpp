// SPDX-License-Identifier: MIT
#include "app/open_conf_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/program_state.h"
#include "app/title_panel.h"
#include "state/workspace.h"

namespace kt {

TFOpenConf::TFOpenConf(Program_State& state, QWidget* parent) : QDialog(parent), State(state)
{
    setObjectName(QStringLiteral("TFOpenConf"));
    P_Title = new Title_Panel(this);
    L_List = new QLabel(this);
    L_List->setObjectName(QStringLiteral("L_List"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    L_List->setBuddy(ListBox1);
    const Ok_Cancel_Row buttons = Make_Ok_Cancel(this);
    Btn_OK = buttons.Ok;
    Btn_Cancel = buttons.Cancel;

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 12, 16, 12);
    body->addWidget(L_List);
    body->addWidget(ListBox1, 1);
    body->addLayout(buttons.Row);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(P_Title);
    layout->addLayout(body, 1);
    resize(460, 420);

    // Name_Conf follows the selected row. A row outside SL, such as the -1 that an emptied list
    // reports, leaves Name_Conf unchanged.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < SL.size())
            Name_Conf = SL.at(row);
    });
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    Set_Lang();
}

void TFOpenConf::Set_Lang()
{
    setWindowTitle(State.Str(200));
    P_Title->Set_Title(State.Str(201));
    L_List->setText(State.Str(202));
    ListBox1->setToolTip(State.Str(205));
    Btn_OK->setText(State.Str(203));
    Btn_OK->setToolTip(State.Str(206));
    Btn_Cancel->setText(State.Str(204));
    Btn_Cancel->setToolTip(State.Str(207));
}

// The caller must pass a row inside SL, since SL.at is used. Name_Conf is set here too, because
// setting the row that is already current fires no currentRowChanged.
void TFOpenConf::Select_Row(int row)
{
    ListBox1->setCurrentRow(row);
    Name_Conf = SL.at(row);
}

void TFOpenConf::showEvent(QShowEvent* event)
{
    // The list is read again from the projects directory each time the dialog is shown, so
    // configurations saved since the last showing appear.
    SL = Load_Existing_Configuration(State.Projects_Dir);
    // Signals are blocked while the list is cleared and refilled, so that these row changes never
    // reach Name_Conf.
    ListBox1->blockSignals(true);
    ListBox1->clear();
    ListBox1->addItems(SL);
    ListBox1->blockSignals(false);
    // A negative row from Open_Preselection selects nothing and leaves Name_Conf as it was.
    const int row = Open_Preselection(SL, State);
    if (row >= 0)
        Select_Row(row);
    ListBox1->setFocus();
    QDialog::showEvent(event);
}

} // namespace kt
