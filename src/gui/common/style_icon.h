// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QStyle>

#include <initializer_list>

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

// The icons the program draws itself when the platform's icon theme has none of a name.
enum class Drawn_Icon {
    Help,
    Information,
    Options,
    Close,
    Error,
    Warning,
    // The topic editor's row actions and panes.
    Add_Row,
    Remove_Row,
    Copy,
    Paste,
    Import,
    Export,
    Find,
    Monitor,
    Map
};

// The first icon of the platform's icon theme under one of its freedesktop names ("help-contents",
// "help-about"), or else the program's drawing (on Windows, always): a question mark or an "i" in
// a circle, a cog wheel, a cross, a cross in a red circle, an exclamation mark in an amber triangle, and for the
// table's actions a plus, a minus, two sheets, a clip board, arrows into and out of a tray, a magnifier, a pulse
// line and a grid. The theme is asked when the icon is first drawn, not when it is made. Drawn at the size
// and pixel ratio shown, so they stay sharp on dense screens; the styles' own pictures for these are too often cryptic
// (a speech bubble, a notepad, crossed tools) or an error mark.
QIcon Theme_Icon(std::initializer_list<QString> freedesktop_names, Drawn_Icon fallback);

} // namespace kt
