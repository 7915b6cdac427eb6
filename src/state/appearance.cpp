// SPDX-License-Identifier: MIT
#include "state/appearance.h"

#include <QByteArray>

#include "state/window_layout.h"

namespace kt {

QByteArray Palette_Value(Palette_Choice choice)
{
    // Only Dark has a text of its own; System is written as "system" rather than left out, so a
    // stored value always names one of the two.
    return choice == Palette_Choice::Dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("system");
}

Palette_Choice Palette_From_Value(const QByteArray& value)
{
    // The match is exact and case-sensitive, so "Dark" or an empty value reads back as System.
    return value == "dark" ? Palette_Choice::Dark : Palette_Choice::System;
}

Palette_Choice Load_Palette_Choice(const Program_State& state)
{
    return Palette_From_Value(Load_Window_Layout(Window_Layout_Path(state)).value(QString::fromLatin1(Palette_Key)));
}

QString Store_Palette_Choice(const Program_State& state, Palette_Choice choice)
{
    return Store_Window_Layout(state, {{QString::fromLatin1(Palette_Key), Palette_Value(choice)}});
}

} // namespace kt
