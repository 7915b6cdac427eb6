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
#include "gui/common/status_mark.h"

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
class Busy_Indicator;

// Services of the update dialog; each one left null is the system's own.
struct Update_Services final {
    Echo_Client* echo = nullptr;
    Clock* clock = nullptr;
    Process_Launcher* launcher = nullptr;
    Message_Watch* watch = nullptr; // the post-flight's watch on the broker
};

// The device update dialog: shows the pre-flight and how an update goes, and hands the clicks to
// an Update_Session, which checks the address, writes the job file, archives and runs the updater.
class Update_Dialog final : public QDialog {
    Q_OBJECT
  public:
    Update_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr, Update_Services services = {});
    ~Update_Dialog() override;

    void Set_Lang();
    void Fill_Controls();
    // Loads the documents for the pre-flight; none: each document read and parsed once per load.
    void Set_Configuration_Loader(Configuration_Loader loader) { Loader = std::move(loader); }
    void Start_Update();

    // True while the echo check or the wait for the updater is running.
    bool Is_Busy() const { return Session.Busy(); }
    // How the last wait for the updater ended.
    Program_Wait Last_Wait() const { return Last_Wait_Result; }

    // The pre-flight lines for the address, option and files as they stand now; shown again.
    Preflight_Report Refresh_Preflight();
    const Preflight_Report& Last_Preflight() const { return Preflight; }
    // The lines that tell how the updater ended and what the post-flight saw, one a line; empty
    // before the first run. Once an update ran the dialog offers Close in place of Cancel.
    QString Outcome_Text() const;
    // Sends the two images of a history entry again, through the same checks, job file and
    // updater as an ordinary update; the configuration's own images stay untouched.
    void Send_Again(const History_Entry& entry);
    // Opens the History window; "Send again" there sends the chosen entry.
    void Show_History();

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Build_Address_Panel();
    void Build_Options_Panel();
    void Build_Preflight_Panel();
    void Build_Buttons_Panel();
    void Connect_Controls();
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
    QList<std::pair<Status_Mark, QString>> Outcome_Lines(const Update_Result& result) const;
    void Show_Outcome(const QList<std::pair<Status_Mark, QString>>& lines);
    void Show_Close_Button();
    // The option last chosen for the open configuration (kept with the windows' sizes), else the
    // one last chosen for any.
    int Remembered_Option() const;
    void Remember_Option(int option);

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
    bool Filling = false;                // Fill_Controls is filling the controls
    bool Busy_Shown = false;             // the busy window is up for the current wait
    bool Close_Asked = false;            // closed while the updater ran: goes once the wait ended
    bool Cursor_Set = false;             // the busy cursor is up for the echo check

    QWidget* Title_Bar = nullptr;
    QWidget* Address_Panel = nullptr;
    QWidget* Options_Panel = nullptr;
    QWidget* Buttons_Panel = nullptr;
    QLabel* Code_Label = nullptr;
    QLabel* Title_Label = nullptr;
    QLabel* Address_Label = nullptr;
    QLineEdit* Octet_1 = nullptr;
    QLineEdit* Octet_2 = nullptr;
    QLineEdit* Octet_3 = nullptr;
    QLineEdit* Octet_4 = nullptr;
    QLabel* Option_Label = nullptr;
    QComboBox* Option_Choice = nullptr;
    QCheckBox* Read_Back_Box = nullptr;
    QCheckBox* Watch_Broker_Box = nullptr;
    QLabel* Status_Line = nullptr;
    QWidget* Preflight_Panel = nullptr;
    QScrollArea* Preflight_Scroll = nullptr;
    QLabel* Preflight_Heading = nullptr;
    QWidget* Preflight_Lines = nullptr;
    QWidget* Outcome_Panel = nullptr;
    QList<std::pair<Status_Mark, QString>> Outcome; // the outcome's lines as shown, each with its mark
    QPushButton* History_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
    QPushButton* Update_Button = nullptr;
    Busy_Indicator* Busy = nullptr;
};

} // namespace kt
