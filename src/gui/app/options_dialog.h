// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "state/appearance.h"

class QCheckBox;
class QComboBox;
class QPalette;
class QLabel;
class QPushButton;
class QStyle;
class QTabWidget;
class QWidget;

namespace kt {

struct Program_State;
class Message_Boxes;
class Http_Fetch;
class Title_Panel;

// A dark palette for the Fusion style: light text on dark grey, every colour group filled.
QPalette Dark_Palette();

// Draws every window with the chosen palette: Dark switches to the Fusion style with Dark_Palette,
// System goes back to the style and palette the program started with.
void Apply_Palette(Palette_Choice choice);
// Whether style is the one Apply_Palette sets for Dark: Fusion, with outlines that show on it.
bool Is_Dark_Outline_Style(const QStyle* style);

// The software options: language, connection (version check), table conveniences and the palette.
class Options_Dialog final : public QDialog {
    Q_OBJECT

  public:
    // change_language re-texts every window of the program (the main window's Change_Language).
    Options_Dialog(Program_State& state, Message_Boxes& boxes, Http_Fetch& fetch, std::function<void()> change_language,
                   QWidget* parent = nullptr);

    void Set_Lang();
    void Find_Languages();
    void Show_Language_Page(int page);
    void Choose_Language(int slot); // slot from 1 to 6
    // Cancel: a language chosen meanwhile goes back to the one the program had.
    void reject() override;
    void Enable_Check_Boxes();
    void Check_Now();
    void Accept_Choices();
    void Show_Previous_Page();
    void Show_Next_Page();

    QStringList Languages;
    int Show_Page = 1;
    QString Language_In_Use;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Loads the language's texts and gives them to every open window at once.
    void Use_Language(const QString& name);
    void Build_Language_Page();
    void Build_Connection_Page();
    void Build_Settings_Page();
    void Connect_Controls();
    void Show_Version_Check(bool newer);

    Program_State& State;
    Message_Boxes& Boxes;
    Http_Fetch& Fetch;
    std::function<void()> Change_Language;

    Title_Panel* Title_Bar;
    QTabWidget* Pages;
    QWidget* Language_Tab;
    QWidget* Connection_Tab;
    QWidget* Settings_Tab;
    QLabel* Selected_Language;
    QLabel* Flags[6];
    QLabel* Language_Names[6];
    QLabel* Page_Label;
    QPushButton* Previous_Button;
    QPushButton* Next_Button;
    QCheckBox* Internet_Box;
    QCheckBox* Update_Check_Box;
    QPushButton* Check_Now_Button;
    QLabel* Check_Result;
    QCheckBox* Jump_Tables_Box;
    QCheckBox* Double_Click_Size_Box;
    QLabel* Palette_Label;
    QComboBox* Palette_Box;
    QPushButton* Ok_Button;
    QPushButton* Cancel_Button;
};

} // namespace kt
