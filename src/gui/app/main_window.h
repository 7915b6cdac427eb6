// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "update/configuration_overview.h"
#include "state/program_state.h"

class QColor;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPalette;
class QPushButton;
class QTimer;

namespace kt {

class Elided_Label;
class Message_Boxes;
class Http_Fetch;
class New_Project_Dialog;
class Open_Configuration_Dialog;
class About_Dialog;
class Options_Dialog;
class Parameter_Editor;
class Topic_Editor;
class Topic_Template_Dialog;
class Update_Dialog;

// The colour of a step's mark, readable on the palette's window colour, light or dark.
QColor Mark_Colour(Step_Mark mark, const QPalette& palette);

// The home screen: owns the program state, shows the four steps and opens the window of each.
class Main_Window final : public QWidget {
    Q_OBJECT

  public:
    // exe_dir: the folder of the program; boxes and fetch are the message and HTTP services.
    Main_Window(const QString& exe_dir, Message_Boxes& boxes, Http_Fetch& fetch, QWidget* parent = nullptr);
    ~Main_Window() override;

    Program_State& State() { return Program; }

    void Set_Lang();
    void Change_Language();

    // What the buttons do, one each.
    void Create_New_Project();
    void Open_Project();
    void Edit_Parameters();
    void Edit_Topics();
    // Compiles the images and opens the update dialog; a refused compile stops before it.
    void Update_Device();
    // Opens the Fleet window: many devices updated from a folder of configurations.
    void Open_Fleet();
    void Show_About();
    void Show_Options();

    // Asks the maker's server for a newer version; the link shows once the answer arrived.
    void Check_For_New_Version();
    // Runs the version check's timer while both options allow it.
    void Set_Version_Check_Timer();
    // At start: offers once to move the configurations an earlier version kept in the user's data
    // place to where they are kept now (Windows: the user's Documents); "No" is remembered.
    void Offer_Projects_Move();

    // The other windows, each built (with the texts of the moment) when first needed, then kept.
    Parameter_Editor& Parameters_Window();
    New_Project_Dialog& New_Project_Window();
    Open_Configuration_Dialog& Open_Window();
    About_Dialog& About_Window();
    Options_Dialog& Options_Window();
    Topic_Editor& Topic_Window();
    Update_Dialog& Update_Window();

    QTimer* Version_Check_Timer = nullptr;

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
    QHBoxLayout* Build_Header();
    QFrame* Build_Configuration_Panel();
    void Build_Steps();
    QFrame* Build_State_Panel();
    QFrame* Build_Summary_Panel();
    void Connect_Buttons();
    // Runs handler on each click of button, its exceptions shown in a box.
    void On_Click(QPushButton* button, std::function<void()> handler);
    // True when a configuration is open; otherwise says so in a box.
    bool Configuration_Open();
    void Show_Configuration();
    void Run(const std::function<void()>& handler);
    void Refresh_State_Later();
    void Show_Overview();
    void Show_Version_Check(bool newer);

    Program_State Program;
    Message_Boxes& Boxes;
    Http_Fetch& Fetch;

    QLabel* Code_Label = nullptr;
    QLabel* Description_Label = nullptr;
    QLabel* Begin_Label = nullptr;
    QLabel* Configuration_Label = nullptr;
    Elided_Label* Configuration_Name = nullptr;
    QLabel* Step_Labels[4] = {};
    QLabel* Maker_Link = nullptr;
    QLabel* New_Version_Link = nullptr;
    QPushButton* New_Button = nullptr;
    QPushButton* Open_Button = nullptr;
    QPushButton* Parameters_Button = nullptr;
    QPushButton* Topics_Button = nullptr;
    QPushButton* Update_Button = nullptr;
    QPushButton* Fleet_Button = nullptr;
    QPushButton* About_Button = nullptr;
    QPushButton* Options_Button = nullptr;
    QPushButton* Report_Button = nullptr;
    QPushButton* Help_Button = nullptr;

    // The state of each step and the configuration's summary, beside the steps.
    QLabel* State_Heading = nullptr;
    QLabel* State_Marks[4] = {};
    Elided_Label* State_Lines[4] = {};
    QFrame* Summary_Panel = nullptr;
    Elided_Label* Summary_Lines[3] = {};
    QTimer* State_Timer = nullptr;
    bool First_Paint_Done = false;
    Configuration_Overview Shown_Overview;

    Parameter_Editor* Parameters = nullptr;
    New_Project_Dialog* New_Project = nullptr;
    Open_Configuration_Dialog* Open_Dialog = nullptr;
    About_Dialog* About = nullptr;
    Options_Dialog* Options = nullptr;
    Topic_Editor* Topics = nullptr;
    Update_Dialog* Update = nullptr;
    Topic_Template_Dialog* Topic_Templates = nullptr;
};

} // namespace kt
