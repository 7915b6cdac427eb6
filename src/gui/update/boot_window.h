// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

#include "update/preflight.h"
#include "update/program_launcher.h"
#include "update/reachability.h"
#include "update/update_history.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kt {

struct Program_State;
class Message_Boxes;
class TFBusy;

// Services of the update dialog; each one left null is the system's own.
struct Update_Services final {
    Echo_Client* echo = nullptr;
    Clock* clock = nullptr;
    Process_Launcher* launcher = nullptr;
};

// The device update dialog: checks that the device answers at the typed address, writes the
// updater's job file beside the program and runs the updater, waiting for it to end.
class TFBoot final : public QDialog {
    Q_OBJECT
  public:
    TFBoot(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr, Update_Services services = {});
    ~TFBoot() override;

    // Mode of the dialog; 1 is Ethernet (UDP), the only mode of this model.
    int Form_Type = 1;
    // Outcome of the last echo attempt: 0 none finished, 1 a reply, 2 no reply.
    int ping_res = 0;

    void Set_Lang();
    void FormShow();
    void Btn_UpdateClick();
    // The reachability check of the address in the four boxes.
    bool Send_Ping();

    // True while the echo check or the wait for the updater is running.
    bool Is_Busy() const { return Checking || Waiting; }
    // How the last wait for the updater ended.
    Program_Wait Last_Wait() const { return Last_Wait_Result; }

    // The pre-flight lines for the address, option and files as they stand now; shown again.
    Preflight_Report Refresh_Preflight();
    const Preflight_Report& Last_Preflight() const { return Preflight; }
    // The line that tells how the updater ended; empty before the first run.
    QString Outcome_Text() const;
    // Sends the two images of a history entry again, through the same checks, job file and
    // updater as an ordinary update; the configuration's own images stay untouched.
    void Send_Again(const History_Entry& entry);
    // Opens the History window; "Send again" there sends the chosen entry.
    void Btn_HistoryClick();

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QString Host_Text() const;
    bool Check_Address(const QString& host);
    void Run_Updater();
    void Show_Preflight();
    void Show_Outcome(const Program_Run& run);
    void Fit_Size();

    Program_State& State;
    Message_Boxes& Boxes;

    std::unique_ptr<Echo_Client> Own_Echo;
    std::unique_ptr<Clock> Own_Clock;
    std::unique_ptr<Process_Launcher> Own_Launcher;
    Echo_Client* Echo;
    Clock* Time;
    Process_Launcher* Launcher;

    bool Checking = false;
    bool Waiting = false;
    Ping_Outcome Last_Outcome;
    Program_Wait Last_Wait_Result = Program_Wait::Not_Started;
    Preflight_Report Preflight;
    std::optional<History_Entry> Resend;   // the entry being sent again, during Send_Again
    std::optional<History_Entry> Archived; // the entry of the update being run
    QString Archive_Error;
    bool Filling = false; // FormShow is filling the controls

    QWidget* P_Title = nullptr;
    QWidget* P_Address = nullptr;
    QWidget* P_Options = nullptr;
    QWidget* P_Buttons = nullptr;
    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* L_IP_Address = nullptr;
    QLineEdit* E_IP1 = nullptr;
    QLineEdit* E_IP2 = nullptr;
    QLineEdit* E_IP3 = nullptr;
    QLineEdit* E_IP4 = nullptr;
    QLabel* L_Update_Option = nullptr;
    QComboBox* CB_Update_Options = nullptr;
    QCheckBox* CB_Update_Option_Read_Back = nullptr;
    QLabel* L_Status = nullptr;
    QWidget* P_Preflight = nullptr;
    QScrollArea* P_Preflight_Scroll = nullptr;
    QLabel* L_Preflight = nullptr;
    QWidget* P_Preflight_Lines = nullptr;
    QLabel* L_Outcome = nullptr;
    QPushButton* Btn_History = nullptr;
    QPushButton* Btn_Cancel = nullptr;
    QPushButton* Btn_Update = nullptr;
    TFBusy* Busy = nullptr;
};

} // namespace kt
