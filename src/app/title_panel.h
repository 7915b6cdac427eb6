// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QPushButton;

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

// The OK and Cancel buttons of a dialog, right-aligned in a row; OK is the default button.
struct Ok_Cancel_Row final {
    QPushButton* Ok;
    QPushButton* Cancel;
    QHBoxLayout* Row;
};
Ok_Cancel_Row Make_Ok_Cancel(QWidget* parent);

// The large grey type of the software code.
void Style_Code_Label(QLabel* label, int point_size);

} // namespace kt
