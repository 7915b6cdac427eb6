// SPDX-License-Identifier: MIT
#include "gui/common/elided_label.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace kt {

Elided_Label::Elided_Label(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Elided_Label::Set_Full_Text(const QString& text)
{
    Full = text;
    updateGeometry();
    Elide();
}

QSize Elided_Label::sizeHint() const
{
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    const int width = std::min(fm.horizontalAdvance(Full), Max_Hint_Width) + m.left() + m.right() + 2 * margin();
    return {width, fm.height() + m.top() + m.bottom() + 2 * margin()};
}

QSize Elided_Label::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("MMMM\u2026MMMM")), sizeHint().height()};
}

void Elided_Label::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void Elided_Label::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Elide();
}

void Elided_Label::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    Elide();
}

void Elided_Label::Elide()
{
    // Until it is shown the label has no width of its own: it holds the whole text.
    if (!isVisible()) {
        setText(Full);
        setToolTip(QString());
        return;
    }
    const int room = contentsRect().width() - 2 * margin();
    const QFontMetrics fm(font());
    // elidedText measures in fractions of a pixel: a text that fits by the rounded measure of the
    // size hint is shown whole.
    const QString shown =
        fm.horizontalAdvance(Full) <= room ? Full : fm.elidedText(Full, Qt::ElideMiddle, std::max(room, 0));
    setText(shown);
    setToolTip(shown == Full ? QString() : Full);
}

} // namespace kt
