// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace kt {

struct Program_State;
class Title_Panel;

// Lists the configuration folders and lets the user choose one to open.
class Open_Configuration_Dialog final : public QDialog {
    Q_OBJECT

  public:
    explicit Open_Configuration_Dialog(Program_State& state, QWidget* parent = nullptr);

    void Set_Lang();

    QStringList Folder_Names; // folder names found at the last show
    QString Chosen_Name;      // the name chosen; kept from one show to the next

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Select_Row(int row);

    Program_State& State;
    Title_Panel* Title_Bar;
    QLabel* List_Label;
    QListWidget* Folder_List;
    QPushButton* Ok_Button;
    QPushButton* Cancel_Button;
};

} // namespace kt
