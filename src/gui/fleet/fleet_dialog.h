// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>

#include "fleet/fleet_plan.h"
#include "fleet/fleet_run.h"
#include "update/update_session.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace kt {

struct Program_State;
class Message_Boxes;
class Title_Panel;

// Services of the Fleet window; each one left null is the system's own.
struct Fleet_Services final {
    Echo_Client* echo = nullptr;
    Clock* clock = nullptr;
    Process_Launcher* launcher = nullptr;
    Message_Watch* watch = nullptr;
    Answer_Check answers; // the "answers now" check of one address
};

// The Fleet window: the configurations of a folder with their address, last update, changes and
// whether they answer; a run over the checked ones (or every changed one), canary first, one at a
// time, with its progress; the history of any of them.
class Fleet_Dialog final : public QDialog {
    Q_OBJECT
  public:
    Fleet_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr, Fleet_Services services = {});
    ~Fleet_Dialog() override;

    void Set_Lang();
    void List_Devices();
    void Ask_Devices();
    void Run_Updates();
    void Stop_Run();
    void Show_History();

    const Fleet_Plan& Plan() const { return Listed; }
    const Fleet_Run_Result& Last_Run() const { return Run_Result; }
    // The outcome of each device as the last run gave it, by name: the details pane's source.
    const QHash<QString, Fleet_Line>& Shown_Lines() const { return Lines; }
    bool Is_Running() const { return Running; }

    void reject() override;

    // Shows the program's Fleet window beside parent, made the first time (it goes when closed).
    static Fleet_Dialog* Open(Program_State& state, Message_Boxes& boxes, QWidget* parent);

    // Asks for the folder of configurations (folder true) or for the sheet; empty when cancelled.
    // A file dialog by default; tests answer it themselves.
    std::function<QString(bool folder)> Choose_Path;

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void Use_Own_Services();
    // Lists the folder again, the answers of the devices already asked kept.
    void Relist(const QString& folder);
    QGridLayout* Build_Sources();
    void Build_Device_List();
    QHBoxLayout* Build_Options();
    QHBoxLayout* Build_Run_Controls();
    void Connect_Controls();
    void Set_Running(bool running);
    Device_Update Update_Device(Update_Session& session, const Fleet_Device& device, Update_Option option,
                                const Fleet_Options& options);
    QString Run_Summary(const QString& folder) const;
    void Fill_Rows();
    void Fit_Columns();
    void Browse(bool folder);
    void Show_Line(const Fleet_Line& line);
    void Show_Details();
    QStringList Checked_Names() const;

    Program_State& State;
    Message_Boxes& Boxes;
    std::unique_ptr<Echo_Client> Own_Echo;
    std::unique_ptr<Clock> Own_Clock;
    std::unique_ptr<Process_Launcher> Own_Launcher;
    std::unique_ptr<Message_Watch> Own_Watch;
    Fleet_Services Services;
    Fleet_Plan Listed;
    Fleet_Run_Result Run_Result;
    QHash<QString, Fleet_Line> Lines;
    bool Running = false;
    bool Stop_Asked = false;
    bool Listed_Once = false;

    Title_Panel* Title_Bar = nullptr;
    QLabel* Folder_Label = nullptr;
    QLineEdit* Folder_Box = nullptr;
    QLabel* Sheet_Label = nullptr;
    QLineEdit* Sheet_Box = nullptr;
    QPushButton* Browse_Folder_Button = nullptr;
    QPushButton* Browse_Sheet_Button = nullptr;
    QPushButton* List_Button = nullptr;
    QPushButton* Check_Answers_Button = nullptr;
    QTreeWidget* Device_List = nullptr;
    QCheckBox* Only_Changed_Box = nullptr;
    QCheckBox* Watch_Broker_Box = nullptr;
    QCheckBox* Retry_Interrupted_Box = nullptr;
    QLabel* Option_Label = nullptr;
    QComboBox* Option_Choice = nullptr;
    QPlainTextEdit* Details = nullptr;
    QLabel* Canary_Label = nullptr;
    QSpinBox* Canary_Count = nullptr;
    QLabel* Max_Failures_Label = nullptr;
    QSpinBox* Max_Failures = nullptr;
    QProgressBar* Progress_Bar = nullptr;
    QLabel* Progress_Line = nullptr;
    QPushButton* Run_Button = nullptr;
    QPushButton* Stop_Button = nullptr;
    QPushButton* History_Button = nullptr;
    QPushButton* Close_Button = nullptr;
};

} // namespace kt
