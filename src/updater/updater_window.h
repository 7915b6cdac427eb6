// SPDX-License-Identifier: MIT
#pragma once

#include <QTimer>
#include <QWidget>

#include "update/job_check.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kt {

// The window of the stand-in updater: what the job asks for, a progress bar that walks through the
// operations, and the plain statement that nothing reaches a device. A sound job closes the window
// by itself shortly after the walk; a broken one stays open with its faults until closed.
class TFUpdater final : public QWidget {
    Q_OBJECT
  public:
    // quick: walk and close without pauses (for runs without a screen).
    TFUpdater(const QString& job_path, const Job_Check_Result& job, bool quick, QWidget* parent = nullptr);

    void Start();

  private:
    void Step();
    void Finish();
    void Count_Down();

    Job_Check_Result Job;
    bool Quick;
    int Step_Index = 0;
    int Close_In = 0;
    QTimer Walk;
    QTimer Closer;
    QLabel* L_Notice = nullptr;
    QLabel* L_Device = nullptr;
    QListWidget* LB_Operations = nullptr;
    QProgressBar* PB_Progress = nullptr;
    QLabel* L_Status = nullptr;
    QPushButton* Btn_Close = nullptr;
};

} // namespace kt
