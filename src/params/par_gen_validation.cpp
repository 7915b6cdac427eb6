// SPDX-License-Identifier: MIT
#include "params/par_gen_validation.h"

#include "common/int_conversion.h"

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
    if (auto m = Check_Octets(v.Ethernet_IP, 576))
        return m;
    if (auto m = Check_Octets(v.Ethernet_SM, 580))
        return m;
    if (v.Ethernet_EN_GAT) {
        if (auto m = Check_Octets(v.Ethernet_GAT, 584))
            return m;
    }
    if (v.Ethernet_EN_DNS) {
        if (auto m = Check_Octets(v.Ethernet_DNS, 588))
            return m;
    }
    if (WiFi_Address_Block_Checked(v)) {
        if (auto m = Check_Octets(v.WiFi_IP, 592))
            return m;
        if (auto m = Check_Octets(v.WiFi_SM, 596))
            return m;
        if (v.WiFi_EN_Gateway) {
            if (auto m = Check_Octets(v.WiFi_GAT, 600))
                return m;
        }
        if (v.WiFi_EN_DNS) {
            if (auto m = Check_Octets(v.WiFi_DNS, 604))
                return m;
        }
    }
    if (!In_Range(v.WiFi_Port, 0, 65535) || Str_To_Int_Def(v.WiFi_Port, -1) == 10000)
        return Validation_Message{608, {}};
    if (WiFi_DHCP_Block_Checked(v)) {
        if (auto m = Check_Octets(v.WiFi_DHCP_First_IP, 609))
            return m;
        if (auto m = Check_Octets(v.WiFi_DHCP_SM, 613))
            return m;
        if (auto m = Check_Range(v.WiFi_Lease_Time, 1, 99999999, 617))
            return m;
    }
    if (auto m = Check_Range(v.NTP_Poll_Time, 0, 10000000, 618))
        return m;
    if (auto m = Check_Range(v.DNETS_ID_DEV, 0, 63, 1868))
        return m;
    if (auto m = Check_Range(v.DNETS_NB_IN, 0, 455, 1869))
        return m;
    if (auto m = Check_Range(v.DNETS_NB_OUT, 0, 455, 1870))
        return m;
    return std::nullopt;
}

} // namespace kt
