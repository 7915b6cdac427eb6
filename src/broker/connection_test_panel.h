// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

#include "broker/broker_settings.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kt {

class Connection_Test;
class String_Table;

// "Test connection" and "Stop" with one line per step below them. The test takes the values the
// source gives when the button is pressed (as typed, saved or not) and runs while the window stays
// usable; a second press replaces a running test.
class Connection_Test_Panel final : public QWidget {
    Q_OBJECT
  public:
    Connection_Test_Panel(const String_Table& strings, std::function<Broker_Settings()> source,
                          QWidget* parent = nullptr);
    ~Connection_Test_Panel() override;

    void Set_Lang();
    // Ends a running test at once.
    void Stop();
    // Stops and forgets the last test's lines (a new opening of the editor).
    void Clear();
    Connection_Test& Test() { return *Runner; }

  private:
    void Btn_Test_ConnectionClick();
    void Show_Step(int index);
    void Show_Finished(bool connected);

    const String_Table& Strings;
    std::function<Broker_Settings()> Source;
    Connection_Test* Runner = nullptr;
    QPushButton* Btn_Test_Connection = nullptr;
    QPushButton* Btn_Stop_Test = nullptr;
    QListWidget* LB_Test_Steps = nullptr;
    QLabel* L_Test_Result = nullptr;
};

} // namespace kt
