// SPDX-License-Identifier: MIT
#pragma once

namespace kt {

// The rows of the Wi-Fi panel in display order.
enum class WiFi_Row {
    Type,
    IP_Auto,
    Address,
    Mask,
    Gateway,
    DNS,
    Name,
    Port,
    WPS,
    SSID,
    Secure_Type,
    Password,
    DHCP,
    DHCP_First_IP,
    DHCP_Mask,
    Lease_Time,
    Max_Client,
    Channel,
};
constexpr int WiFi_Row_Count = 18;

struct WiFi_Layout_Input final {
    int Type = 0; // 0 access point, 1 client, 2 Wi-Fi Direct
    bool IP_Auto = false;
    int Secure_Type = 0; // 0 unsecured
    bool DHCP = false;
};

// Whether a row of the Wi-Fi panel is shown. Wi-Fi Direct shows every row that the validation
// checks for it: the address rows, port, SSID, password, the DHCP check box and, while that is
// ticked, the DHCP rows.
bool WiFi_Row_Shown(WiFi_Row row, const WiFi_Layout_Input& in);

} // namespace kt
