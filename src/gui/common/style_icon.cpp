// SPDX-License-Identifier: MIT
#include "gui/common/style_icon.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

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
    if (source.file_base.isEmpty() || style.name().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) != 0)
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

} // namespace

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
