// SPDX-License-Identifier: MIT
#include "common/style_icon.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QWidget>

namespace kt {

namespace {

// The base name of the files the plain style draws an icon from; empty for the icons it makes
// otherwise (or draws), which are left to it.
QLatin1StringView Style_File_Base(QStyle::StandardPixmap which)
{
    switch (which) {
    case QStyle::SP_FileDialogDetailedView:
        return QLatin1StringView("viewdetailed");
    case QStyle::SP_DialogCloseButton:
        return QLatin1StringView("standardbutton-close");
    default:
        return {};
    }
}

// The style gives its files only when no icon theme is asked first, and only the plain style
// (the one every other widget of the program is drawn with) is known to use them as they are.
bool Style_Uses_Its_Files(const QStyle& style)
{
    if (QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty())
        return false;
    return style.name().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) == 0;
}

} // namespace

QIcon Style_Standard_Icon(const QWidget* widget, QStyle::StandardPixmap which)
{
    QStyle* style = widget ? widget->style() : nullptr;
    if (!style)
        return {};
    const QLatin1StringView base = Style_File_Base(which);
    if (base.isEmpty() || !Style_Uses_Its_Files(*style))
        return style->standardIcon(which);
    // The same sizes, in the same order, as the style adds them.
    QIcon icon;
    for (const int size : {16, 32, 128}) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(base).arg(size),
                            QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        QImage image;
        if (!reader.read(&image) || image.size() != QSize(size, size))
            return style->standardIcon(which);
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

} // namespace kt
