// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

namespace kt {

// A one-line label for a text of any length (a configuration name may have 255 characters): it
// asks for no more than Max_Hint_Width pixels, so a long text never widens its window, and shows
// the text elided in the middle when it does not fit, with the whole text in its tooltip.
class Elided_Label final : public QLabel {
  public:
    static constexpr int Max_Hint_Width = 420;

    explicit Elided_Label(QWidget* parent = nullptr);

    void Set_Full_Text(const QString& text);
    const QString& Full_Text() const { return Full; }
    bool Is_Elided() const { return text() != Full; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void Elide();

    QString Full;
};

} // namespace kt
