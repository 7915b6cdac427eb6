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
    void Create_Lang_List();
    void Update_Lang_Page(int page);
    void LangClick(int slot); // slot from 1 to 6
    void Update_CheckBox();
    void Btn_Check_UpdateClick();
    void Btn_OKClick();
    void Btn_PrevClick();
    void Btn_NextClick();

    QStringList SL_Languages;
    int Show_Page = 1;
    QString Language_In_Use;

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Show_Version_Check(bool newer);

    Program_State& State;
    Message_Boxes& Boxes;
    Http_Fetch& Fetch;
    std::function<void()> Change_Language;

    Title_Panel* P_Title;
    QTabWidget* Pages;
    QWidget* TS_Language;
    QWidget* TS_Con_Options;
    QWidget* TS_Soft_Settings;
    QLabel* L_Sel_Lang;
    QLabel* I_L[6];
    QLabel* L_L[6];
    QLabel* L_Page_Lang;
    QPushButton* Btn_Prev;
    QPushButton* Btn_Next;
    QCheckBox* CB_En_Con;
    QCheckBox* CB_Update;
    QPushButton* Btn_Check_Update;
    QLabel* LL_Check_Update;
    QCheckBox* CB_Soft_Set_Jump_Table;
    QCheckBox* CB_DoubleClick_Auto_Size;
    QLabel* L_Palette;
    QComboBox* CB_Palette;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
};

} // namespace kt
