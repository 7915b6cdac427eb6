// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QStyle>

class QWidget;

namespace kt {

// The standard icon of the widget's style, the same as QStyle::standardIcon gives. The icons that
// the plain style draws from its own PNG files (one each at 16, 32 and 128 pixels) are made here
// of the same files, each read as PNG when a size it serves is first drawn: the style reads every
// file at once as an image of unknown type, and the first such read of a process loads every
// image-format plugin only to ask whether it reads PNG. Whenever the style could answer
// differently (another style, an icon theme that has the icon, a file it no longer has), the
// style's own icon is returned.
QIcon Style_Standard_Icon(const QWidget* widget, QStyle::StandardPixmap which);

} // namespace kt
