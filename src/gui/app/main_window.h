// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <memory>

#include "gui/app/configuration_overview.h"
#include "state/program_state.h"

class QColor;
class QFrame;
class QLabel;
class QPalette;
class QPushButton;
class QTimer;

namespace kt {

class Elided_Label;
class Message_Boxes;
class Http_Fetch;
class TFNew_Project;
class TFOpenConf;
class TFAbout;
class TFSoftOptions;
class Parameter_Editor;
class TFMQTT_Set_Topic;
class TFTopicTemplate;
class TFBoot;

// The colour of a step's mark, readable on the palette's window colour, light or dark.
QColor Mark_Colour(Step_Mark mark, const QPalette& palette);

// The home screen: owns the program state, shows the four steps and dispatches their buttons.
class TFMain final : public QWidget {
    Q_OBJECT

  public:
    // exe_dir: the folder of the program; boxes and fetch are the message and HTTP services.
    TFMain(const QString& exe_dir, Message_Boxes& boxes, Http_Fetch& fetch, QWidget* parent = nullptr);
    ~TFMain() override;

    Program_State& State() { return Program; }

    void Set_Lang();
    void Change_Language();
    void Btn_Click(QPushButton* button);
    void Create_New_Project();
    void Open_Project();
    void Update_Device();
    // Opens the Fleet window: many devices updated from a folder of configurations.
    void Btn_FleetClick();
    void Timer_UpdateTimer();
    void Set_Update_Timer();

    // The other windows, each built (with the texts of the moment) when first needed, then kept.
    Parameter_Editor& Par_Gen_Window();
    TFNew_Project& New_Project_Window();
    TFOpenConf& Open_Conf_Window();
    TFAbout& About_Window();
    TFSoftOptions& Options_Window();
    TFMQTT_Set_Topic& Topic_Window();
    TFBoot& Boot_Window();

    QTimer* Timer_Update = nullptr;

    // Reads the state of the active configuration (documents, findings, images, history) and shows
    // it beside the steps. Runs after the window's first paint and whenever a step may have changed
    // it, never while the window is being built, so start-up pays nothing for it.
    void Refresh_State();
    const Configuration_Overview& Overview() const { return Shown_Overview; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Build_Controls();
    void Show_Configuration();
    void Run(const std::function<void()>& handler);
    void Refresh_State_Later();
    void Show_Overview();

    Program_State Program;
    Message_Boxes& Boxes;
    Http_Fetch& Fetch;

    QLabel* L_SW_Code = nullptr;
    QLabel* L_SW_Desc = nullptr;
    QLabel* L_Begin = nullptr;
    QLabel* L_Name_Conf = nullptr;
    Elided_Label* L_Name_Conf_L2 = nullptr;
    QLabel* L_Step[4] = {};
    QLabel* L_Velmor = nullptr;
    QLabel* LL_Update = nullptr;
    QPushButton* Btn_New = nullptr;
    QPushButton* Btn_Open = nullptr;
    QPushButton* Btn_Prm_Gen = nullptr;
    QPushButton* Btn_MQTT_Set_Topic = nullptr;
    QPushButton* Btn_CreateBin = nullptr;
    QPushButton* Btn_Fleet = nullptr;
    QPushButton* Btn_Info = nullptr;
    QPushButton* Btn_Opz = nullptr;
    QPushButton* Btn_Close = nullptr;
    QPushButton* Btn_Report = nullptr;
    QPushButton* Btn_Help = nullptr;

    // The state of each step and the configuration's summary, beside the steps.
    QLabel* L_State_Heading = nullptr;
    QLabel* L_State_Mark[4] = {};
    Elided_Label* L_State[4] = {};
    QFrame* P_Summary = nullptr;
    Elided_Label* L_Summary[3] = {};
    QTimer* Timer_State = nullptr;
    bool First_Paint_Done = false;
    Configuration_Overview Shown_Overview;

    Parameter_Editor* FParGen = nullptr;
    TFNew_Project* FNew_Project = nullptr;
    TFOpenConf* FOpenConf = nullptr;
    TFAbout* FAbout = nullptr;
    TFSoftOptions* FSoftOptions = nullptr;
    TFMQTT_Set_Topic* FMQTT_Set_Topic = nullptr;
    TFBoot* FBoot = nullptr;
    TFTopicTemplate* FTopicTemplate = nullptr;
};

} // namespace kt
