// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "common/message_boxes.h"

namespace kt {

// The program's message boxes: QMessageBox over the active window.
class Qt_Message_Boxes final : public Message_Boxes {
public:
    void Error(const QString& text) override;
    void Warning(const QString& text) override;
    bool Confirm(const QString& text) override;
    void Information(const QString& text) override;
};

// The general error handler: runs a handler and turns an exception that escapes it into one error
// box with the exception's own text; the program goes on.
void Run_Guarded(Message_Boxes& boxes, const std::function<void()>& handler);

} // namespace kt
