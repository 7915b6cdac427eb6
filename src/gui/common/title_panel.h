// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kt {

// The one title strip of every window: the software code in bold and the window's title beside
// it, one line in the window's own type. The main window's header is one too.
class Title_Panel final : public QWidget {
  public:
    // code_name and title_name: the object names of the two labels.
    explicit Title_Panel(QWidget* parent, const QString& code_name = QStringLiteral("L_SW_Code"),
                         const QString& title_name = QStringLiteral("L_Title"));
    void Set_Title(const QString& title);
    QLabel* Code() const { return Code_Label; }
    QLabel* Title() const { return Title_Label; }

  private:
    QLabel* Code_Label;
    QLabel* Title_Label;
};

// The OK and Cancel buttons of a dialog, right-aligned in a row; OK is the default button.
struct Ok_Cancel_Row final {
    QPushButton* Ok;
    QPushButton* Cancel;
    QHBoxLayout* Row;
};
Ok_Cancel_Row Make_Ok_Cancel(QWidget* parent);

// The two type styles of a title: the software code, and the window's title beside it.
void Style_Code_Label(QLabel* label);
void Style_Title_Label(QLabel* label);

} // namespace kt
