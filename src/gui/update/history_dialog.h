// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>
#include <QList>

#include <optional>

#include "gui/common/status_mark.h"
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

// The mark an update's outcome carries wherever it is listed (the History and Fleet windows), the
// main window's step mark of it.
Status_Mark History_Mark(const History_Entry& entry);

// The updates sent from the active configuration, newest first (date, address, option, result),
// the differences by field between the chosen entry and the current images or another entry
// (always from the older to the newer), and "Send again", which asks first and then closes the
// window with the entry to send.
class History_Dialog final : public QDialog {
    Q_OBJECT
  public:
    History_Dialog(Program_State& state, Message_Boxes& boxes, QWidget* parent = nullptr);

    void Set_Lang();
    void Fill_Entries();

    // The entry whose images the user chose to send again, after the window closed with it.
    const std::optional<History_Entry>& Chosen_To_Send() const { return Chosen; }
    // The differences shown, one line each.
    QString Differences_Text() const;

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Selection_Changed();
    void Fill_Compare();
    void Show_Differences();
    void Send_Again();
    const History_Entry* Selected() const;
    int Selected_Row() const;

    Program_State& State;
    Message_Boxes& Boxes;
    QList<History_Entry> Entries;
    std::optional<History_Entry> Chosen;

    Title_Panel* Title_Bar = nullptr;
    QTreeWidget* Entry_List = nullptr;
    QLabel* Compare_Label = nullptr;
    QComboBox* Compare_Choice = nullptr;
    QPlainTextEdit* Differences = nullptr;
    QPushButton* Send_Again_Button = nullptr;
    QPushButton* Close_Button = nullptr;
};

} // namespace kt
