// SPDX-License-Identifier: MIT
#include "params/par_gen_validation.h"

#include "common/int_conversion.h"
#include "text/text_ids.h"

namespace kt {

namespace {

bool In_Range(const QString& text, int low, int high)
{
    const int value = Str_To_Int_Def(text, -1);
    return value >= low && value <= high;
}

// Whether the row of a field is checked: its switch ticked and its rule across fields holding.
bool Checked(const Parameter_Field& f, const Par_Gen_Values& v)
{
    if (f.Switch_Flag && !(v.*f.Switch_Flag))
        return false;
    return !f.Checked_When || f.Checked_When(v);
}

} // namespace

bool WiFi_Address_Block_Checked(const Par_Gen_Values& v)
{
    return v.WiFi_Type == WiFi_Type_Access_Point || v.WiFi_Type == WiFi_Type_Direct ||
           (v.WiFi_Type == WiFi_Type_Client && !v.WiFi_IP_Auto);
}

bool WiFi_DHCP_Block_Checked(const Par_Gen_Values& v)
{
    return v.WiFi_Type == WiFi_Type_Access_Point || v.WiFi_EN_DHCP;
}

std::optional<Validation_Message> Controllo_Dati(const Par_Gen_Values& v)
{
    // The ranges of the field table in document order; the first broken one is the message.
    for (const Parameter_Field& f : Par_Gen_Fields) {
        if (!f.Ranged || !Checked(f, v))
            continue;
        const QString text = Par_Gen_Field_Text(f, v);
        if (!In_Range(text, f.Low, f.High) || (f.Has_Reserved && Str_To_Int_Def(text, -1) == f.Reserved))
            return Validation_Message{f.Error, {}};
    }
    return std::nullopt;
}

} // namespace kt
