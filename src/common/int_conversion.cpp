// SPDX-License-Identifier: MIT
#include "common/int_conversion.h"

#include <cstdint>

namespace kt {

namespace {

int Hex_Digit(char16_t u)
{
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

char16_t Unit(QChar c)
{
    return c.unicode();
}

char16_t Unit(QLatin1Char c)
{
    return static_cast<char16_t>(c.unicode());
}

// Accepts leading spaces, one sign, and a hexadecimal prefix of "$", "x", "X", "0x" or "0X".
// Anything else, trailing spaces included, or no digits at all returns false and leaves value
// untouched.
template <typename Text> bool To_Int(Text text, int& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto at = [&text](qsizetype k) { return static_cast<char16_t>(Unit(text[k])); };
    while (i < n && at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (at(i) == u'-' || at(i) == u'+')) {
        negative = at(i) == u'-';
        ++i;
    }
    int base = 10;
    // One-character prefixes are tested before "0x". A lone "0" stays decimal, because "0x" needs
    // a character after the 0.
    if (i < n && (at(i) == u'$' || at(i) == u'x' || at(i) == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty text, or a sign or prefix with no digits after it, is refused.
    if (i >= n)
        return false;
    // Accumulate the magnitude with room for -2^31; stop as soon as it cannot fit.
    std::int64_t magnitude = 0;
    // A negative number may be one larger in magnitude than a positive one. "-0x80000000" gives
    // magnitude 2147483648, which is within the limit, and value -2147483648, while "2147483648"
    // fails.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < n; ++i) {
        const int d = Hex_Digit(at(i));
        if (d < 0 || d >= base)
            return false;
        magnitude = magnitude * base + d;
        // Checking after every digit keeps the magnitude below 16 * 2^31, far inside 64 bits.
        if (magnitude > limit)
            return false;
    }
    value = static_cast<int>(negative ? -magnitude : magnitude);
    return true;
}

} // namespace

bool Str_To_Int(QStringView text, int& value)
{
    return To_Int(text, value);
}

bool Str_To_Int(QLatin1StringView text, int& value)
{
    return To_Int(text, value);
}

// Any text that Str_To_Int refuses yields default_value.
int Str_To_Int_Def(QLatin1StringView text, int default_value)
{
    int value = 0;
    return Str_To_Int(text, value) ? value : default_value;
}

int Str_To_Int_Def(QStringView text, int default_value)
{
    int value = 0;
    return Str_To_Int(text, value) ? value : default_value;
}

} // namespace kt
