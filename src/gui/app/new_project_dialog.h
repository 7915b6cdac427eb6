// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kt {

struct Program_State;
class Message_Boxes;
class Title_Panel;

// Asks for the name of a new configuration, creates its folder and makes it active.
class New_Project_Dialog final : public QDialog {
    Q_OBJECT

  public:
    New_Project_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr);

    void Set_Lang();
    void Create_Project();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    Program_State& State;
    Message_Boxes& Boxes;
    Title_Panel* Title_Bar;
    QLabel* Name_Label;
    QLineEdit* Name_Box;
    QPushButton* Ok_Button;
    QPushButton* Cancel_Button;
};

} // namespace kt
