// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>
#include <QStringView>

namespace kt {

// The one conversion of text to an integer. Leading blanks are skipped, then an optional sign,
// then decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X". An empty text,
// any other character (trailing blanks included) or a value outside the signed 32-bit range
// gives the caller's default.
int Str_To_Int_Def(QStringView text, int default_value);

// The same, reporting success instead of taking a default.
bool Str_To_Int(QStringView text, int& value);

// The same over single-byte text (ASCII read from a document), without making a QString.
bool Str_To_Int(QLatin1StringView text, int& value);
int Str_To_Int_Def(QLatin1StringView text, int default_value);

} // namespace kt
