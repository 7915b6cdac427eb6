// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

namespace kt {

// The About dialog: fixed English texts.
class TFAbout final : public QDialog {
    Q_OBJECT

  public:
    explicit TFAbout(QWidget* parent = nullptr);
};

} // namespace kt
