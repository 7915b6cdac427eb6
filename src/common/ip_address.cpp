// SPDX-License-Identifier: MIT
#include "common/ip_address.h"

#include "common/int_conversion.h"

namespace kt {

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

} // namespace kt
