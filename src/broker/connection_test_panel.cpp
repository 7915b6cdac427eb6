// SPDX-License-Identifier: MIT
#include "broker/connection_test_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "broker/broker_texts.h"
#include "broker/connection_test.h"
#include "text/string_table.h"

namespace kt {

using namespace broker_text;

namespace {

// Maps a step's state to the colour of its line. Any state other than passed, failed or running
// falls to the default grey.
QColor Colour_Of(Step_State state)
{
    switch (state) {
    case Step_State::Passed:
        return QColor(0, 128, 0);
    case Step_State::Failed:
        return QColor(192, 0, 0);
    case Step_State::Running:
        return QColor(0, 0, 160);
    default:
        return QColor(96, 96, 96);
    }
}

} // namespace

// Builds a row of the two buttons and the result label, which takes the spare width, above a step
// list that stays hidden until the first test. The runner is created with this panel as its
// parent. Source is called only when the test button is pressed.
Connection_Test_Panel::Connection_Test_Panel(const String_Table& strings, std::function<Broker_Settings()> source,
                                             QWidget* parent)
    : QWidget(parent), Strings(strings), Source(std::move(source))
{
    setObjectName(QStringLiteral("P_Test_Connection"));
    Runner = new Connection_Test(strings, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    auto* buttons = new QHBoxLayout;
    Btn_Test_Connection = new QPushButton(this);
    Btn_Test_Connection->setObjectName(QStringLiteral("Btn_Test_Connection"));
    Btn_Stop_Test = new QPushButton(this);
    Btn_Stop_Test->setObjectName(QStringLiteral("Btn_Stop_Test"));
    // Stop is disabled until a test starts. Show_Finished and Clear disable it again.
    Btn_Stop_Test->setEnabled(false);
    L_Test_Result = new QLabel(this);
    L_Test_Result->setObjectName(QStringLiteral("L_Test_Result"));
    buttons->addWidget(Btn_Test_Connection);
    buttons->addWidget(Btn_Stop_Test);
    buttons->addWidget(L_Test_Result, 1);
    column->addLayout(buttons);
    LB_Test_Steps = new QListWidget(this);
    LB_Test_Steps->setObjectName(QStringLiteral("LB_Test_Steps"));
    LB_Test_Steps->setWordWrap(true);
    LB_Test_Steps->setFocusPolicy(Qt::NoFocus);
    LB_Test_Steps->setSelectionMode(QAbstractItemView::NoSelection);
    // Sized for ten text lines plus 8 pixels. For example, a line spacing of 16 gives 168 pixels.
    // More steps than that scroll.
    LB_Test_Steps->setFixedHeight(10 * fontMetrics().lineSpacing() + 8);
    LB_Test_Steps->hide();
    column->addWidget(LB_Test_Steps);

    connect(Btn_Test_Connection, &QPushButton::clicked, this, &Connection_Test_Panel::Btn_Test_ConnectionClick);
    connect(Btn_Stop_Test, &QPushButton::clicked, this, &Connection_Test_Panel::Stop);
    connect(Runner, &Connection_Test::Step_Changed, this, &Connection_Test_Panel::Show_Step);
    connect(Runner, &Connection_Test::Finished, this, &Connection_Test_Panel::Show_Finished);
    // Called last, once both buttons exist, so that they have their texts from the start.
    Set_Lang();
}

Connection_Test_Panel::~Connection_Test_Panel() = default;

void Connection_Test_Panel::Set_Lang()
{
    Btn_Test_Connection->setText(Strings[Test_Button]);
    Btn_Stop_Test->setText(Strings[Stop_Button]);
}

// Empties the previous lines before starting, so that Show_Step refills the list from the new
// run's step count.
void Connection_Test_Panel::Btn_Test_ConnectionClick()
{
    LB_Test_Steps->clear();
    LB_Test_Steps->show();
    L_Test_Result->setText(Strings[Test_Running]);
    Btn_Stop_Test->setEnabled(true);
    // The settings are those Source returns at this moment.
    Runner->Start(Source());
}

void Connection_Test_Panel::Stop()
{
    Runner->Stop();
}

void Connection_Test_Panel::Clear()
{
    // While signals are blocked, no Step_Changed or Finished that the runner emits during this
    // stop reaches Show_Step or Show_Finished. The label and list cleared below therefore stay
    // empty.
    Runner->blockSignals(true);
    Runner->Stop();
    Runner->blockSignals(false);
    LB_Test_Steps->clear();
    LB_Test_Steps->hide();
    L_Test_Result->clear();
    Btn_Stop_Test->setEnabled(false);
}

// Adds empty items until the list has as many as the runner has steps, so the given index has an
// item even when a later step reports first. The index must be below Steps().size(), or item is
// null.
void Connection_Test_Panel::Show_Step(int index)
{
    while (LB_Test_Steps->count() < Runner->Steps().size())
        LB_Test_Steps->addItem(QString());
    QListWidgetItem* item = LB_Test_Steps->item(index);
    item->setText(Runner->Step_Line(index));
    item->setForeground(Colour_Of(Runner->Steps()[index].State));
}

// Uses the same green and red as passed and failed step lines, set through the palette's
// WindowText role.
void Connection_Test_Panel::Show_Finished(bool connected)
{
    Btn_Stop_Test->setEnabled(false);
    L_Test_Result->setText(Strings[connected ? Test_Connected : Test_Not_Connected]);
    QPalette palette = L_Test_Result->palette();
    palette.setColor(QPalette::WindowText, connected ? QColor(0, 128, 0) : QColor(192, 0, 0));
    L_Test_Result->setPalette(palette);
}

} // namespace kt
