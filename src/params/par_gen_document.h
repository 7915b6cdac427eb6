// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <array>

#include <pugixml.hpp>

#include "storage/atomic_save.h"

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

// The 82 values of the parameter document ParGen.xml, as the editor holds them. The member
// initialisers are the editor's defaults for absent elements.
struct Par_Gen_Values final {
    QString MQTT_Server_URL;
    QString MQTT_Server_Port = QStringLiteral("1883");
    QString MQTT_Client_ID;
    QString MQTT_Keep_Alive;
    bool MQTT_Clean_Session = false;
    bool MQTT_WillFlag = false;
    QString MQTT_Will_Topic_Name;
    QString MQTT_Will_Message;
    bool MQTT_Will_Retained = false;
    int MQTT_Will_QoS = 0;
    QString MQTT_Username;
    QString MQTT_Password;
    QString MQTT_ASync_Send_Time;

    Octet_Texts Ethernet_IP{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("10")};
    Octet_Texts Ethernet_SM{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0")};
    Octet_Texts Ethernet_GAT{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("1")};
    bool Ethernet_EN_GAT = false;
    Octet_Texts Ethernet_DNS{QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8")};
    bool Ethernet_EN_DNS = false;

    int WiFi_Type = WiFi_Type_Access_Point;
    bool WiFi_IP_Auto = false;
    Octet_Texts WiFi_IP{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("11")};
    Octet_Texts WiFi_SM{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0")};
    bool WiFi_EN_Gateway = false;
    Octet_Texts WiFi_GAT{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"), QStringLiteral("1")};
    bool WiFi_EN_DNS = false;
    Octet_Texts WiFi_DNS{QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8"), QStringLiteral("8")};
    QString WiFi_Port = QStringLiteral("502");
    bool WiFi_EN_WPS = false;
    QString WiFi_SSID;
    QString WiFi_PWD;
    int WiFi_Secure_Type = 0;
    bool WiFi_EN_DHCP = false;
    Octet_Texts WiFi_DHCP_First_IP{QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("0"),
                                   QStringLiteral("200")};
    Octet_Texts WiFi_DHCP_SM{QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("255"), QStringLiteral("0")};
    QString WiFi_Lease_Time = QStringLiteral("86400");
    QString WiFi_Name;
    int WiFi_Max_Client = 0;
    int WiFi_Channel = 1;

    bool TLS_Enable = false;
    bool TLS_En_Server_Auth = false;
    QString TLS_Server_Auth_Certificate;
    bool TLS_En_Client_Auth = false;
    QString TLS_Client_Auth_Certificate;
    QString TLS_Client_Auth_Key;
    QString TLS_Client_Auth_Key_Password;

    QString NTP_Server_URL;
    QString NTP_Poll_Time;

    QString DNETS_ID_DEV = QStringLiteral("10");
    int DNETS_BAUDRATE = 2;
    QString DNETS_NB_IN = QStringLiteral("455");
    QString DNETS_NB_OUT = QStringLiteral("455");

    bool operator==(const Par_Gen_Values&) const = default;
};

// How an element's text maps to its value.
enum class Par_Gen_Kind {
    Text,         // the text exactly as typed
    Octet,        // one octet text of an address
    Strict_Flag,  // "1"/"0"; only exactly "1" reads as ticked
    Numeric_Flag, // "1"/"0"; ticked when the text converts to the integer 1
    Index,        // position in a fixed list, in decimal
};

// One element of the document: its name, its kind and the value it holds.
struct Par_Gen_Element final {
    const char* Name;
    Par_Gen_Kind Kind;
    QString Par_Gen_Values::*Text = nullptr;        // Text
    Octet_Texts Par_Gen_Values::*Address = nullptr; // Octet
    int Octet = 0;                                  // Octet: 0 ... 3
    bool Par_Gen_Values::*Flag = nullptr;           // Strict_Flag, Numeric_Flag
    int Par_Gen_Values::*Index = nullptr;           // Index
    int Index_Count = 0;                            // Index: entries of the list
    int Index_Default = 0;                          // Index: entry for an unreadable text
};

constexpr int Par_Gen_Element_Count = 82;

// The elements in document order.
const std::array<Par_Gen_Element, Par_Gen_Element_Count>& Par_Gen_Elements();

// The values that the editor shows for a configuration that has no document yet: the defaults,
// with the send time of the asynchronous mode set to "10".
Par_Gen_Values Par_Gen_New_Configuration();

// The document's bytes: root Par_Gen first, the version comment after it, the 82 elements in
// order, no declaration, no indentation. A carriage return in a text is written as the character
// reference "&#13;" because an XML reader turns a literal one into a line feed; so texts with
// CR LF line breaks read back exactly.
QByteArray Serialize_Par_Gen(const Par_Gen_Values& values);

// Writes the document, replacing the file as one step (never through a link). Returns the error
// text, empty on success; failure, when given, receives the file and the reason.
QString Write_Par_Gen(const QString& path, const Par_Gen_Values& values, Save_Failure* failure = nullptr);

// Reads the values below a root node: every element by itself, the first of a repeated name,
// its default when absent or unreadable. An index outside its list gives the list's default.
Par_Gen_Values Par_Gen_From_Root(pugi::xml_node root);

struct Par_Gen_Read_Result final {
    Par_Gen_Values Values; // the defaults when the file is absent or cannot be read
    bool Exists = false;
    QString Error; // the reader's own text when the file is not a readable XML document
};

// Reads the document at the path. An absent file gives Par_Gen_New_Configuration().
Par_Gen_Read_Result Read_Par_Gen(const QString& path);

// Parses document bytes held in memory (same rules as Read_Par_Gen for an existing file).
Par_Gen_Read_Result Parse_Par_Gen(const QByteArray& bytes);

// Multi-line boxes show every line break as "\n". Gives the text to store for what a box shows:
// the loaded text itself while the box still shows what it showed after loading, so stored line
// breaks survive exactly; otherwise the shown text with the loaded text's line breaks (CR LF unless
// the loaded text used bare LF only).
QString Restore_Line_Breaks(const QString& shown, const QString& shown_at_load, const QString& loaded);

} // namespace kt
