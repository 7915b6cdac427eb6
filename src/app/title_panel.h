// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>

class QLabel;

namespace kt {

// The title panel at the top of every dialog: the software code in large grey type and a title.
class Title_Panel final : public QFrame {
public:
    explicit Title_Panel(QWidget* parent = nullptr);
    void Set_Title(const QString& title);

private:
    QLabel* L_Code;
    QLabel* L_Title;
};

// The large grey type of the software code.
void Style_Code_Label(QLabel* label, int point_size);

} // namespace kt
