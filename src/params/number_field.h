// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <type_traits>

namespace kt {

// How the compile turns a number of a document into the value of an image field: the text goes
// through the one integer conversion (Str_To_Int), a missing element or attribute and a text the
// conversion refuses give the default, and the field keeps the low bits it has room for. The
// check reads the same description to tell where the device gets another value than the typed one.
struct Number_Field final {
    const char* name;            // element or attribute
    int default_value;           // for a missing element and a text the conversion refuses
    int bits;                    // width of the field: 8, 16 or 32
    bool is_signed = false;      // how the field reads its bits
    bool trimmed = false;        // blanks and control characters at either end are cut first
    const char* enabled_by = {}; // element that must be exactly "1" for the value to reach the device
    int choices = 0;             // more than 0: the value is an index into a list of this many entries
    qint64 (*entry)(int) = {};   // with choices: the value the field holds for an index

    // The value the field holds for an integer.
    constexpr qint64 Stored(int value) const
    {
        if (entry)
            return entry(value);
        const auto bits_of = static_cast<quint32>(value);
        switch (bits) {
        case 8:
            return is_signed ? qint64(static_cast<qint8>(bits_of)) : qint64(static_cast<quint8>(bits_of));
        case 16:
            return is_signed ? qint64(static_cast<qint16>(bits_of)) : qint64(static_cast<quint16>(bits_of));
        default:
            return is_signed ? qint64(value) : qint64(bits_of);
        }
    }
    constexpr qint64 Lowest() const { return is_signed ? -(qint64(1) << (bits - 1)) : 0; }
    constexpr qint64 Highest() const { return is_signed ? (qint64(1) << (bits - 1)) - 1 : (qint64(1) << bits) - 1; }
};

// Whether a record field of type T is the field the description names.
template <typename T> constexpr bool Field_Is(const Number_Field& field)
{
    return field.bits == int(8 * sizeof(T)) && field.is_signed == std::is_signed_v<T>;
}

// The bit rate in bit/s of a DNETS_BAUDRATE index: 0 gives 125000, 1 gives 250000, every other
// value 500000.
constexpr qint64 Baud_Rate_Of_Index(int index)
{
    return index == 0 ? 125000 : index == 1 ? 250000 : 500000;
}

} // namespace kt
