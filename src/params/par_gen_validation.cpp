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

// The four octets first to fourth, each with its own message (first_message + octet).
std::optional<Validation_Message> Check_Octets(const Octet_Texts& octets, int first_message)
{
    for (int i = 0; i < 4; ++i) {
        if (!In_Range(octets[static_cast<size_t>(i)], 0, 255))
            return Validation_Message{first_message + i, {}};
    }
    return std::nullopt;
}

std::optional<Validation_Message> Check_Range(const QString& text, int low, int high, int message)
{
    if (!In_Range(text, low, high))
        return Validation_Message{message, {}};
    return std::nullopt;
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
    if (auto m = Check_Octets(v.Ethernet_IP, text::Par_Bad_IP_Address_First))
        return m;
    if (auto m = Check_Octets(v.Ethernet_SM, text::Par_Bad_Subnet_Mask_First))
        return m;
    if (v.Ethernet_EN_GAT) {
        if (auto m = Check_Octets(v.Ethernet_GAT, text::Par_Bad_Gateway_First))
            return m;
    }
    if (v.Ethernet_EN_DNS) {
        if (auto m = Check_Octets(v.Ethernet_DNS, text::Par_Bad_DNS_First))
            return m;
    }
    if (WiFi_Address_Block_Checked(v)) {
        if (auto m = Check_Octets(v.WiFi_IP, text::Par_Bad_WiFi_IP_Address_First))
            return m;
        if (auto m = Check_Octets(v.WiFi_SM, text::Par_Bad_WiFi_Subnet_Mask_First))
            return m;
        if (v.WiFi_EN_Gateway) {
            if (auto m = Check_Octets(v.WiFi_GAT, text::Par_Bad_WiFi_Gateway_First))
                return m;
        }
        if (v.WiFi_EN_DNS) {
            if (auto m = Check_Octets(v.WiFi_DNS, text::Par_Bad_WiFi_DNS_First))
                return m;
        }
    }
    if (!In_Range(v.WiFi_Port, 0, 65535) || Str_To_Int_Def(v.WiFi_Port, -1) == 10000)
        return Validation_Message{text::Par_Bad_WiFi_Port, {}};
    if (WiFi_DHCP_Block_Checked(v)) {
        if (auto m = Check_Octets(v.WiFi_DHCP_First_IP, text::Par_Bad_DHCP_First_IP_First))
            return m;
        if (auto m = Check_Octets(v.WiFi_DHCP_SM, text::Par_Bad_DHCP_Subnet_Mask_First))
            return m;
        if (auto m = Check_Range(v.WiFi_Lease_Time, 1, 99999999, text::Par_Bad_Lease_Time))
            return m;
    }
    if (auto m = Check_Range(v.NTP_Poll_Time, 0, 10000000, text::Par_Bad_NTP_Poll))
        return m;
    if (auto m = Check_Range(v.DNETS_ID_DEV, 0, 63, text::Par_Bad_DeviceNet_ID))
        return m;
    if (auto m = Check_Range(v.DNETS_NB_IN, 0, 455, text::Par_Bad_Bytes_In))
        return m;
    if (auto m = Check_Range(v.DNETS_NB_OUT, 0, 455, text::Par_Bad_Bytes_Out))
        return m;
    return std::nullopt;
}

} // namespace kt
