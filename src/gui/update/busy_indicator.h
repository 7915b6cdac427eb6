// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

namespace kt {

struct Program_State;

// The modal window shown while the configurator waits for the updater: it keeps the windows
// painted, shows the seconds waited and takes no input; it has no button and ignores the close
// box and the Escape key.
class Busy_Indicator final : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint64 Elapsed_Seconds READ Elapsed_Seconds)
  public:
    explicit Busy_Indicator(Program_State& state, QWidget* parent = nullptr);

    void Set_Lang();
    void Set_Elapsed(qint64 waited_ms);
    qint64 Elapsed_Seconds() const { return Seconds; }

    void reject() override {}

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Stands below the title of the window it waits for, so that title stays readable.
    void showEvent(QShowEvent* event) override;

  private:
    Program_State& State;
    QLabel* Busy_Text = nullptr;
    QProgressBar* Progress = nullptr;
    qint64 Seconds = 0;
};

} // namespace kt
