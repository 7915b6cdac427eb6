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
class TFFleet final : public QDialog {
    Q_OBJECT
  public:
    TFFleet(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr, Fleet_Services services = {});
    ~TFFleet() override;

    void Set_Lang();
    void Btn_ListClick();
    void Btn_Check_AnswersClick();
    void Btn_RunClick();
    void Btn_StopClick();
    void Btn_HistoryClick();

    const Fleet_Plan& Plan() const { return Listed; }
    const Fleet_Run_Result& Last_Run() const { return Run_Result; }
    // The outcome of each device as the last run gave it, by name: the details pane's source.
    const QHash<QString, Fleet_Line>& Shown_Lines() const { return Lines; }
    bool Is_Running() const { return Running; }

    void reject() override;

    // Asks for the folder of configurations (folder true) or for the sheet; empty when cancelled.
    // A file dialog by default; tests answer it themselves.
    std::function<QString(bool folder)> Choose_Path;

  private:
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

    Title_Panel* P_Title = nullptr;
    QLabel* L_Folder = nullptr;
    QLineEdit* E_Folder = nullptr;
    QLabel* L_Sheet = nullptr;
    QLineEdit* E_Sheet = nullptr;
    QPushButton* Btn_Browse_Folder = nullptr;
    QPushButton* Btn_Browse_Sheet = nullptr;
    QPushButton* Btn_List = nullptr;
    QPushButton* Btn_Check_Answers = nullptr;
    QTreeWidget* TV_Devices = nullptr;
    QCheckBox* CB_Only_Changed = nullptr;
    QCheckBox* CB_Watch_Broker = nullptr;
    QCheckBox* CB_Retry_Interrupted = nullptr;
    QLabel* L_Option = nullptr;
    QComboBox* CB_Option = nullptr;
    QPlainTextEdit* M_Details = nullptr;
    QLabel* L_Canary = nullptr;
    QSpinBox* SE_Canary = nullptr;
    QLabel* L_Max_Failures = nullptr;
    QSpinBox* SE_Max_Failures = nullptr;
    QProgressBar* PB_Progress = nullptr;
    QLabel* L_Progress = nullptr;
    QPushButton* Btn_Run = nullptr;
    QPushButton* Btn_Stop = nullptr;
    QPushButton* Btn_History = nullptr;
};

} // namespace kt
