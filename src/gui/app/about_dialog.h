// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;

namespace kt {

// The About dialog: fixed English texts.
class About_Dialog final : public QDialog {
    Q_OBJECT

  public:
    explicit About_Dialog(QWidget* parent = nullptr);

    // Shows where the configurations are kept (beside the program, or in the user's data folder).
    void Show_Data_Place(const QString& caption, const QString& projects_dir);

  private:
    QLabel* Data_Place_Label = nullptr;
};

} // namespace kt
