// SPDX-License-Identifier: MIT
#include "gui/broker/connection_test_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "broker/broker_texts.h"
#include "gui/common/palette_colors.h"
#include "broker/connection_test.h"
#include "text/string_table.h"

namespace kt {

namespace {

Tone Tone_Of(Step_State state)
{
    switch (state) {
    case Step_State::Passed:
        return Tone::Good;
    case Step_State::Failed:
        return Tone::Bad;
    case Step_State::Running:
        return Tone::Busy;
    default:
        return Tone::Neutral;
    }
}

} // namespace

Connection_Test_Panel::Connection_Test_Panel(const String_Table& strings, std::function<Connection_Test_Input()> source,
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
    Btn_Stop_Test->setEnabled(false);
    buttons->addWidget(Btn_Test_Connection);
    buttons->addWidget(Btn_Stop_Test);
    buttons->addStretch(1);
    column->addLayout(buttons);
    P_Test_Steps = new QWidget(this);
    P_Test_Steps->setObjectName(QStringLiteral("P_Test_Steps"));
    Step_Lines = new QVBoxLayout(P_Test_Steps);
    Step_Lines->setContentsMargins(0, 0, 0, 0);
    Step_Lines->setSpacing(2);
    P_Test_Steps->hide();
    column->addWidget(P_Test_Steps);
    // The summary has a line of its own below the steps, as kt40518-cli test-broker prints it, and
    // it wraps like them: a long text in another language never pushes the editor's fields out of
    // view.
    L_Test_Result = new QLabel(this);
    L_Test_Result->setObjectName(QStringLiteral("L_Test_Result"));
    L_Test_Result->setWordWrap(true);
    L_Test_Result->hide();
    column->addWidget(L_Test_Result);

    connect(Btn_Test_Connection, &QPushButton::clicked, this, &Connection_Test_Panel::Btn_Test_ConnectionClick);
    connect(Btn_Stop_Test, &QPushButton::clicked, this, &Connection_Test_Panel::Stop);
    connect(Runner, &Connection_Test::Step_Changed, this, &Connection_Test_Panel::Show_Step);
    connect(Runner, &Connection_Test::Finished, this, &Connection_Test_Panel::Show_Finished);
    Set_Lang();
}

Connection_Test_Panel::~Connection_Test_Panel() = default;

void Connection_Test_Panel::Set_Lang()
{
    Btn_Test_Connection->setText(Strings[text::Test_Button]);
    Btn_Stop_Test->setText(Strings[text::Stop_Button]);
}

void Connection_Test_Panel::Btn_Test_ConnectionClick()
{
    Clear_Steps();
    P_Test_Steps->show();
    L_Test_Result->setText(Strings[text::Test_Running]);
    L_Test_Result->setPalette(palette());
    L_Test_Result->show();
    Btn_Stop_Test->setEnabled(true);
    const Connection_Test_Input input = Source();
    Runner->Start(input.Values, input.Topics);
}

void Connection_Test_Panel::Stop()
{
    Runner->Stop();
}

void Connection_Test_Panel::Clear()
{
    Runner->blockSignals(true);
    Runner->Stop();
    Runner->blockSignals(false);
    Clear_Steps();
    P_Test_Steps->hide();
    L_Test_Result->clear();
    L_Test_Result->hide();
    Btn_Stop_Test->setEnabled(false);
}

void Connection_Test_Panel::Clear_Steps()
{
    qDeleteAll(Step_Labels);
    Step_Labels.clear();
}

QStringList Connection_Test_Panel::Step_Texts() const
{
    QStringList texts;
    for (const QLabel* label : Step_Labels)
        texts.append(label->text());
    return texts;
}

void Connection_Test_Panel::Show_Step(int index)
{
    while (Step_Labels.size() < Runner->Steps().size()) {
        auto* line = new QLabel(P_Test_Steps);
        line->setObjectName(QStringLiteral("L_Test_Step%1").arg(Step_Labels.size() + 1));
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        Step_Lines->addWidget(line);
        Step_Labels.append(line);
    }
    QLabel* line = Step_Labels[index];
    line->setText(Runner->Step_Line(index));
    Set_Text_Tone(line, Tone_Of(Runner->Steps()[index].State));
}

void Connection_Test_Panel::Show_Finished(bool connected)
{
    Btn_Stop_Test->setEnabled(false);
    L_Test_Result->setText(Runner->Summary());
    Set_Text_Tone(L_Test_Result, connected ? Tone::Good : Tone::Bad);
}

} // namespace kt
