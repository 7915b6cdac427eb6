// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QList>

#include <optional>

#include "update/update_history.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace kt {

struct Program_State;
class Message_Boxes;
class Title_Panel;

// The updates sent from the active configuration, newest first (date, address, option, result),
// the differences by field between the chosen entry and the current images or another entry
// (always from the older to the newer), and "Send again", which asks first and then closes the
// window with the entry to send.
class TFHistory final : public QDialog {
    Q_OBJECT
  public:
    TFHistory(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr);

    void Set_Lang();
    void FormShow();

    // The entry whose images the user chose to send again, after the window closed with it.
    const std::optional<History_Entry>& Chosen_To_Send() const { return Chosen; }
    // The differences shown, one line each.
    QString Differences_Text() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Selection_Changed();
    void Fill_Compare();
    void Show_Differences();
    void Btn_Send_AgainClick();
    const History_Entry* Selected() const;
    int Selected_Row() const;

    Program_State& State;
    Message_Boxes& Boxes;
    QList<History_Entry> Entries;
    std::optional<History_Entry> Chosen;

    Title_Panel* P_Title = nullptr;
    QTreeWidget* ACG_History = nullptr;
    QLabel* L_Compare = nullptr;
    QComboBox* CB_Compare = nullptr;
    QPlainTextEdit* E_Differences = nullptr;
    QPushButton* Btn_Send_Again = nullptr;
    QPushButton* Btn_Close = nullptr;
};

} // namespace kt
