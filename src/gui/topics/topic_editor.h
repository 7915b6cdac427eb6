// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringView>

#include <functional>

#include "state/program_state.h"
#include "common/message_boxes.h"
#include "topics/topic_tables.h"
#include "sheets/csv.h"
#include "gui/topics/topic_template_dialog.h"

class QAction;
class QDialogButtonBox;
class QKeySequence;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace kt {

class Topic_Editor_Checks;
class Topic_Table_View;

// The topic editor: the publish and the subscribe table on two pages. Every showing rebuilds both
// tables from the topic document; OK validates, writes the document and closes; Cancel discards.
class Topic_Editor final : public QDialog {
    Q_OBJECT
  public:
    Topic_Editor(Program_State& state, Message_Boxes& boxes, Topic_Template_Dialog& templates,
                 QWidget* parent = nullptr);

    void Set_Lang();
    void Fill_Tables();
    bool Tables_Valid();
    static bool Error_In_Topic_Template(QStringView text);
    // Edits a cell in the template dialog; OK puts the dialog's whole text into the cell.
    void Edit_In_Template_Dialog(Topic_Table_View& table, int row, int column);

    void Cell_Double_Click(Topic_Table_View& table, int row, int column);
    void Save_And_Close();
    void Delete_Row();
    void Insert_Row();
    void Copy_Row();
    void Paste_Row();
    // The table shown to and from a CSV file (topic_editor_sheets.cpp). Import replaces the table's
    // rows after a confirmation; only OK writes them into the topic document.
    void Import_Sheet();
    void Export_Sheet();
    void Set_Sheet_Texts();

    // Asks for the CSV file to read (save false) or write (save true); empty when cancelled.
    // A file dialog by default; tests answer it themselves.
    std::function<QString(bool save)> Choose_Sheet_File;

    Topic_Table_Model& Publish_Model() { return *Pub_Model; }
    Topic_Table_Model& Subscribe_Model() { return *Sub_Model; }
    // The findings panel, the row markers, the data map page and the payload previews.
    Topic_Editor_Checks& Checks() { return *Check_Hooks; }

    // Folds the data map pane away, or back; the key of Map_Fold_Key does the same.
    void Show_Map(bool shown);
    bool Map_Shown() const;
    static QKeySequence Map_Fold_Key();

    int Working_Mode = 1;
    int Byte_IN = 1440;
    int Byte_OUT = 1440;
    bool Do_Copy_Pub = false;
    bool Do_Copy_Sub = false;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Build_Tables();
    void Build_Splitters();
    QToolBar* Build_Tool_Bar();
    QDialogButtonBox* Build_Ok_Cancel();
    void Set_Tab_Order();
    void Fit_Default_Size();
    // The width the publish table needs to show its columns up to Time whole.
    int Table_Width_Wanted() const;
    // After the window narrowed, gives the tables back the width they lost from the map, down to
    // the map's least width: the map's cells shrink before the tables do.
    void Favour_Table(int narrowed_by);
    void Set_Tool_Tips();
    Topic_Table_View& Shown_Table();
    void Commit_Editors();
    // Asks before rows with data below an empty Topic are left out of the document; on No the
    // first empty row of that table becomes the current cell. True when the save may go on.
    bool Confirm_Rows_Left_Out();

    Program_State& State;
    Message_Boxes& Boxes;
    Topic_Template_Dialog& Templates;
    // The last opening found a document it could not read: OK must not replace it.
    bool Document_Unreadable = false;

    Topic_Table_Model* Pub_Model = nullptr;
    Topic_Table_Model* Sub_Model = nullptr;
    Topic_Editor_Checks* Check_Hooks = nullptr;

    QLabel* Code_Label = nullptr;
    QLabel* Title_Label = nullptr;
    QTabWidget* Table_Pages = nullptr;
    QSplitter* Findings_Splitter = nullptr;
    QSplitter* Map_Splitter = nullptr;
    QWidget* Publish_Page = nullptr;
    QWidget* Subscribe_Page = nullptr;
    Topic_Table_View* Publish_Table = nullptr;
    Topic_Table_View* Subscribe_Table = nullptr;
    QToolBar* Tools = nullptr;
    QDialogButtonBox* Ok_Cancel = nullptr;
    QPushButton* Ok_Button = nullptr;
    QPushButton* Cancel_Button = nullptr;
    QToolButton* Delete_Row_Button = nullptr;
    QToolButton* Insert_Row_Button = nullptr;
    QToolButton* Copy_Row_Button = nullptr;
    QToolButton* Paste_Row_Button = nullptr;
    QToolButton* Import_Button = nullptr;
    QToolButton* Export_Button = nullptr;
    QToolButton* Map_Button = nullptr;
    // Each tool's key, the same whether its button shows or sits in the tool bar's overflow menu.
    struct Tool_Key {
        QToolButton* button;
        QAction* action;
    };
    QList<Tool_Key> Tool_Keys;
    // Per table, the layout of the file imported last, so that an export gives that file back.
    Csv_Style Sheet_Style[2];
};

} // namespace kt
