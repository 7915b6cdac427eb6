// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

class QLabel;
class QTableWidget;

namespace kt {

struct Program_State;
class Live_Monitor;

// The live monitor: connects with the saved parameters, shows one line per publish row of the
// device (topic, last payload, when, how many, retained) and lets the user send a value to each
// subscribe row. The connection status is always on top; closing the window disconnects.
class TFLive_Monitor final : public QDialog {
    Q_OBJECT
  public:
    explicit TFLive_Monitor(Program_State& state, QWidget* parent = nullptr);
    ~TFLive_Monitor() override;

    void Set_Lang();
    // Reads the saved parameter and topic documents and connects.
    void FormShow();
    Live_Monitor& Monitor() { return *Watcher; }

  protected:
    void done(int result) override;

  private:
    void Show_Status();
    void Show_Row(int row);
    void Fill_Tables();
    void Btn_SendClick(int send_row);

    Program_State& State;
    Live_Monitor* Watcher = nullptr;
    QLabel* L_Monitor_Status = nullptr;
    QLabel* L_Received = nullptr;
    QLabel* L_Send = nullptr;
    QLabel* L_Sent = nullptr;
    QTableWidget* ACG_Received = nullptr;
    QTableWidget* ACG_Send = nullptr;
    QPushButton* Btn_Close = nullptr;
};

// The topic editor's button that opens the live monitor beside it; the monitor ends when the
// editor closes.
class Live_Monitor_Button final : public QPushButton {
    Q_OBJECT
  public:
    Live_Monitor_Button(Program_State& state, QDialog* editor);
    void Set_Lang();
    TFLive_Monitor* Window() const { return Shown; }

  private:
    void Open();

    Program_State& State;
    QDialog* Editor;
    QPointer<TFLive_Monitor> Shown;
};

} // namespace kt
