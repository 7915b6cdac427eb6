// SPDX-License-Identifier: MIT
#include "common/ip_address.h"

#include <QStringList>

#include "common/int_conversion.h"
#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

// Blanks are judged by UTF-16 code unit, so any character above U+0020 (a no-break space, for one)
// is kept; a text made only of blanks gives an empty string because begin meets end.
QString Trim_Controls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

Split_IP_Result Split_IP_Address(const QString& text)
{
    Split_IP_Result result;
    QString rest = Trim_Controls(text);
    // Only the first three dots split: "1.2.3.4.5" leaves "4.5" as the fourth part, which is not
    // an integer, so valid becomes false. With fewer than three dots the early return keeps valid
    // false.
    for (int k = 0; k < 3; ++k) {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0)
            return result;
        result.parts[k] = Trim_Controls(rest.left(dot));
        rest = Trim_Controls(rest.mid(dot + 1));
    }
    result.parts[3] = rest;
    result.valid = true;
    for (const QString& part : result.parts) {
        // A part that is empty or not an integer counts as 1000, which is out of range.
        const int v = Str_To_Int_Def(part, 1000);
        if (v < 0 || v > 255)
            result.valid = false;
    }
    return result;
}

Device_Address_Fault Check_Device_Address(const QString& text)
{
    // split keeps empty pieces, so "1..2.3" gives four parts with one empty and "1.2.3.4." gives
    // five; both are refused below.
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return Device_Address_Fault::Not_Dotted_Decimal;
    std::array<int, 4> octets{};
    bool leading_zero = false;
    for (qsizetype k = 0; k < 4; ++k) {
        const QString& part = parts[k];
        // At most three digits keeps the running value at 999 or less, so it cannot overflow.
        if (part.isEmpty() || part.size() > 3)
            return Device_Address_Fault::Not_Dotted_Decimal;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return Device_Address_Fault::Not_Dotted_Decimal;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return Device_Address_Fault::Not_Dotted_Decimal;
        // A leading zero is only noted here, so a later part that is not decimal still reports
        // Not_Dotted_Decimal: "01.2.x.4" gives Not_Dotted_Decimal, not Leading_Zero.
        if (part.size() > 1 && part.front() == u'0')
            leading_zero = true;
        octets[std::size_t(k)] = value;
    }
    if (leading_zero)
        return Device_Address_Fault::Leading_Zero;
    if (octets[0] == 0)
        return Device_Address_Fault::This_Network;
    if (octets == std::array<int, 4>{255, 255, 255, 255})
        return Device_Address_Fault::Broadcast;
    if (octets[0] >= 224 && octets[0] <= 239)
        return Device_Address_Fault::Multicast;
    return Device_Address_Fault::None;
}

QString Device_Address_Fault_Text(Device_Address_Fault fault)
{
    switch (fault) {
    case Device_Address_Fault::Not_Dotted_Decimal:
        return Current_Text(text::Address_Not_Dotted);
    case Device_Address_Fault::Leading_Zero:
        return Current_Text(text::Address_Leading_Zero);
    case Device_Address_Fault::This_Network:
        return Current_Text(text::Address_This_Network);
    case Device_Address_Fault::Broadcast:
        return Current_Text(text::Address_Broadcast);
    case Device_Address_Fault::Multicast:
        return Current_Text(text::Address_Multicast);
    case Device_Address_Fault::None:
        break;
    }
    // None, and any value outside the enumeration, end here with an empty text.
    return {};
}

} // namespace kt
