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

// Passed is good, Failed is bad, Running is busy; any other step state is neutral.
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

// The runner is a child of the panel and goes with it. The steps and the result line stay hidden
// until the first test starts.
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
    Test_Button = new QPushButton(this);
    Test_Button->setObjectName(QStringLiteral("Btn_Test_Connection"));
    Stop_Button = new QPushButton(this);
    Stop_Button->setObjectName(QStringLiteral("Btn_Stop_Test"));
    // Stop can be pressed only while a test runs; Start_Test enables it and Show_Finished and
    // Clear disable it.
    Stop_Button->setEnabled(false);
    buttons->addWidget(Test_Button);
    buttons->addWidget(Stop_Button);
    buttons->addStretch(1);
    column->addLayout(buttons);
    Steps_Panel = new QWidget(this);
    Steps_Panel->setObjectName(QStringLiteral("P_Test_Steps"));
    Step_Lines = new QVBoxLayout(Steps_Panel);
    Step_Lines->setContentsMargins(0, 0, 0, 0);
    Step_Lines->setSpacing(2);
    Steps_Panel->hide();
    column->addWidget(Steps_Panel);
    // The summary has a line of its own below the steps, as kt40518-cli test-broker prints it, and
    // it wraps like them: a long text in another language never pushes the editor's fields out of
    // view.
    Result_Label = new QLabel(this);
    Result_Label->setObjectName(QStringLiteral("L_Test_Result"));
    Result_Label->setWordWrap(true);
    Result_Label->hide();
    column->addWidget(Result_Label);

    connect(Test_Button, &QPushButton::clicked, this, &Connection_Test_Panel::Start_Test);
    connect(Stop_Button, &QPushButton::clicked, this, &Connection_Test_Panel::Stop);
    connect(Runner, &Connection_Test::Step_Changed, this, &Connection_Test_Panel::Show_Step);
    connect(Runner, &Connection_Test::Finished, this, &Connection_Test_Panel::Show_Finished);
    Set_Lang();
}

Connection_Test_Panel::~Connection_Test_Panel() = default;

void Connection_Test_Panel::Set_Lang()
{
    Test_Button->setText(Strings[text::Test_Button]);
    Stop_Button->setText(Strings[text::Stop_Button]);
}

// Old step lines are dropped before the new test. The source is read at the press, so the test
// uses the values as they are at that moment.
void Connection_Test_Panel::Start_Test()
{
    Clear_Steps();
    Steps_Panel->show();
    Result_Label->setText(Strings[text::Test_Running]);
    // Gives the label the panel's own palette back for the running text, in place of the last
    // result's tone.
    Result_Label->setPalette(palette());
    Result_Label->show();
    Stop_Button->setEnabled(true);
    const Connection_Test_Input input = Source();
    Runner->Start(input.Values, input.Topics);
}

void Connection_Test_Panel::Stop()
{
    Runner->Stop();
}

// Signals are blocked while stopping, so a Finished emitted by the stop cannot write a summary
// into the label that is cleared next.
void Connection_Test_Panel::Clear()
{
    Runner->blockSignals(true);
    Runner->Stop();
    Runner->blockSignals(false);
    Clear_Steps();
    Steps_Panel->hide();
    Result_Label->clear();
    Result_Label->hide();
    Stop_Button->setEnabled(false);
}

void Connection_Test_Panel::Clear_Steps()
{
    // Deleting the labels also removes them from the steps layout. The list is emptied so
    // Show_Step creates and numbers lines from 1 again.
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
    // Lines are created on demand up to the runner's step count, named from 1. For example a first
    // change of step 0 with three steps creates L_Test_Step1 to L_Test_Step3. Each call rewrites
    // only the changed step.
    while (Step_Labels.size() < Runner->Steps().size()) {
        auto* line = new QLabel(Steps_Panel);
        line->setObjectName(QStringLiteral("L_Test_Step%1").arg(Step_Labels.size() + 1));
        line->setWordWrap(true);
        // Plain text, so a step's text is never read as rich text.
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
    // The summary replaces the running text: good tone when connected, bad otherwise.
    Stop_Button->setEnabled(false);
    Result_Label->setText(Runner->Summary());
    Set_Text_Tone(Result_Label, connected ? Tone::Good : Tone::Bad);
}

} // namespace kt
