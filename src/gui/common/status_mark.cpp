// SPDX-License-Identifier: MIT
#include "gui/common/status_mark.h"

#include <QEvent>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVariant>

#include <algorithm>

#include "report/colour_contrast.h"

namespace kt {

namespace {

// Draws a status mark as vector shapes at whatever size is asked. Its colour is fixed from the
// palette given at creation, so a palette change needs a new icon, which Draw_On makes each time.
class Status_Mark_Engine final : public QIconEngine {
  public:
    Status_Mark_Engine(Status_Mark mark, const QPalette& palette) : Mark(mark), Fill(Status_Mark_Colour(mark, palette))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The mark is square: it takes the shorter side and is centred in the rect, so a 32x20
        // rect gets a 20-pixel mark starting 6 pixels in from the left.
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        QColor fill = Fill;
        // A disabled icon keeps its shape and fades to alpha 110 of 255, while the sign colour
        // below is still chosen from the unfaded Fill.
        if (mode == QIcon::Disabled)
            fill.setAlpha(110);
        // The sign inside in black or white, whichever reads better on the fill.
        const QColor sign =
            Contrast_Ratio(Fill, Qt::white) >= Contrast_Ratio(Fill, Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
        // The line width grows with the mark, 13% of the side but never under one pixel: 2.08 at
        // 16 pixels, 6.24 at 48.
        const qreal stroke = std::max<qreal>(1.0, side * 0.13);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The disc is inset 5% of the side on each edge, 0.8 pixels at 16.
        const QRectF disc = square.adjusted(side * 0.05, side * 0.05, -side * 0.05, -side * 0.05);
        switch (Mark) {
        case Status_Mark::Not_Known:
            painter->setPen(QPen(fill, stroke));
            painter->setBrush(Qt::NoBrush);
            // A pen is drawn centred on its path, so pulling the outline in by half the stroke
            // keeps the whole ring inside the disc.
            painter->drawEllipse(disc.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            break;
        case Status_Mark::Passed: {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawEllipse(disc);
            QPainterPath tick;
            // Every point is a fraction of the square's side, so the tick scales with it; at 16
            // pixels its lowest corner sits 6.88 across and 10.88 down.
            tick.moveTo(square.left() + side * 0.27, square.top() + side * 0.52);
            tick.lineTo(square.left() + side * 0.43, square.top() + side * 0.68);
            tick.lineTo(square.left() + side * 0.74, square.top() + side * 0.34);
            painter->setPen(QPen(sign, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
            break;
        }
        case Status_Mark::Warning: {
            QPainterPath triangle;
            triangle.moveTo(square.left() + side / 2, square.top() + side * 0.06);
            triangle.lineTo(square.right() - side * 0.03, square.bottom() - side * 0.08);
            triangle.lineTo(square.left() + side * 0.03, square.bottom() - side * 0.08);
            triangle.closeSubpath();
            // The triangle is filled and also stroked in its own colour with round joins, which
            // rounds its three corners.
            painter->setPen(QPen(fill, std::max<qreal>(1.0, side * 0.06), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(fill);
            painter->drawPath(triangle);
            // The exclamation mark as a stroke and a dot, drawn rather than set in a font.
            painter->setPen(QPen(sign, stroke, Qt::SolidLine, Qt::RoundCap));
            const qreal x = square.left() + side / 2;
            painter->drawLine(QPointF(x, square.top() + side * 0.36), QPointF(x, square.top() + side * 0.6));
            // With a round cap the point becomes a dot as wide as the stroke, below the bar that
            // ends at 60% of the side.
            painter->drawPoint(QPointF(x, square.top() + side * 0.76));
            break;
        }
        case Status_Mark::Failed: {
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawEllipse(disc);
            painter->setPen(QPen(sign, stroke, Qt::SolidLine, Qt::RoundCap));
            // The cross spans the middle 36% of the square, from 32% to 68% on each axis.
            const QRectF box = square.adjusted(side * 0.32, side * 0.32, -side * 0.32, -side * 0.32);
            painter->drawLine(box.topLeft(), box.bottomRight());
            painter->drawLine(box.topRight(), box.bottomLeft());
            break;
        }
        }
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // size is in device pixels: drawn at that many, so nothing is scaled afterwards.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        // Setting the ratio makes a pixmap of 64 device pixels at scale 2 lay out as 32 logical
        // pixels.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        // Only a list to offer callers; paint draws at any size it is given.
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48)};
    }

    QString key() const override { return QStringLiteral("kt_status_mark"); }
    // Mark and Fill are the engine's whole state, so a plain copy is a full clone.
    QIconEngine* clone() const override { return new Status_Mark_Engine(*this); }

  private:
    Status_Mark Mark;
    QColor Fill;
};

const char* const Mark_Property = "kt_status_mark";

// The mark is as tall as a line of the label's font and drawn at the label's device pixel ratio; a
// new icon is made from the label's current palette each time.
void Draw_On(QLabel* label, Status_Mark mark)
{
    const int side = label->fontMetrics().height();
    label->setPixmap(Status_Mark_Icon(mark, label->palette()).pixmap(QSize(side, side), label->devicePixelRatioF()));
}

// Draws a mark label again when its palette or its font changes.
class Mark_Keeper final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Colour and size are both fixed at the moment of drawing, so a palette or font change
        // redraws the pixmap, taking the mark from the property Set_Status_Mark stored.
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
            auto* label = static_cast<QLabel*>(watched);
            Draw_On(label, static_cast<Status_Mark>(label->property(Mark_Property).toInt()));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QColor Status_Mark_Colour(Status_Mark mark, const QPalette& palette)
{
    QColor wanted;
    switch (mark) {
    case Status_Mark::Not_Known:
        wanted = QColor(0x80, 0x80, 0x80);
        break;
    case Status_Mark::Passed:
        wanted = QColor(0x1E, 0x8E, 0x3E);
        break;
    case Status_Mark::Warning:
        wanted = QColor(0xE8, 0x9A, 0x00);
        break;
    case Status_Mark::Failed:
        wanted = QColor(0xCC, 0x24, 0x24);
        break;
    }
    // The mark lies on a window or on a list's base: it stands out from both.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
        wanted = Readable_On(wanted, palette.color(role), Graphic_Contrast);
    // The colour is passed through Readable_On for Base and then for Window, the Window pass
    // coming last.
    return wanted;
}

QIcon Status_Mark_Icon(Status_Mark mark, const QPalette& palette)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new Status_Mark_Engine(mark, palette));
}

QLabel* New_Status_Mark_Label(Status_Mark mark, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The keeper is parented to the label, so it is deleted with it; the first drawing comes from
    // Set_Status_Mark just below.
    label->installEventFilter(new Mark_Keeper(label));
    Set_Status_Mark(label, mark);
    return label;
}

std::optional<Status_Mark> Shown_Status_Mark(const QLabel* label)
{
    // A null label or one never given a mark yields no value: the property is what marks a label
    // as a status mark.
    const QVariant mark = label ? label->property(Mark_Property) : QVariant();
    if (!mark.isValid())
        return std::nullopt;
    return static_cast<Status_Mark>(mark.toInt());
}

void Set_Status_Mark(QLabel* label, Status_Mark mark)
{
    // Stored before drawing, because Mark_Keeper later redraws from this property alone.
    label->setProperty(Mark_Property, static_cast<int>(mark));
    Draw_On(label, mark);
}

} // namespace kt
