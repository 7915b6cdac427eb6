// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

class QMessageBox;

#include <functional>

#include "common/message_boxes.h"

namespace kt {

class String_Table;

// The one look of every message box: the icon theme's dialog icon (else the program's drawing, sharp
// at every pixel ratio), and buttons
// with words and no pictures. Call once its buttons are added.
void Style_Message_Box(QMessageBox& box);

// The program's message boxes: QMessageBox over the active window, with titles and buttons in the
// chosen language.
class Qt_Message_Boxes final : public Message_Boxes {
  public:
    // Titles and buttons come from this table, fetched each time a box is shown, so a change of
    // language reaches the next box; until a table is given they are the English defaults.
    void Use_Strings(const String_Table& strings) { Strings = &strings; }

    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Information(const QString& text) override;
    void Error_With_Path(const QString& text, const QString& path) override;

  private:
    QString Text(int index) const;

    const String_Table* Strings = nullptr;
};

// The general error handler: runs a handler and turns an exception that escapes it into one error
// box with the exception's own text; the program goes on.
void Run_Guarded(Message_Boxes& boxes, const std::function<void()>& handler);

} // namespace kt
