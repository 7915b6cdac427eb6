// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>
#include <string_view>

#include "params/number_field.h"
#include "params/par_gen_layout.h"
#include "params/par_gen_values.h"
#include "text/text_ids.h"

namespace kt {

// The field table of the parameter document ParGen.xml: one line per element, in document order.
// It drives reading and writing the document, the OK validation, the check's number findings, the
// compile's defaults and storage, the report's captions and the parameter editor's rows. The rules
// across fields (which rows the layout shows, the Wi-Fi blocks, the TLS material) stay code beside
// it. A new numeric parameter is one line here, its member in Par_Gen_Values and its texts.

// How an element's text maps to its value.
enum class Par_Gen_Kind {
    Text,         // the text exactly as typed
    Octet,        // one octet text of an address
    Strict_Flag,  // "1"/"0"; only exactly "1" reads as ticked
    Numeric_Flag, // "1"/"0"; ticked when the text converts to the integer 1
    Index,        // position in a fixed list, in decimal
};

// The panels of the parameter editor, in their order.
enum class Parameter_Panel { DeviceNet, MQTT, Ethernet, WiFi, TLS, NTP };
constexpr int Parameter_Panel_Count = 6;

struct Parameter_Panel_Info final {
    Parameter_Panel Panel;
    const char* Control; // object name of the panel
    int Caption;         // its heading
};

inline constexpr std::array<Parameter_Panel_Info, Parameter_Panel_Count> Parameter_Panels{{
    {Parameter_Panel::DeviceNet, "CP_DeviceNet_Slave", text::Par_DeviceNet},
    {Parameter_Panel::MQTT, "CP_MQTT", text::Par_MQTT},
    {Parameter_Panel::Ethernet, "CP_Ethernet", text::Par_Ethernet},
    {Parameter_Panel::WiFi, "CP_WiFi", text::Par_WiFi},
    {Parameter_Panel::TLS, "CP_TLS", text::Par_TLS},
    {Parameter_Panel::NTP, "CP_NTP", text::Par_NTP},
}};

// The control of a field in the editor.
enum class Parameter_Widget {
    Edit,      // one-line text box
    Box,       // text box of Lines lines that keeps the stored line breaks
    Check,     // check box on a row of its own
    Row_Check, // check box that is the caption of an address row (the address's switch)
    List,      // drop-down list; the value is the selected position
    Octet,     // one of the four octet boxes of an address row
};

// Where the entries of a list come from.
enum class List_Entries {
    Fixed,   // the texts of Fixed_Entries
    Numbers, // the numbers from First_Entry on
    Texts,   // the string-table texts from index First_Entry on
};

// The record of the image the compile stores a number in.
enum class Storage_Place { None, Parameter_Block, MQTT_Record };

inline constexpr std::array<const char*, Baudrate_Count> Baud_Rate_Entries{"125K", "250K", "500K"};
// The channel list's texts: automatic search, then the channels.
static_assert(text::Par_Channel_Last - text::Par_Channel_Auto + 1 == WiFi_Channel_Count);

struct Parameter_Field final {
    // The document: element name, how its text maps to its member, the default for an absent
    // element as the document writes it.
    const char* Name = "";
    Par_Gen_Kind Kind = Par_Gen_Kind::Text;
    QString Par_Gen_Values::*Text = nullptr;        // Text
    Octet_Texts Par_Gen_Values::*Address = nullptr; // Octet
    int Octet = 0;                                  // Octet: 0 ... 3
    bool Par_Gen_Values::*Flag = nullptr;           // Strict_Flag, Numeric_Flag
    int Par_Gen_Values::*Index = nullptr;           // Index
    int Index_Count = 0;                            // Index: entries of the list
    int Index_Default = 0;                          // Index: entry for an absent or unreadable text
    const char* Default = "";

    // The OK validation: the number must lie in Low ... High (and not be Reserved); Error is the
    // message of a broken range. Switch names the flag element that must be ticked for the row to
    // be checked (and for a stored number to reach the device); Checked_When is a rule across
    // fields that must hold as well.
    bool Ranged = false;
    int Low = 0;
    int High = 0;
    int Error = 0;
    bool Has_Reserved = false;
    int Reserved = 0;
    const char* Switch = nullptr;
    bool Par_Gen_Values::*Switch_Flag = nullptr; // the switch's member, found when the table is made
    bool (*Checked_When)(const Par_Gen_Values&) = nullptr;

    // The editor: panel, row in the panel (rows sharing a number share the row), control kind,
    // object name (for the octets the prefix of the four names, suffixes 1 to 4), caption and hint
    // (an octet's hint follows the first octet's).
    Parameter_Panel Panel = Parameter_Panel::DeviceNet;
    int Row = 0;
    Parameter_Widget Widget = Parameter_Widget::Edit;
    const char* Control = "";
    int Caption = 0;
    int Hint = 0;
    int Lines = 1; // Box
    List_Entries Entries = List_Entries::Numbers;
    int First_Entry = 0;
    const std::array<const char*, Baudrate_Count>* Fixed_Entries = nullptr;

    // The compile: the record that takes the number, its width and signedness, the value for an
    // absent element or a refused text, and for a list the value stored for a position.
    Storage_Place Place = Storage_Place::None;
    int Bits = 0;
    bool Is_Signed = false;
    int Device_Default = 0;
    qint64 (*Entry)(int) = nullptr;
    bool Has_Entry = false; // Entry set (a flag: pointer tests are not constant in sanitizer builds)

    // How the compile turns the element into its field.
    constexpr Number_Field Storage() const
    {
        return Number_Field{Name, Device_Default, Bits, Is_Signed, false, Switch, Has_Entry ? Index_Count : 0, Entry};
    }

    // --- Builders of the table lines.
    constexpr Parameter_Field Edit(Parameter_Panel panel, int row, const char* control, int caption, int hint) const
    {
        return Placed(panel, row, Parameter_Widget::Edit, control, caption, hint);
    }
    constexpr Parameter_Field Box(Parameter_Panel panel, int row, const char* control, int lines, int caption,
                                  int hint) const
    {
        Parameter_Field f = Placed(panel, row, Parameter_Widget::Box, control, caption, hint);
        f.Lines = lines;
        return f;
    }
    constexpr Parameter_Field Check(Parameter_Panel panel, int row, const char* control, int caption, int hint) const
    {
        return Placed(panel, row, Parameter_Widget::Check, control, caption, hint);
    }
    constexpr Parameter_Field Row_Check(Parameter_Panel panel, int row, const char* control, int caption,
                                        int hint) const
    {
        return Placed(panel, row, Parameter_Widget::Row_Check, control, caption, hint);
    }
    constexpr Parameter_Field List(Parameter_Panel panel, int row, const char* control, int caption, int hint,
                                   List_Entries entries, int first_entry = 0) const
    {
        Parameter_Field f = Placed(panel, row, Parameter_Widget::List, control, caption, hint);
        f.Entries = entries;
        f.First_Entry = first_entry;
        if (entries == List_Entries::Fixed)
            f.Fixed_Entries = &Baud_Rate_Entries;
        return f;
    }
    // The octets' row: the hint and the range's message of the first octet; the others follow.
    constexpr Parameter_Field Octets(Parameter_Panel panel, int row, const char* control, int caption,
                                     int first_hint) const
    {
        return Placed(panel, row, Parameter_Widget::Octet, control, caption, first_hint + Octet);
    }
    constexpr Parameter_Field Range(int low, int high, int error) const
    {
        Parameter_Field f = *this;
        f.Ranged = true;
        f.Low = low;
        f.High = high;
        f.Error = error + (Kind == Par_Gen_Kind::Octet ? Octet : 0);
        return f;
    }
    constexpr Parameter_Field Except(int reserved) const
    {
        Parameter_Field f = *this;
        f.Has_Reserved = true;
        f.Reserved = reserved;
        return f;
    }
    constexpr Parameter_Field Switched_By(const char* flag_element) const
    {
        Parameter_Field f = *this;
        f.Switch = flag_element;
        return f;
    }
    constexpr Parameter_Field When(bool (*rule)(const Par_Gen_Values&)) const
    {
        Parameter_Field f = *this;
        f.Checked_When = rule;
        return f;
    }
    // Stored with the default's number for an absent element or a refused text.
    constexpr Parameter_Field Stored(Storage_Place place, int bits, bool is_signed = false) const
    {
        return Stored(place, bits, is_signed, Number_Of(Default));
    }
    constexpr Parameter_Field Stored(Storage_Place place, int bits, bool is_signed, int device_default) const
    {
        Parameter_Field f = *this;
        f.Place = place;
        f.Bits = bits;
        f.Is_Signed = is_signed;
        f.Device_Default = device_default;
        return f;
    }
    // A list position stored as the value entry gives for it.
    constexpr Parameter_Field Mapped(qint64 (*entry)(int)) const
    {
        Parameter_Field f = *this;
        f.Entry = entry;
        f.Has_Entry = true;
        return f;
    }

    // The number of a default text (plain decimal digits); a text that is none cannot be a
    // default of a stored number, and stops the compile of the table.
    static constexpr int Number_Of(std::string_view text)
    {
        if (text.empty())
            Not_A_Number();
        int value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9')
                Not_A_Number();
            value = value * 10 + (c - '0');
        }
        return value;
    }

  private:
    static void Not_A_Number() {}
    constexpr Parameter_Field Placed(Parameter_Panel panel, int row, Parameter_Widget widget, const char* control,
                                     int caption, int hint) const
    {
        Parameter_Field f = *this;
        f.Panel = panel;
        f.Row = row;
        f.Widget = widget;
        f.Control = control;
        f.Caption = caption;
        f.Hint = hint;
        return f;
    }
};

constexpr int Par_Gen_Element_Count = 82;
using Par_Gen_Fields_Array = std::array<Parameter_Field, Par_Gen_Element_Count>;

namespace par_gen_table {

using V = Par_Gen_Values;

constexpr Parameter_Field Text(const char* name, QString V::*member, const char* default_text = "")
{
    Parameter_Field f;
    f.Name = name;
    f.Kind = Par_Gen_Kind::Text;
    f.Text = member;
    f.Default = default_text;
    return f;
}

constexpr Parameter_Field Flag(const char* name, Par_Gen_Kind kind, bool V::*member)
{
    Parameter_Field f;
    f.Name = name;
    f.Kind = kind;
    f.Flag = member;
    f.Default = "0";
    return f;
}

constexpr Parameter_Field Strict(const char* name, bool V::*member)
{
    return Flag(name, Par_Gen_Kind::Strict_Flag, member);
}

constexpr Parameter_Field Numeric(const char* name, bool V::*member)
{
    return Flag(name, Par_Gen_Kind::Numeric_Flag, member);
}

constexpr Parameter_Field Index(const char* name, int V::*member, int count, const char* default_entry)
{
    Parameter_Field f;
    f.Name = name;
    f.Kind = Par_Gen_Kind::Index;
    f.Index = member;
    f.Index_Count = count;
    f.Default = default_entry;
    f.Index_Default = Parameter_Field::Number_Of(default_entry);
    return f;
}

// The four octets of an address: their names (suffixes 1 to 4) and default texts, and what they
// share (the row, the range, the storage), given once by a builder applied to each.
struct Address final {
    std::array<const char*, 4> Names;
    Octet_Texts V::*Member;
    std::array<const char*, 4> Defaults;

    template <typename Shared> constexpr std::array<Parameter_Field, 4> operator()(Shared shared) const
    {
        std::array<Parameter_Field, 4> octets{};
        for (int i = 0; i < 4; ++i) {
            Parameter_Field f;
            f.Name = Names[static_cast<std::size_t>(i)];
            f.Kind = Par_Gen_Kind::Octet;
            f.Address = Member;
            f.Octet = i;
            f.Default = Defaults[static_cast<std::size_t>(i)];
            octets[static_cast<std::size_t>(i)] = shared(f);
        }
        return octets;
    }
};

struct Table final {
    Par_Gen_Fields_Array Fields{};
    int Count = 0;

    constexpr void Add(const Parameter_Field& field) { Fields[static_cast<std::size_t>(Count++)] = field; }
    constexpr void Add(const std::array<Parameter_Field, 4>& octets)
    {
        for (const Parameter_Field& f : octets)
            Add(f);
    }
};

constexpr Par_Gen_Fields_Array Make_Fields()
{
    using P = Parameter_Panel;
    using L = List_Entries;
    using W = WiFi_Row;
    constexpr auto Block = Storage_Place::Parameter_Block;
    constexpr auto Record = Storage_Place::MQTT_Record;
    const auto wifi = [](WiFi_Row row) { return static_cast<int>(row); };
    Table t;
    // MQTT
    t.Add(Text("MQTT_Server_URL", &V::MQTT_Server_URL)
              .Edit(P::MQTT, 0, "E_MQTT_Server", text::Par_Server_URL, text::Par_Server_URL_Tip));
    t.Add(Text("MQTT_Server_Port", &V::MQTT_Server_Port, "1883")
              .Edit(P::MQTT, 1, "E_MQTT_Server_Port", text::Par_Server_Port, text::Par_Server_Port_Tip)
              .Stored(Record, 16));
    t.Add(Text("MQTT_Client_ID", &V::MQTT_Client_ID)
              .Edit(P::MQTT, 2, "E_MQTT_Client_ID", text::Par_Client_ID, text::Par_Client_ID_Tip));
    t.Add(Text("MQTT_Keep_Alive", &V::MQTT_Keep_Alive)
              .Edit(P::MQTT, 3, "E_MQTT_Keep_Alive", text::Par_Keep_Alive, text::Par_Keep_Alive_Tip)
              .Stored(Record, 16, false, 0));
    t.Add(Strict("MQTT_Clean_Session", &V::MQTT_Clean_Session)
              .Check(P::MQTT, 4, "CB_MQTT_Clean_Session", text::Par_Clean_Session, text::Par_Clean_Session_Tip)
              .Stored(Record, 8));
    t.Add(Strict("MQTT_WillFlag", &V::MQTT_WillFlag)
              .Check(P::MQTT, 5, "CB_MQTT_WillFlag", text::Par_Will_Flag, text::Par_Will_Flag_Tip)
              .Stored(Record, 8));
    t.Add(Text("MQTT_Will_Topic_Name", &V::MQTT_Will_Topic_Name)
              .Edit(P::MQTT, 6, "E_MQTT_Will_TopicName", text::Par_Will_Topic, text::Par_Will_Topic_Tip));
    t.Add(Text("MQTT_Will_Message", &V::MQTT_Will_Message)
              .Edit(P::MQTT, 7, "E_MQTT_Will_Message", text::Par_Will_Message, text::Par_Will_Message_Tip));
    t.Add(Strict("MQTT_Will_Retained", &V::MQTT_Will_Retained)
              .Check(P::MQTT, 8, "CB_MQTT_Will_Retained", text::Par_Will_Retained, text::Par_Will_Retained_Tip)
              .Stored(Record, 8));
    t.Add(Index("MQTT_Will_QoS", &V::MQTT_Will_QoS, Will_QoS_Count, "0")
              .List(P::MQTT, 9, "CB_MQTT_Will_QoS", text::Par_Will_QoS, text::Par_Will_QoS_Tip, L::Numbers, 0)
              .Stored(Record, 8));
    t.Add(Text("MQTT_Username", &V::MQTT_Username)
              .Edit(P::MQTT, 10, "E_MQTT_Username", text::Par_Username, text::Par_Username_Tip));
    t.Add(Text("MQTT_Password", &V::MQTT_Password)
              .Box(P::MQTT, 11, "E_MQTT_Password", 1, text::Par_Password, text::Par_Password_Tip));
    t.Add(Text("MQTT_ASync_Send_Time", &V::MQTT_ASync_Send_Time)
              .Edit(P::MQTT, 12, "E_MQTT_ASync_Send_Time", text::Par_Send_Time, text::Par_Send_Time_Tip)
              .Stored(Record, 32, false, 10));
    // Ethernet
    t.Add(Address{{"Ethernet_IP1", "Ethernet_IP2", "Ethernet_IP3", "Ethernet_IP4"},
                  &V::Ethernet_IP,
                  {"192", "168", "0", "10"}}([](Parameter_Field f) {
        return f.Octets(P::Ethernet, 0, "E_Ethernet_IP", text::Par_IP_Address, text::Par_IP_Address_Tip_First)
            .Range(0, 255, text::Par_Bad_IP_Address_First)
            .Stored(Block, 8);
    }));
    t.Add(Address{{"Ethernet_SM1", "Ethernet_SM2", "Ethernet_SM3", "Ethernet_SM4"},
                  &V::Ethernet_SM,
                  {"255", "255", "255", "0"}}([](Parameter_Field f) {
        return f.Octets(P::Ethernet, 1, "E_Ethernet_SM", text::Par_Subnet_Mask, text::Par_Subnet_Mask_Tip_First)
            .Range(0, 255, text::Par_Bad_Subnet_Mask_First)
            .Stored(Block, 8);
    }));
    t.Add(Address{{"Ethernet_GAT1", "Ethernet_GAT2", "Ethernet_GAT3", "Ethernet_GAT4"},
                  &V::Ethernet_GAT,
                  {"192", "168", "0", "1"}}([](Parameter_Field f) {
        return f.Octets(P::Ethernet, 2, "E_Ethernet_GAT", text::Par_Gateway, text::Par_Gateway_Tip_First)
            .Range(0, 255, text::Par_Bad_Gateway_First)
            .Switched_By("Ethernet_EN_GAT")
            .Stored(Block, 8);
    }));
    t.Add(Strict("Ethernet_EN_GAT", &V::Ethernet_EN_GAT)
              .Row_Check(P::Ethernet, 2, "CB_Ethernet_En_GAT", text::Par_Gateway, text::Par_Gateway_Enable_Tip));
    t.Add(Address{{"Ethernet_DNS1", "Ethernet_DNS2", "Ethernet_DNS3", "Ethernet_DNS4"},
                  &V::Ethernet_DNS,
                  {"8", "8", "8", "8"}}([](Parameter_Field f) {
        return f.Octets(P::Ethernet, 3, "E_Ethernet_DNS", text::Par_DNS, text::Par_DNS_Tip_First)
            .Range(0, 255, text::Par_Bad_DNS_First)
            .Switched_By("Ethernet_EN_DNS")
            .Stored(Block, 8);
    }));
    t.Add(Strict("Ethernet_EN_DNS", &V::Ethernet_EN_DNS)
              .Row_Check(P::Ethernet, 3, "CB_Ethernet_DNS", text::Par_DNS, text::Par_DNS_Enable_Tip));
    // Wi-Fi
    t.Add(Index("WiFi_Type", &V::WiFi_Type, WiFi_Type_Count, "0")
              .List(P::WiFi, wifi(W::Type), "CB_WiFi_Type", text::Par_WiFi_Type, text::Par_WiFi_Type_Tip, L::Texts,
                    text::Par_WiFi_Access_Point));
    t.Add(Numeric("WiFi_IP_Auto", &V::WiFi_IP_Auto)
              .Check(P::WiFi, wifi(W::IP_Auto), "CB_WiFi_IP_Auto", text::Par_WiFi_IP_Auto, text::Par_WiFi_IP_Auto_Tip));
    t.Add(Address{{"WiFi_IP1", "WiFi_IP2", "WiFi_IP3", "WiFi_IP4"}, &V::WiFi_IP, {"192", "168", "0", "11"}}(
        [&](Parameter_Field f) {
            return f
                .Octets(P::WiFi, wifi(W::Address), "E_WiFi_IP", text::Par_WiFi_IP_Address,
                        text::Par_WiFi_IP_Address_Tip_First)
                .Range(0, 255, text::Par_Bad_WiFi_IP_Address_First)
                .When(&WiFi_Address_Block_Checked);
        }));
    t.Add(Address{{"WiFi_SM1", "WiFi_SM2", "WiFi_SM3", "WiFi_SM4"}, &V::WiFi_SM, {"255", "255", "255", "0"}}(
        [&](Parameter_Field f) {
            return f
                .Octets(P::WiFi, wifi(W::Mask), "E_WiFi_SM", text::Par_WiFi_Subnet_Mask,
                        text::Par_WiFi_Subnet_Mask_Tip_First)
                .Range(0, 255, text::Par_Bad_WiFi_Subnet_Mask_First)
                .When(&WiFi_Address_Block_Checked);
        }));
    t.Add(Numeric("WiFi_EN_Gateway", &V::WiFi_EN_Gateway)
              .Row_Check(P::WiFi, wifi(W::Gateway), "CB_WiFi_En_Gat", text::Par_WiFi_Gateway,
                         text::Par_WiFi_Gateway_Enable_Tip));
    t.Add(Address{{"WiFi_GAT1", "WiFi_GAT2", "WiFi_GAT3", "WiFi_GAT4"},
                  &V::WiFi_GAT,
                  {"192", "168", "0", "1"}}([&](Parameter_Field f) {
        return f
            .Octets(P::WiFi, wifi(W::Gateway), "E_WiFi_GAT", text::Par_WiFi_Gateway, text::Par_WiFi_Gateway_Tip_First)
            .Range(0, 255, text::Par_Bad_WiFi_Gateway_First)
            .Switched_By("WiFi_EN_Gateway")
            .When(&WiFi_Address_Block_Checked);
    }));
    t.Add(Numeric("WiFi_EN_DNS", &V::WiFi_EN_DNS)
              .Row_Check(P::WiFi, wifi(W::DNS), "CB_WiFi_En_DNS", text::Par_WiFi_DNS, text::Par_WiFi_DNS_Enable_Tip));
    t.Add(Address{{"WiFi_DNS1", "WiFi_DNS2", "WiFi_DNS3", "WiFi_DNS4"}, &V::WiFi_DNS, {"8", "8", "8", "8"}}(
        [&](Parameter_Field f) {
            return f.Octets(P::WiFi, wifi(W::DNS), "E_WiFi_DNS", text::Par_WiFi_DNS, text::Par_WiFi_DNS_Tip_First)
                .Range(0, 255, text::Par_Bad_WiFi_DNS_First)
                .Switched_By("WiFi_EN_DNS")
                .When(&WiFi_Address_Block_Checked);
        }));
    t.Add(Text("WiFi_Port", &V::WiFi_Port, "502")
              .Edit(P::WiFi, wifi(W::Port), "E_WiFi_Port", text::Par_WiFi_Port, text::Par_WiFi_Port_Tip)
              .Range(0, 65535, text::Par_Bad_WiFi_Port)
              .Except(10000));
    t.Add(Numeric("WiFi_EN_WPS", &V::WiFi_EN_WPS)
              .Check(P::WiFi, wifi(W::WPS), "CB_WiFi_En_WPS", text::Par_WiFi_WPS, text::Par_WiFi_WPS_Tip));
    t.Add(Text("WiFi_SSID", &V::WiFi_SSID)
              .Edit(P::WiFi, wifi(W::SSID), "E_WiFi_SSID", text::Par_SSID, text::Par_SSID_Tip));
    t.Add(
        Text("WiFi_PWD", &V::WiFi_PWD)
            .Edit(P::WiFi, wifi(W::Password), "E_WiFi_Password", text::Par_WiFi_Password, text::Par_WiFi_Password_Tip));
    t.Add(Index("WiFi_Secure_Type", &V::WiFi_Secure_Type, WiFi_Secure_Type_Count, "0")
              .List(P::WiFi, wifi(W::Secure_Type), "CB_WiFi_Secure_Type", text::Par_Secure_Type,
                    text::Par_Secure_Type_Tip, L::Texts, text::Par_Unsecured));
    t.Add(Numeric("WiFi_EN_DHCP", &V::WiFi_EN_DHCP)
              .Check(P::WiFi, wifi(W::DHCP), "CB_WiFi_En_DHCP", text::Par_DHCP, text::Par_DHCP_Tip));
    t.Add(Address{{"WiFi_DHCP_First_IP1", "WiFi_DHCP_First_IP2", "WiFi_DHCP_First_IP3", "WiFi_DHCP_First_IP4"},
                  &V::WiFi_DHCP_First_IP,
                  {"192", "168", "0", "200"}}([&](Parameter_Field f) {
        return f
            .Octets(P::WiFi, wifi(W::DHCP_First_IP), "E_WiFi_DHCP_First_IP", text::Par_DHCP_First_IP,
                    text::Par_DHCP_First_IP_Tip_First)
            .Range(0, 255, text::Par_Bad_DHCP_First_IP_First)
            .When(&WiFi_DHCP_Block_Checked);
    }));
    t.Add(Address{{"WiFi_DHCP_SM1", "WiFi_DHCP_SM2", "WiFi_DHCP_SM3", "WiFi_DHCP_SM4"},
                  &V::WiFi_DHCP_SM,
                  {"255", "255", "255", "0"}}([&](Parameter_Field f) {
        return f
            .Octets(P::WiFi, wifi(W::DHCP_Mask), "E_WiFi_DHCP_SM", text::Par_DHCP_Subnet_Mask,
                    text::Par_DHCP_Subnet_Mask_Tip_First)
            .Range(0, 255, text::Par_Bad_DHCP_Subnet_Mask_First)
            .When(&WiFi_DHCP_Block_Checked);
    }));
    t.Add(Text("WiFi_Lease_Time", &V::WiFi_Lease_Time, "86400")
              .Edit(P::WiFi, wifi(W::Lease_Time), "E_WiFi_Lease_Time", text::Par_Lease_Time, text::Par_Lease_Time_Tip)
              .Range(1, 99999999, text::Par_Bad_Lease_Time)
              .When(&WiFi_DHCP_Block_Checked));
    t.Add(Text("WiFi_Name", &V::WiFi_Name)
              .Edit(P::WiFi, wifi(W::Name), "E_WiFi_Name", text::Par_WiFi_Name, text::Par_WiFi_Name_Tip));
    t.Add(Index("WiFi_Max_Client", &V::WiFi_Max_Client, WiFi_Max_Client_Count, "0")
              .List(P::WiFi, wifi(W::Max_Client), "CB_WiFi_Max_Client", text::Par_Max_Client, text::Par_Max_Client_Tip,
                    L::Numbers, 1));
    t.Add(Index("WiFi_Channel", &V::WiFi_Channel, WiFi_Channel_Count, "1")
              .List(P::WiFi, wifi(W::Channel), "CB_WiFi_Channel", text::Par_Channel, text::Par_Channel_Tip, L::Texts,
                    text::Par_Channel_Auto));
    // TLS
    t.Add(Numeric("TLS_Enable", &V::TLS_Enable)
              .Check(P::TLS, 0, "CB_TLS_Enable", text::Par_TLS_Enable, text::Par_TLS_Enable_Tip)
              .Stored(Record, 32));
    t.Add(Numeric("TLS_En_Server_Auth", &V::TLS_En_Server_Auth)
              .Check(P::TLS, 1, "CB_TLS_En_Server_Auth", text::Par_Server_Auth, text::Par_Server_Auth_Tip)
              .Stored(Record, 32));
    t.Add(Text("TLS_Server_Auth_Certificate", &V::TLS_Server_Auth_Certificate)
              .Box(P::TLS, 2, "E_TLS_Server_Cert", 4, text::Par_Server_Certificate, text::Par_Server_Certificate_Tip));
    t.Add(Numeric("TLS_En_Client_Auth", &V::TLS_En_Client_Auth)
              .Check(P::TLS, 3, "CB_TLS_En_Client_Auth", text::Par_Client_Auth, text::Par_Client_Auth_Tip)
              .Stored(Record, 32));
    t.Add(Text("TLS_Client_Auth_Certificate", &V::TLS_Client_Auth_Certificate)
              .Box(P::TLS, 4, "E_TLS_Client_Cert", 4, text::Par_Client_Certificate, text::Par_Client_Certificate_Tip));
    t.Add(Text("TLS_Client_Auth_Key", &V::TLS_Client_Auth_Key)
              .Box(P::TLS, 5, "E_TLS_Client_Cert_Key", 4, text::Par_Client_Key, text::Par_Client_Key_Tip));
    t.Add(Text("TLS_Client_Auth_Key_Password", &V::TLS_Client_Auth_Key_Password)
              .Edit(P::TLS, 6, "E_TLS_Client_Cert_Key_Pass", text::Par_Key_Password, text::Par_Key_Password_Tip));
    // NTP
    t.Add(Text("NTP_Server_URL", &V::NTP_Server_URL)
              .Edit(P::NTP, 0, "E_NTP_Server_URL", text::Par_NTP_Server, text::Par_NTP_Server_Tip));
    t.Add(Text("NTP_Poll_Time", &V::NTP_Poll_Time)
              .Edit(P::NTP, 1, "E_NTP_Poll_Time", text::Par_NTP_Poll, text::Par_NTP_Poll_Tip)
              .Range(0, 10000000, text::Par_Bad_NTP_Poll)
              .Stored(Record, 32, false, 1000));
    // DeviceNet slave
    t.Add(Text("DNETS_ID_DEV", &V::DNETS_ID_DEV, "10")
              .Edit(P::DeviceNet, 0, "E_DeviceNet_Slave_IDDevice", text::Par_DeviceNet_ID, text::Par_DeviceNet_ID_Tip)
              .Range(0, 63, text::Par_Bad_DeviceNet_ID)
              .Stored(Block, 32, true));
    t.Add(
        Index("DNETS_BAUDRATE", &V::DNETS_BAUDRATE, Baudrate_Count, "2")
            .List(P::DeviceNet, 1, "CB_DeviceNet_Slave_Baudrate", text::Par_Baudrate, text::Par_Baudrate_Tip, L::Fixed)
            .Stored(Block, 32)
            .Mapped(&Baud_Rate_Of_Index));
    t.Add(Text("DNETS_NB_IN", &V::DNETS_NB_IN, "455")
              .Edit(P::DeviceNet, 2, "E_DeviceNet_Slave_NumByteIn", text::Par_Bytes_In, text::Par_Bytes_In_Tip)
              .Range(0, 455, text::Par_Bad_Bytes_In)
              .Stored(Block, 32, true));
    t.Add(Text("DNETS_NB_OUT", &V::DNETS_NB_OUT, "455")
              .Edit(P::DeviceNet, 3, "E_DeviceNet_Slave_NumByteOut", text::Par_Bytes_Out, text::Par_Bytes_Out_Tip)
              .Range(0, 455, text::Par_Bad_Bytes_Out)
              .Stored(Block, 32, true));
    if (t.Count != Par_Gen_Element_Count)
        Parameter_Field::Number_Of(""); // the table must hold every element: stops the compile
    for (Parameter_Field& f : t.Fields) {
        if (!f.Switch)
            continue;
        for (const Parameter_Field& flag : t.Fields) {
            if (std::string_view(flag.Name) == f.Switch)
                f.Switch_Flag = flag.Flag;
        }
        if (!f.Switch_Flag)
            Parameter_Field::Number_Of(""); // a switch must be a flag of the table: stops the compile
    }
    return t.Fields;
}

} // namespace par_gen_table

// The table, in document order.
inline constexpr Par_Gen_Fields_Array Par_Gen_Fields = par_gen_table::Make_Fields();

// The index of an element's line; -1 for a name the document does not have. Indices, not
// pointers, so that the constant checks also hold in builds with the pointer sanitizers.
constexpr int Par_Gen_Field_Index(std::string_view name)
{
    for (std::size_t i = 0; i < Par_Gen_Fields.size(); ++i) {
        if (name == Par_Gen_Fields[i].Name)
            return static_cast<int>(i);
    }
    return -1;
}

// The line of an element; nullptr for a name the document does not have.
constexpr const Parameter_Field* Par_Gen_Field_Named(std::string_view name)
{
    const int i = Par_Gen_Field_Index(name);
    return i < 0 ? nullptr : &Par_Gen_Fields[static_cast<std::size_t>(i)];
}

// How the compile stores a number of the document (the element must be a stored one).
constexpr Number_Field Par_Gen_Storage(std::string_view name)
{
    const int i = Par_Gen_Field_Index(name);
    if (i < 0 || Par_Gen_Fields[static_cast<std::size_t>(i)].Place == Storage_Place::None)
        Parameter_Field::Number_Of("");
    return Par_Gen_Fields[static_cast<std::size_t>(i)].Storage();
}

// The line whose OK validation message is message (the octets' messages included); nullptr when
// no field has it.
const Parameter_Field* Par_Gen_Field_Of_Message(int message);

// The line of a member of Par_Gen_Values (an address: its first octet).
const Parameter_Field& Par_Gen_Field_Of(QString Par_Gen_Values::*member);
const Parameter_Field& Par_Gen_Field_Of(bool Par_Gen_Values::*member);
const Parameter_Field& Par_Gen_Field_Of(int Par_Gen_Values::*member);
const Parameter_Field& Par_Gen_Field_Of(Octet_Texts Par_Gen_Values::*member);

// The heading of a panel.
int Parameter_Panel_Caption(Parameter_Panel panel);

// The text the document holds for a field, and the value a text gives.
QString Par_Gen_Field_Text(const Parameter_Field& field, const Par_Gen_Values& values);
void Set_Par_Gen_Field(const Parameter_Field& field, const QString& text, Par_Gen_Values& values);

// The text of a list's entry as the editor shows it (strings: the string table's text of an index).
template <typename Strings> QString List_Entry_Text(const Parameter_Field& field, int entry, const Strings& strings)
{
    switch (field.Entries) {
    case List_Entries::Fixed:
        return QString::fromLatin1((*field.Fixed_Entries)[static_cast<std::size_t>(entry)]);
    case List_Entries::Numbers:
        return QString::number(field.First_Entry + entry);
    case List_Entries::Texts:
        return strings(field.First_Entry + entry);
    }
    return {};
}

} // namespace kt
