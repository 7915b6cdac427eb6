// SPDX-License-Identifier: MIT
#include "updater_window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Each operation takes 40 steps of 25 ms, about one second per operation in a normal run. After
// the walk, the status counts down 3 seconds before the window closes.
constexpr int Steps_Per_Operation = 40;
constexpr int Step_Ms = 25;
constexpr int Close_Delay_S = 3;

// Builds the list line for one operation. The size in bytes is shown, or the "missing" text when
// the size is negative. An empty what falls back to the image text, and only the file name of the
// path is shown. The read-back and start parts stay empty when the job does not ask for them.
QString Operation_Line(int number, const Job_Operation_Summary& op)
{
    const QString size =
        op.size >= 0 ? Current_Text(text::Updater_Bytes).arg(op.size) : Current_Text(text::Updater_Missing);
    return Current_Text(text::Updater_Operation)
        .arg(QString::number(number), op.what.isEmpty() ? Current_Text(text::Updater_Image) : op.what, op.start_address,
             QFileInfo(op.file_name).fileName(), size,
             op.read_back ? Current_Text(text::Updater_Then_Read_Back) : QString(),
             op.go_to_app_after ? Current_Text(text::Updater_Then_Start) : QString());
}

} // namespace

TFUpdater::TFUpdater(const QString& job_path, const Job_Check_Result& job, bool quick, QWidget* parent)
    : QWidget(parent), Job(job), Quick(quick)
{
    setObjectName(QStringLiteral("TFUpdater"));
    setWindowTitle(Job.title.isEmpty() ? QStringLiteral("Ethernet Update") : Job.title);

    L_Notice = new QLabel(this);
    L_Notice->setObjectName(QStringLiteral("L_Notice"));
    L_Notice->setWordWrap(true);
    L_Notice->setText(Current_Text(text::Updater_Notice));
    L_Device = new QLabel(this);
    L_Device->setObjectName(QStringLiteral("L_Device"));
    L_Device->setWordWrap(true);
    L_Device->setText(Job.ip_address.isEmpty()
                          ? Current_Text(text::Updater_Job_File).arg(job_path)
                          : Current_Text(text::Updater_Device_Job_File).arg(Job.ip_address, job_path));
    LB_Operations = new QListWidget(this);
    LB_Operations->setObjectName(QStringLiteral("LB_Operations"));
    LB_Operations->setSelectionMode(QAbstractItemView::NoSelection);
    LB_Operations->setFocusPolicy(Qt::NoFocus);
    // Operations are numbered from 1 in job order; the problems follow them in dark red, after the
    // last operation.
    for (qsizetype k = 0; k < Job.operations.size(); ++k)
        LB_Operations->addItem(Operation_Line(static_cast<int>(k + 1), Job.operations[k]));
    for (const QString& problem : Job.problems) {
        auto* item = new QListWidgetItem(Current_Text(text::Updater_Fault).arg(problem), LB_Operations);
        item->setForeground(QColor(0xB0, 0x00, 0x00));
    }
    PB_Progress = new QProgressBar(this);
    PB_Progress->setObjectName(QStringLiteral("PB_Progress"));
    // At least one operation's worth of steps is kept, so a job without operations still has a
    // full range to fill. Three operations give a range of 0 to 120.
    PB_Progress->setRange(0, std::max<int>(1, static_cast<int>(Job.operations.size())) * Steps_Per_Operation);
    PB_Progress->setValue(0);
    L_Status = new QLabel(this);
    L_Status->setObjectName(QStringLiteral("L_Status"));
    L_Status->setWordWrap(true);
    Btn_Close = new QPushButton(Current_Text(text::History_Close), this);
    Btn_Close->setObjectName(QStringLiteral("Btn_Close"));
    connect(Btn_Close, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(L_Status, 1);
    buttons->addWidget(Btn_Close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    layout->addWidget(L_Notice);
    layout->addWidget(L_Device);
    layout->addWidget(LB_Operations, 1);
    layout->addWidget(PB_Progress);
    layout->addLayout(buttons);
    resize(740, 300);

    // Quick sets both intervals to 0, so each timer fires on every pass of the event loop and the
    // walk and the countdown end without real pauses.
    Walk.setInterval(Quick ? 0 : Step_Ms);
    connect(&Walk, &QTimer::timeout, this, &TFUpdater::Step);
    Closer.setInterval(Quick ? 0 : 1000);
    connect(&Closer, &QTimer::timeout, this, &TFUpdater::Count_Down);
}

void TFUpdater::Start()
{
    // A job that is not sound never walks. In quick mode it closes on the next pass of the event
    // loop, so a run without a screen still ends; otherwise it stays open with its faults.
    if (!Job.ok) {
        L_Status->setText(Current_Text(text::Updater_Not_Sound));
        if (Quick)
            QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    L_Status->setText(Current_Text(text::Updater_Walking));
    Walk.start();
}

void TFUpdater::Step()
{
    // Step_Index counts from 1. Step 41 gives (41 - 1) / 40 = 1, so the second row turns bold.
    // Rows are limited to the number of operations, so fault rows never turn bold.
    PB_Progress->setValue(++Step_Index);
    // The operation in hand is shown in bold.
    const int current = (Step_Index - 1) / Steps_Per_Operation;
    for (int row = 0; row < Job.operations.size() && row < LB_Operations->count(); ++row) {
        QListWidgetItem* item = LB_Operations->item(row);
        QFont font = item->font();
        font.setBold(row == current);
        item->setFont(font);
    }
    // The last step, when the bar reaches its maximum, stops the walk and starts the countdown.
    if (Step_Index >= PB_Progress->maximum())
        Finish();
}

void TFUpdater::Finish()
{
    Walk.stop();
    // Count_Down runs once at once, so the first number shows without waiting a tick; Closer then
    // calls it about every second.
    Close_In = Quick ? 0 : Close_Delay_S;
    Count_Down();
    Closer.start();
}

void TFUpdater::Count_Down()
{
    // With Close_In at 3, the status shows 3, then 2, then 1 on the following ticks, and the
    // fourth call closes the window. With 0, as in quick mode, the first call closes it.
    if (Close_In <= 0) {
        Closer.stop();
        close();
        return;
    }
    L_Status->setText(Current_Text(text::Updater_Done).arg(Close_In));
    --Close_In;
}

} // namespace kt
