// SPDX-License-Identifier: MIT
#include "gui/common/palette_colors.h"

#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

namespace kt {

namespace {

class Visible_Focus_Style final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorCheckBox && option && painter && Is_Dark(option->palette)) {
            // The plain style edges the box a shade darker than the window: on a dark window an
            // unchecked box all but vanishes. Its edge drawn to stand out 3:1 from window and base.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            const QPalette& colours = option->palette;
            const QColor edge =
                Readable_On(Readable_On(colours.color(QPalette::Mid), colours.color(QPalette::Base), Graphic_Contrast),
                            colours.color(QPalette::Window), Graphic_Contrast);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, false);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(QPen(edge, 1));
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        if (element != PE_FrameFocusRect || !option || !painter) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // As the plain style: shown once the keyboard moved the focus, not after a click.
        if (!(option->state & State_KeyboardFocusChange))
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Focus_Colour(option->palette), 1));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

const char* const Visible_Focus_Name = "kt_visible_focus";

} // namespace

QStyle* With_Visible_Focus(QStyle* base)
{
    auto* style = new Visible_Focus_Style(base);
    style->setObjectName(QString::fromLatin1(Visible_Focus_Name));
    return style;
}

bool Draws_Visible_Focus(const QStyle* style)
{
    return style && style->objectName() == QLatin1StringView(Visible_Focus_Name);
}

QColor Tone_Colour(Tone tone, const QPalette& palette)
{
    QColor wanted;
    switch (tone) {
    case Tone::Good:
        wanted = QColor(0, 128, 0);
        break;
    case Tone::Warning:
        wanted = QColor(176, 96, 0);
        break;
    case Tone::Bad:
        wanted = QColor(192, 0, 0);
        break;
    case Tone::Busy:
        wanted = QColor(0, 0, 160);
        break;
    case Tone::Neutral:
        wanted = QColor(96, 96, 96);
        break;
    case Tone::Software_Code:
        // Large bold type: a graphic's contrast is enough to read it.
        return Readable_On(QColor(0x80, 0x80, 0x80), palette.color(QPalette::Window), Graphic_Contrast);
    }
    return Readable_On(wanted, palette.color(QPalette::Window), Text_Contrast);
}

namespace {

const char* const Tone_Property = "kt_text_tone";

// Gives a toned widget its colour again when its palette changes (a dark palette chosen while the
// window is open): the window colour the tone was made for is inherited, only the text is ours.
class Tone_Keeper final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange) {
            auto* widget = static_cast<QWidget*>(watched);
            const QVariant tone = widget->property(Tone_Property);
            if (tone.isValid())
                Apply(widget, static_cast<Tone>(tone.toInt()));
        }
        return QObject::eventFilter(watched, event);
    }

  public:
    static void Apply(QWidget* widget, Tone tone)
    {
        const QColor colour = Tone_Colour(tone, widget->palette());
        if (widget->palette().color(QPalette::WindowText) == colour &&
            (widget->palette().resolveMask() & (QPalette::ResolveMask(1) << QPalette::WindowText)))
            return;
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour);
        widget->setPalette(palette);
    }
};

} // namespace

void Set_Text_Tone(QWidget* widget, Tone tone)
{
    if (!widget->property(Tone_Property).isValid())
        widget->installEventFilter(new Tone_Keeper(widget));
    widget->setProperty(Tone_Property, static_cast<int>(tone));
    Tone_Keeper::Apply(widget, tone);
}

} // namespace kt
