// SPDX-License-Identifier: MIT
#include "params/par_gen_layout.h"

#include "params/par_gen_document.h"

namespace kt {

bool WiFi_Row_Shown(WiFi_Row row, const WiFi_Layout_Input& in)
{
    using R = WiFi_Row;
    const bool dhcp_rows = row == R::DHCP_First_IP || row == R::DHCP_Mask || row == R::Lease_Time;
    const bool address_rows = row == R::Address || row == R::Mask || row == R::Gateway || row == R::DNS;
    if (row == R::Type)
        return true;
    if (row == R::WPS)
        return false; // this model has no WPS
    switch (in.Type) {
    case WiFi_Type_Access_Point:
        // The access point shows every row except IP_Auto and Name; Password shows only for a
        // secure type, and the DHCP rows only while DHCP is ticked.
        if (row == R::IP_Auto || row == R::Name)
            return false;
        if (row == R::Password)
            return in.Secure_Type != 0;
        if (dhcp_rows)
            return in.DHCP;
        return true;
    case WiFi_Type_Client:
        if (row == R::IP_Auto || row == R::Port || row == R::SSID || row == R::Password)
            return true;
        if (row == R::Name)
            return in.IP_Auto;
        // For a client, Name replaces the address rows while the address is automatic;
        // Secure_Type, DHCP and the rows after it stay hidden.
        return address_rows && !in.IP_Auto;
    case WiFi_Type_Direct:
        if (address_rows || row == R::Port || row == R::SSID || row == R::Password || row == R::DHCP)
            return true;
        // Wi-Fi Direct hides IP_Auto, Name, Secure_Type, Max_Client and Channel.
        return dhcp_rows && in.DHCP;
    default:
        // A type outside 0 to 2 shows only the Type row.
        return false;
    }
}

} // namespace kt
