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

    QStringList SL;    // folder names found at the last show
    QString Name_Conf; // the name chosen; kept from one show to the next

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Select_Row(int row);

    Program_State& State;
    Title_Panel* P_Title;
    QLabel* L_List;
    QListWidget* ListBox1;
    QPushButton* Btn_OK;
    QPushButton* Btn_Cancel;
};

} // namespace kt
