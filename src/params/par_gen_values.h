// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>

namespace kt {

// The four octet texts of an IPv4 address or mask, most significant first, kept as typed.
using Octet_Texts = std::array<QString, 4>;

// Number of entries of the fixed lists whose position the document stores.
constexpr int Will_QoS_Count = 3;         // "0", "1", "2"
constexpr int WiFi_Type_Count = 3;        // access point, client, Wi-Fi Direct
constexpr int WiFi_Secure_Type_Count = 4; // unsecured, WPA, WPA2, WEP
constexpr int WiFi_Max_Client_Count = 10; // 1 ... 10 clients
constexpr int WiFi_Channel_Count = 12;    // automatic search, channels 1 ... 11
constexpr int Baudrate_Count = 3;         // 125K, 250K, 500K

constexpr int WiFi_Type_Access_Point = 0;
constexpr int WiFi_Type_Client = 1;
constexpr int WiFi_Type_Direct = 2;

// The 82 values of the parameter document ParGen.xml, as the editor holds them. A value made
// without arguments holds the defaults of the field table (parameter_fields.h), which are the
// editor's values for absent elements.
struct Par_Gen_Values final {
    Par_Gen_Values();

    QString MQTT_Server_URL;
    QString MQTT_Server_Port;
    QString MQTT_Client_ID;
    QString MQTT_Keep_Alive;
    bool MQTT_Clean_Session{};
    bool MQTT_WillFlag{};
    QString MQTT_Will_Topic_Name;
    QString MQTT_Will_Message;
    bool MQTT_Will_Retained{};
    int MQTT_Will_QoS{};
    QString MQTT_Username;
    QString MQTT_Password;
    QString MQTT_ASync_Send_Time;

    Octet_Texts Ethernet_IP;
    Octet_Texts Ethernet_SM;
    Octet_Texts Ethernet_GAT;
    bool Ethernet_EN_GAT{};
    Octet_Texts Ethernet_DNS;
    bool Ethernet_EN_DNS{};

    int WiFi_Type{};
    bool WiFi_IP_Auto{};
    Octet_Texts WiFi_IP;
    Octet_Texts WiFi_SM;
    bool WiFi_EN_Gateway{};
    Octet_Texts WiFi_GAT;
    bool WiFi_EN_DNS{};
    Octet_Texts WiFi_DNS;
    QString WiFi_Port;
    bool WiFi_EN_WPS{};
    QString WiFi_SSID;
    QString WiFi_PWD;
    int WiFi_Secure_Type{};
    bool WiFi_EN_DHCP{};
    Octet_Texts WiFi_DHCP_First_IP;
    Octet_Texts WiFi_DHCP_SM;
    QString WiFi_Lease_Time;
    QString WiFi_Name;
    int WiFi_Max_Client{};
    int WiFi_Channel{};

    bool TLS_Enable{};
    bool TLS_En_Server_Auth{};
    QString TLS_Server_Auth_Certificate;
    bool TLS_En_Client_Auth{};
    QString TLS_Client_Auth_Certificate;
    QString TLS_Client_Auth_Key;
    QString TLS_Client_Auth_Key_Password;

    QString NTP_Server_URL;
    QString NTP_Poll_Time;

    QString DNETS_ID_DEV;
    int DNETS_BAUDRATE{};
    QString DNETS_NB_IN;
    QString DNETS_NB_OUT;

    bool operator==(const Par_Gen_Values&) const = default;

    // Every text empty, every flag off, every position 0: what the table's defaults are laid on.
    struct Blank final {};
    explicit Par_Gen_Values(Blank) {}
};

// The rules across fields that decide whether a row is validated (par_gen_validation.cpp).
// Whether the Wi-Fi address rows are checked: access point and Wi-Fi Direct always, a client only
// while it does not obtain its address automatically.
bool WiFi_Address_Block_Checked(const Par_Gen_Values& values);

// Whether the Wi-Fi DHCP rows are checked: access point always, the other types only while the
// DHCP server is ticked.
bool WiFi_DHCP_Block_Checked(const Par_Gen_Values& values);

} // namespace kt
