// SPDX-License-Identifier: MIT
#include "gui/update/busy_indicator.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "state/program_state.h"
#include "text/text_ids.h"

namespace kt {

// Asks for a title bar without the usual window buttons; application modality blocks input to
// every other window of the program while this one is shown.
Busy_Indicator::Busy_Indicator(Program_State& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), State(state)
{
    setObjectName(QStringLiteral("TFBusy"));
    setWindowModality(Qt::ApplicationModal);
    Busy_Text = new QLabel(this);
    Busy_Text->setObjectName(QStringLiteral("L_Busy_Text"));
    Busy_Text->setWordWrap(true);
    Progress = new QProgressBar(this);
    Progress->setObjectName(QStringLiteral("PB_Busy"));
    Progress->setRange(0, 0); // moves without a known end
    Progress->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(Busy_Text);
    layout->addWidget(Progress);
    setFocusPolicy(Qt::NoFocus);
    Set_Lang();
    // Width fixed at 440 and height taken from the layout, so Set_Lang must have put the text in
    // first.
    setFixedSize(440, sizeHint().height());
}

void Busy_Indicator::Set_Lang()
{
    setWindowTitle(State.Str(text::Update_Busy_Title));
    Busy_Text->setText(State.Str(text::Update_Busy_Waiting).arg(Seconds));
}

void Busy_Indicator::Set_Elapsed(qint64 waited_ms)
{
    // Whole seconds by integer division: 2999 ms gives 2, 3000 ms gives 3.
    const qint64 seconds = waited_ms / 1000;
    // The label is rewritten only when the whole second changes, or while it is still empty.
    if (seconds == Seconds && !Busy_Text->text().isEmpty())
        return;
    Seconds = seconds;
    Busy_Text->setText(State.Str(text::Update_Busy_Waiting).arg(Seconds));
}

void Busy_Indicator::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const QWidget* owner = parentWidget();
    // Without an owner, or an owner child named P_Title, the window keeps the place Qt gave it.
    const QWidget* title = owner ? owner->findChild<QWidget*>(QStringLiteral("P_Title")) : nullptr;
    if (!title)
        return;
    const QPoint below = title->mapToGlobal(QPoint(0, title->height()));
    const int centre = owner->mapToGlobal(owner->rect().center()).x();
    // An owner centre at x 800 and a frame 440 wide put the left edge at 580.
    move(centre - frameGeometry().width() / 2, below.y() + 4);
}

void Busy_Indicator::closeEvent(QCloseEvent* event)
{
    // Every close event is refused, so the close box leaves the window open.
    event->ignore();
}

} // namespace kt
