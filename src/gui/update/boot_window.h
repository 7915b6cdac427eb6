// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

#include "update/preflight.h"
#include "platform/program_launcher.h"
#include "update/reachability.h"
#include "update/update_history.h"
#include "update/update_session.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kt {

// How often the update dialog tries the job file again while it waits for another update.
constexpr int Job_Wait_Step_Ms = 500;

struct Program_State;
class Message_Boxes;
class TFBusy;

// Services of the update dialog; each one left null is the system's own.
struct Update_Services final {
    Echo_Client* echo = nullptr;
    Clock* clock = nullptr;
    Process_Launcher* launcher = nullptr;
    Message_Watch* watch = nullptr; // the post-flight's watch on the broker
};

// The device update dialog: shows the pre-flight and how an update goes, and hands the clicks to
// an Update_Session, which checks the address, writes the job file, archives and runs the updater.
class TFBoot final : public QDialog {
    Q_OBJECT
  public:
    TFBoot(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr, Update_Services services = {});
    ~TFBoot() override;

    void Set_Lang();
    void FormShow();
    // Loads the documents for the pre-flight; none: each document read and parsed once per load.
    void Set_Configuration_Loader(Configuration_Loader loader) { Loader = std::move(loader); }
    void Btn_UpdateClick();

    // True while the echo check or the wait for the updater is running.
    bool Is_Busy() const { return Session.Busy(); }
    // How the last wait for the updater ended.
    Program_Wait Last_Wait() const { return Last_Wait_Result; }

    // The pre-flight lines for the address, option and files as they stand now; shown again.
    Preflight_Report Refresh_Preflight();
    const Preflight_Report& Last_Preflight() const { return Preflight; }
    // The line that tells how the updater ended and what the post-flight saw; empty before the first run.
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
    Update_Request Request() const;
    void Show_Stage(Update_Stage stage);
    void Show_Waiting(qint64 waited_ms);
    void Show_Post_Flight(const Post_Flight_Progress& progress);
    // After a failed post-flight: offers to send the images that last passed one, once confirmed.
    void Offer_Last_Good(const Update_Result& result);
    // Waits for the job file another update holds, with a progress window whose Cancel gives up;
    // the lock once taken, nullptr when cancelled or the lock file cannot be used (said in a box).
    std::unique_ptr<Job_Lock> Wait_For_Job_Lock(const Update_Request& request, const Job_Holder& holder);
    void Show_Preflight();
    void Show_Address_Line();
    void Draw_Preflight();
    void Fit_Size();

    Program_State& State;
    Message_Boxes& Boxes;

    std::unique_ptr<Echo_Client> Own_Echo;
    std::unique_ptr<Clock> Own_Clock;
    std::unique_ptr<Process_Launcher> Own_Launcher;
    std::unique_ptr<Message_Watch> Own_Watch;
    Message_Watch* Watch = nullptr;
    Configuration_Loader Loader;
    Update_Session Session;

    Program_Wait Last_Wait_Result = Program_Wait::Not_Started;
    Preflight_Report Preflight;
    std::optional<History_Entry> Resend; // the entry being sent again, during Send_Again
    bool Filling = false;                // FormShow is filling the controls
    bool Busy_Shown = false;             // the busy window is up for the current wait
    bool Close_Asked = false;            // closed while the updater ran: goes once the wait ended
    bool Cursor_Set = false;             // the busy cursor is up for the echo check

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
    QCheckBox* CB_Watch_Broker = nullptr;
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
