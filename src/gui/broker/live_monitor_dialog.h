// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

namespace kt {

struct Program_State;
class Live_Monitor;
class Title_Panel;
struct Monitor_Row;

// The messages a row of the live monitor keeps, each payload whole (as far as it was kept), in a
// text that can be selected and copied.
class Payload_Details_Dialog final : public QDialog {
    Q_OBJECT
  public:
    Payload_Details_Dialog(Program_State& state, const Monitor_Row& row, QWidget* parent);

  private:
    QPlainTextEdit* Payloads = nullptr;
};

// The live monitor: connects with the saved parameters, shows one line per publish row of the
// device (topic, last payload, when, how many, retained) and lets the user send a value to each
// subscribe row. The connection status is always on top; closing the window disconnects.
// Activating a row (double-click, Return) shows its last messages whole.
class Live_Monitor_Dialog final : public QDialog {
    Q_OBJECT
  public:
    explicit Live_Monitor_Dialog(Program_State& state, QWidget* parent = nullptr);
    ~Live_Monitor_Dialog() override;

    void Set_Lang();
    // Reads the saved parameter and topic documents and connects.
    void Start_Watching();
    Live_Monitor& Monitor() { return *Watcher; }
    // Opens the details of a received row; the window, or nullptr for no such row.
    Payload_Details_Dialog* Show_Payloads(int row);

  protected:
    void done(int result) override;

  private:
    void Show_Status();
    void Show_Row(int row);
    QString Value_Name(int send_row) const;
    void Fill_Tables();
    void Send_Value(int send_row);

    Program_State& State;
    Live_Monitor* Watcher = nullptr;
    Title_Panel* Title_Bar = nullptr;
    QLabel* Status_Label = nullptr;
    QLabel* Received_Label = nullptr;
    QLabel* Send_Label = nullptr;
    QLabel* Sent_Label = nullptr;
    QTableWidget* Received_Table = nullptr;
    QTableWidget* Send_Table = nullptr;
    QPushButton* Close_Button = nullptr;
};

// The topic editor's button that opens the live monitor beside it; the monitor ends when the
// editor closes.
class Live_Monitor_Button final : public QToolButton {
    Q_OBJECT
  public:
    Live_Monitor_Button(Program_State& state, QDialog* editor);
    void Set_Lang();
    Live_Monitor_Dialog* Window() const { return Shown; }

  private:
    void Open();

    Program_State& State;
    QDialog* Editor;
    QPointer<Live_Monitor_Dialog> Shown;
};

} // namespace kt
