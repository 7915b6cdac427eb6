// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QApplication;
class QMessageBox;

namespace kt {

// The widest a message box's text may make it before the text wraps: wide enough for the
// program's longest sentences, narrower than any screen it runs on.
inline constexpr int Message_Text_Max_Width = 640;

// The text with every blank before a number made unbreakable, so a wrapped sentence never leaves
// its number alone at the start of a line ("between 0 and" / "455").
QString Keep_Numbers_With_Words(const QString& text);

// Makes a message box wide enough for its text up to Message_Text_Max_Width (Qt alone wraps at
// about 500 pixels) and keeps numbers with the word before them. Call before the box is shown.
void Fit_Message_Box(QMessageBox& box);

// Fits every message box of the program as it is shown, however it was made.
void Install_Message_Box_Fitting(QApplication& app);

} // namespace kt
