// SPDX-License-Identifier: MIT
#include "gui/common/style_icon.h"

#include "gui/common/status_mark.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kt {

namespace {

// Where the plain style takes an icon from: the name it asks the icon theme for first, and the
// base name of its own files, used when no theme gives that name. Empty for the icons it makes
// otherwise (or draws), which are left to it.
struct Style_Icon_Source {
    QLatin1StringView theme_name;
    QLatin1StringView file_base;
};

Style_Icon_Source Source_Of(QStyle::StandardPixmap which)
{
    switch (which) {
    case QStyle::SP_FileDialogDetailedView:
        return {QLatin1StringView("view-list-details"), QLatin1StringView("viewdetailed")};
    case QStyle::SP_DialogCloseButton:
        return {QLatin1StringView("window-close"), QLatin1StringView("standardbutton-close")};
    default:
        return {};
    }
}

// Only the plain style (the one every other widget of the program is drawn with) is known to use
// the files as they are, and only when the icon theme, asked first, has no icon of that name.
bool Style_Uses_Its_Files(const QStyle& style, const Style_Icon_Source& source)
{
    // Styles that wrap the plain one (the dark palette's) give the plain one's icons.
    const QStyle* drawing = &style;
    while (const auto* proxy = qobject_cast<const QProxyStyle*>(drawing))
        drawing = proxy->baseStyle();
    if (source.file_base.isEmpty() || drawing->name().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) != 0)
        return false;
    return !QGuiApplication::desktopSettingsAware() || QIcon::themeName().isEmpty() ||
           !QIcon::hasThemeIcon(QString(source.theme_name));
}

// An icon of one image per size, each image read from its file only when a request first needs
// it. A request is served as a plain icon of images serves it: by the smallest image that covers
// the requested area, else the largest, scaled and turned into the requested mode the same way,
// since the request goes to a plain icon holding that one image. The start-up of a window pays
// for the one size it shows, not for the large images kept for dense screens.
class Lazy_File_Icon_Engine final : public QIconEngine {
  public:
    struct Entry {
        QString file;
        QSize size;
        QIcon loaded; // the one image, once read; a file that cannot be read gives an empty icon
        bool read = false;
    };

    explicit Lazy_File_Icon_Engine(QList<Entry> entries) : Entries(std::move(entries)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Entry* entry = Best(size);
        return entry ? Load(*entry).pixmap(size, 1.0, mode, state) : QPixmap();
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const Entry* entry = Best(size);
        if (!entry)
            return {};
        QSize actual = entry->size;
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const Entry& entry : Entries)
                sizes.append(entry.size);
        }
        return sizes;
    }

    bool isNull() override { return Entries.isEmpty(); }
    QString key() const override { return QStringLiteral("kt_lazy_file_icon"); }
    QIconEngine* clone() const override { return new Lazy_File_Icon_Engine(*this); }

  private:
    Entry* Best(const QSize& size)
    {
        const qint64 wanted = qint64(size.width()) * size.height();
        Entry* smallest_covering = nullptr;
        Entry* largest = nullptr;
        for (Entry& entry : Entries) {
            const qint64 area = qint64(entry.size.width()) * entry.size.height();
            if (!largest || area > qint64(largest->size.width()) * largest->size.height())
                largest = &entry;
            if (area >= wanted && (!smallest_covering ||
                                   area < qint64(smallest_covering->size.width()) * smallest_covering->size.height()))
                smallest_covering = &entry;
        }
        return smallest_covering ? smallest_covering : largest;
    }

    static const QIcon& Load(Entry& entry)
    {
        if (!entry.read) {
            entry.read = true;
            QImageReader reader(entry.file, QByteArrayLiteral("png"));
            reader.setAutoDetectImageFormat(false);
            QImage image;
            if (reader.read(&image))
                entry.loaded.addPixmap(QPixmap::fromImage(std::move(image)));
        }
        return entry.loaded;
    }

    QList<Entry> Entries;
};

// The program's own drawings of the main window's icons, for platforms whose icon theme has none:
// drawn for every size in the application palette's colours of the moment (a palette chosen
// later is followed), so they stay sharp at any pixel ratio and readable light or dark.
class Drawn_Icon_Engine final : public QIconEngine {
  public:
    explicit Drawn_Icon_Engine(Drawn_Icon kind) : Kind(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        const QPalette palette = QGuiApplication::palette();
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        switch (Kind) {
        case Drawn_Icon::Help:
        case Drawn_Icon::Information:
            Badge(*painter, square, palette.color(group, QPalette::Highlight),
                  palette.color(group, QPalette::HighlightedText), Kind == Drawn_Icon::Help ? u'?' : u'i');
            break;
        case Drawn_Icon::Options:
            Gear(*painter, square, palette.color(group, QPalette::ButtonText));
            break;
        case Drawn_Icon::Close:
            Cross(*painter, square, palette.color(group, QPalette::ButtonText));
            break;
        case Drawn_Icon::Error:
        case Drawn_Icon::Warning:
            // The same marks as every state and outcome of the windows.
            Status_Mark_Icon(Kind == Drawn_Icon::Error ? Status_Mark::Failed : Status_Mark::Warning, palette)
                .paint(painter, square.toRect(), Qt::AlignCenter, mode);
            break;
        default:
            Line_Drawing(*painter, square, palette.color(group, QPalette::ButtonText));
            break;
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
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QString key() const override { return QStringLiteral("kt_drawn_icon"); }
    QIconEngine* clone() const override { return new Drawn_Icon_Engine(*this); }

  private:
    // A letter in a filled circle.
    static void Badge(QPainter& painter, const QRectF& square, const QColor& circle, const QColor& mark, QChar letter)
    {
        const qreal side = square.width();
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(square.adjusted(side * 0.04, side * 0.04, -side * 0.04, -side * 0.04));
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(1, qRound(side * 0.66)));
        painter.setFont(font);
        if (letter.isNull())
            return;
        painter.setPen(mark);
        painter.drawText(square, Qt::AlignCenter, QString(letter));
    }

    // A cog wheel of eight teeth with a hole.
    static void Gear(QPainter& painter, const QRectF& square, const QColor& colour)
    {
        const QPointF centre = square.center();
        const qreal outer = square.width() * 0.46;
        const qreal inner = square.width() * 0.34;
        QPainterPath wheel;
        constexpr int Teeth = 8;
        for (int i = 0; i < 4 * Teeth; ++i) {
            // Each tooth: two points out, two points in, a quarter of its angle each.
            const qreal angle = (i - 0.5) * 3.14159265358979 * 2 / (4 * Teeth);
            const qreal radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
            const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (i == 0)
                wheel.moveTo(point);
            else
                wheel.lineTo(point);
        }
        wheel.closeSubpath();
        const qreal hole = square.width() * 0.14;
        wheel.addEllipse(centre, hole, hole);
        wheel.setFillRule(Qt::OddEvenFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(wheel);
    }

    // An upright cross of two strokes.
    static void Cross(QPainter& painter, const QRectF& square, const QColor& colour)
    {
        const qreal side = square.width();
        QPen pen(colour, std::max<qreal>(1.0, side * 0.12), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QRectF box = square.adjusted(side * 0.22, side * 0.22, -side * 0.22, -side * 0.22);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    }

    // The table's actions in strokes of the button text's colour.
    void Line_Drawing(QPainter& painter, const QRectF& square, const QColor& colour) const
    {
        const qreal side = square.width();
        const auto at = [&square, side](qreal x, qreal y) {
            return QPointF(square.left() + x * side, square.top() + y * side);
        };
        const auto box = [&at, side](qreal x, qreal y, qreal w, qreal h) {
            return QRectF(at(x, y), QSizeF(w * side, h * side));
        };
        painter.setPen(QPen(colour, std::max<qreal>(1.0, side * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        switch (Kind) {
        case Drawn_Icon::Add_Row:
            painter.drawLine(at(0.5, 0.18), at(0.5, 0.82));
            [[fallthrough]];
        case Drawn_Icon::Remove_Row:
            painter.drawLine(at(0.18, 0.5), at(0.82, 0.5));
            break;
        case Drawn_Icon::Copy:
            painter.drawRect(box(0.14, 0.1, 0.46, 0.56));
            painter.drawRect(box(0.4, 0.34, 0.46, 0.56));
            break;
        case Drawn_Icon::Paste:
            painter.drawRect(box(0.2, 0.16, 0.6, 0.74));
            painter.drawRect(box(0.36, 0.08, 0.28, 0.14));
            painter.drawLine(at(0.34, 0.48), at(0.66, 0.48));
            painter.drawLine(at(0.34, 0.66), at(0.66, 0.66));
            break;
        case Drawn_Icon::Import:
        case Drawn_Icon::Export: {
            const bool in = Kind == Drawn_Icon::Import;
            painter.drawPolyline(QPolygonF{at(0.14, 0.6), at(0.14, 0.86), at(0.86, 0.86), at(0.86, 0.6)});
            painter.drawLine(at(0.5, 0.1), at(0.5, 0.66));
            const qreal tip = in ? 0.66 : 0.1;
            const qreal wing = in ? 0.46 : 0.3;
            painter.drawPolyline(QPolygonF{at(0.3, wing), at(0.5, tip), at(0.7, wing)});
            break;
        }
        case Drawn_Icon::Find:
            painter.drawEllipse(box(0.12, 0.12, 0.5, 0.5));
            painter.drawLine(at(0.55, 0.55), at(0.88, 0.88));
            break;
        case Drawn_Icon::Monitor:
            painter.drawPolyline(
                QPolygonF{at(0.06, 0.55), at(0.3, 0.55), at(0.42, 0.2), at(0.58, 0.85), at(0.7, 0.55), at(0.94, 0.55)});
            break;
        case Drawn_Icon::Map:
            painter.drawRect(box(0.12, 0.12, 0.76, 0.76));
            painter.drawLine(at(0.37, 0.12), at(0.37, 0.88));
            painter.drawLine(at(0.63, 0.12), at(0.63, 0.88));
            painter.drawLine(at(0.12, 0.5), at(0.88, 0.5));
            break;
        default:
            break;
        }
    }

    Drawn_Icon Kind;
};

// An icon that asks the platform's icon theme for its names only when it is first drawn or
// measured: a window full of icons costs nothing to build, and a window never shown never asks.
class Theme_Icon_Engine final : public QIconEngine {
  public:
    Theme_Icon_Engine(QStringList names, Drawn_Icon fallback) : Names(std::move(names)), Fallback(fallback) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Resolved().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // size is in device pixels; QIcon wants the size in device-independent ones.
        return Resolved().pixmap(size / std::max<qreal>(scale, 1.0), scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Resolved().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Resolved().availableSizes(mode, state);
    }
    QString key() const override { return QStringLiteral("kt_theme_icon"); }
    QIconEngine* clone() const override { return new Theme_Icon_Engine(*this); }

  private:
    const QIcon& Resolved()
    {
        if (Icon.isNull()) {
            for (const QString& name : std::as_const(Names)) {
                if (QIcon::hasThemeIcon(name)) {
                    Icon = QIcon::fromTheme(name);
                    break;
                }
            }
            if (Icon.isNull())
                Icon = QIcon(new Drawn_Icon_Engine(Fallback));
        }
        return Icon;
    }

    QStringList Names;
    Drawn_Icon Fallback;
    QIcon Icon;
};

} // namespace

QIcon Theme_Icon(std::initializer_list<QString> freedesktop_names, Drawn_Icon fallback)
{
    return QIcon(new Theme_Icon_Engine(QStringList(freedesktop_names), fallback));
}

QIcon Style_Standard_Icon(const QWidget* widget, QStyle::StandardPixmap which)
{
    QStyle* style = widget ? widget->style() : nullptr;
    if (!style)
        return {};
    const Style_Icon_Source source = Source_Of(which);
    if (!Style_Uses_Its_Files(*style, source))
        return style->standardIcon(which);
    // The same sizes, in the same order, as the style adds them.
    QList<Lazy_File_Icon_Engine::Entry> entries;
    for (const int size : {16, 32, 128}) {
        const QString file =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(source.file_base).arg(size);
        if (!QFile::exists(file))
            return style->standardIcon(which);
        entries.append({file, QSize(size, size), QIcon(), false});
    }
    return QIcon(new Lazy_File_Icon_Engine(std::move(entries)));
}

} // namespace kt
