// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <QByteArray>

#include <functional>
#include <optional>

#include "params/par_gen_document.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kt {

class Connection_Test;
class String_Table;

// What a test takes when its button is pressed: the parameter values (as typed, saved or not) and
// the saved topic document, for the compile's check (nullopt: there is none).
struct Connection_Test_Input final {
    Par_Gen_Values Values;
    std::optional<QByteArray> Topics;
};

// "Test connection" and "Stop" with one line per step below them. The test takes what the source
// gives when the button is pressed and runs while the window stays usable; a second press replaces
// a running test. Every line wraps within the panel's width, so no line widens the window.
class Connection_Test_Panel final : public QWidget {
    Q_OBJECT
  public:
    Connection_Test_Panel(const String_Table& strings, std::function<Connection_Test_Input()> source,
                          QWidget* parent = nullptr);
    ~Connection_Test_Panel() override;

    void Set_Lang();
    // Ends a running test at once.
    void Stop();
    // Stops and forgets the last test's lines (a new opening of the editor).
    void Clear();
    // The step lines as shown, one per step.
    QStringList Step_Texts() const;
    Connection_Test& Test() { return *Runner; }

  private:
    void Start_Test();
    void Show_Step(int index);
    void Show_Finished(bool connected);
    void Clear_Steps();

    const String_Table& Strings;
    std::function<Connection_Test_Input()> Source;
    Connection_Test* Runner = nullptr;
    QPushButton* Test_Button = nullptr;
    QPushButton* Stop_Button = nullptr;
    QWidget* Steps_Panel = nullptr; // one word-wrapped label per step
    QVBoxLayout* Step_Lines = nullptr;
    QList<QLabel*> Step_Labels;
    QLabel* Result_Label = nullptr;
};

} // namespace kt
