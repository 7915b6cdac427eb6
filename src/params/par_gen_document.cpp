// SPDX-License-Identifier: MIT
#include "params/par_gen_document.h"

#include <QDir>

#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "common/int_conversion.h"
#include "common/product_info.h"
#include "common/xml_document.h"

namespace kt {

namespace {

using V = Par_Gen_Values;

Par_Gen_Element Text(const char* name, QString V::*member)
{
    Par_Gen_Element e{name, Par_Gen_Kind::Text};
    e.Text = member;
    return e;
}

Par_Gen_Element Octet(const char* name, Octet_Texts V::*member, int octet)
{
    Par_Gen_Element e{name, Par_Gen_Kind::Octet};
    e.Address = member;
    e.Octet = octet;
    return e;
}

Par_Gen_Element Flag(const char* name, Par_Gen_Kind kind, bool V::*member)
{
    Par_Gen_Element e{name, kind};
    e.Flag = member;
    return e;
}

Par_Gen_Element Strict(const char* name, bool V::*member)
{
    return Flag(name, Par_Gen_Kind::Strict_Flag, member);
}

Par_Gen_Element Numeric(const char* name, bool V::*member)
{
    return Flag(name, Par_Gen_Kind::Numeric_Flag, member);
}

Par_Gen_Element Index(const char* name, int V::*member, int count, int default_entry)
{
    Par_Gen_Element e{name, Par_Gen_Kind::Index};
    e.Index = member;
    e.Index_Count = count;
    e.Index_Default = default_entry;
    return e;
}

std::array<Par_Gen_Element, Par_Gen_Element_Count> Make_Elements()
{
    return {{
        Text("MQTT_Server_URL", &V::MQTT_Server_URL),
        Text("MQTT_Server_Port", &V::MQTT_Server_Port),
        Text("MQTT_Client_ID", &V::MQTT_Client_ID),
        Text("MQTT_Keep_Alive", &V::MQTT_Keep_Alive),
        Strict("MQTT_Clean_Session", &V::MQTT_Clean_Session),
        Strict("MQTT_WillFlag", &V::MQTT_WillFlag),
        Text("MQTT_Will_Topic_Name", &V::MQTT_Will_Topic_Name),
        Text("MQTT_Will_Message", &V::MQTT_Will_Message),
        Strict("MQTT_Will_Retained", &V::MQTT_Will_Retained),
        Index("MQTT_Will_QoS", &V::MQTT_Will_QoS, Will_QoS_Count, 0),
        Text("MQTT_Username", &V::MQTT_Username),
        Text("MQTT_Password", &V::MQTT_Password),
        Text("MQTT_ASync_Send_Time", &V::MQTT_ASync_Send_Time),
        Octet("Ethernet_IP1", &V::Ethernet_IP, 0),
        Octet("Ethernet_IP2", &V::Ethernet_IP, 1),
        Octet("Ethernet_IP3", &V::Ethernet_IP, 2),
        Octet("Ethernet_IP4", &V::Ethernet_IP, 3),
        Octet("Ethernet_SM1", &V::Ethernet_SM, 0),
        Octet("Ethernet_SM2", &V::Ethernet_SM, 1),
        Octet("Ethernet_SM3", &V::Ethernet_SM, 2),
        Octet("Ethernet_SM4", &V::Ethernet_SM, 3),
        Octet("Ethernet_GAT1", &V::Ethernet_GAT, 0),
        Octet("Ethernet_GAT2", &V::Ethernet_GAT, 1),
        Octet("Ethernet_GAT3", &V::Ethernet_GAT, 2),
        Octet("Ethernet_GAT4", &V::Ethernet_GAT, 3),
        Strict("Ethernet_EN_GAT", &V::Ethernet_EN_GAT),
        Octet("Ethernet_DNS1", &V::Ethernet_DNS, 0),
        Octet("Ethernet_DNS2", &V::Ethernet_DNS, 1),
        Octet("Ethernet_DNS3", &V::Ethernet_DNS, 2),
        Octet("Ethernet_DNS4", &V::Ethernet_DNS, 3),
        Strict("Ethernet_EN_DNS", &V::Ethernet_EN_DNS),
        Index("WiFi_Type", &V::WiFi_Type, WiFi_Type_Count, 0),
        Numeric("WiFi_IP_Auto", &V::WiFi_IP_Auto),
        Octet("WiFi_IP1", &V::WiFi_IP, 0),
        Octet("WiFi_IP2", &V::WiFi_IP, 1),
        Octet("WiFi_IP3", &V::WiFi_IP, 2),
        Octet("WiFi_IP4", &V::WiFi_IP, 3),
        Octet("WiFi_SM1", &V::WiFi_SM, 0),
        Octet("WiFi_SM2", &V::WiFi_SM, 1),
        Octet("WiFi_SM3", &V::WiFi_SM, 2),
        Octet("WiFi_SM4", &V::WiFi_SM, 3),
        Numeric("WiFi_EN_Gateway", &V::WiFi_EN_Gateway),
        Octet("WiFi_GAT1", &V::WiFi_GAT, 0),
        Octet("WiFi_GAT2", &V::WiFi_GAT, 1),
        Octet("WiFi_GAT3", &V::WiFi_GAT, 2),
        Octet("WiFi_GAT4", &V::WiFi_GAT, 3),
        Numeric("WiFi_EN_DNS", &V::WiFi_EN_DNS),
        Octet("WiFi_DNS1", &V::WiFi_DNS, 0),
        Octet("WiFi_DNS2", &V::WiFi_DNS, 1),
        Octet("WiFi_DNS3", &V::WiFi_DNS, 2),
        Octet("WiFi_DNS4", &V::WiFi_DNS, 3),
        Text("WiFi_Port", &V::WiFi_Port),
        Numeric("WiFi_EN_WPS", &V::WiFi_EN_WPS),
        Text("WiFi_SSID", &V::WiFi_SSID),
        Text("WiFi_PWD", &V::WiFi_PWD),
        Index("WiFi_Secure_Type", &V::WiFi_Secure_Type, WiFi_Secure_Type_Count, 0),
        Numeric("WiFi_EN_DHCP", &V::WiFi_EN_DHCP),
        Octet("WiFi_DHCP_First_IP1", &V::WiFi_DHCP_First_IP, 0),
        Octet("WiFi_DHCP_First_IP2", &V::WiFi_DHCP_First_IP, 1),
        Octet("WiFi_DHCP_First_IP3", &V::WiFi_DHCP_First_IP, 2),
        Octet("WiFi_DHCP_First_IP4", &V::WiFi_DHCP_First_IP, 3),
        Octet("WiFi_DHCP_SM1", &V::WiFi_DHCP_SM, 0),
        Octet("WiFi_DHCP_SM2", &V::WiFi_DHCP_SM, 1),
        Octet("WiFi_DHCP_SM3", &V::WiFi_DHCP_SM, 2),
        Octet("WiFi_DHCP_SM4", &V::WiFi_DHCP_SM, 3),
        Text("WiFi_Lease_Time", &V::WiFi_Lease_Time),
        Text("WiFi_Name", &V::WiFi_Name),
        Index("WiFi_Max_Client", &V::WiFi_Max_Client, WiFi_Max_Client_Count, 0),
        Index("WiFi_Channel", &V::WiFi_Channel, WiFi_Channel_Count, 1),
        Numeric("TLS_Enable", &V::TLS_Enable),
        Numeric("TLS_En_Server_Auth", &V::TLS_En_Server_Auth),
        Text("TLS_Server_Auth_Certificate", &V::TLS_Server_Auth_Certificate),
        Numeric("TLS_En_Client_Auth", &V::TLS_En_Client_Auth),
        Text("TLS_Client_Auth_Certificate", &V::TLS_Client_Auth_Certificate),
        Text("TLS_Client_Auth_Key", &V::TLS_Client_Auth_Key),
        Text("TLS_Client_Auth_Key_Password", &V::TLS_Client_Auth_Key_Password),
        Text("NTP_Server_URL", &V::NTP_Server_URL),
        Text("NTP_Poll_Time", &V::NTP_Poll_Time),
        Text("DNETS_ID_DEV", &V::DNETS_ID_DEV),
        Index("DNETS_BAUDRATE", &V::DNETS_BAUDRATE, Baudrate_Count, 2),
        Text("DNETS_NB_IN", &V::DNETS_NB_IN),
        Text("DNETS_NB_OUT", &V::DNETS_NB_OUT),
    }};
}

QString Element_Value_Text(const Par_Gen_Element& e, const Par_Gen_Values& v)
{
    switch (e.Kind) {
    case Par_Gen_Kind::Text:
        return v.*e.Text;
    case Par_Gen_Kind::Octet:
        return (v.*e.Address)[static_cast<size_t>(e.Octet)];
    case Par_Gen_Kind::Strict_Flag:
    case Par_Gen_Kind::Numeric_Flag:
        return v.*e.Flag ? QStringLiteral("1") : QStringLiteral("0");
    case Par_Gen_Kind::Index:
        return QString::number(v.*e.Index);
    }
    return {};
}

void Read_Element(const Par_Gen_Element& e, const QString& text, Par_Gen_Values& v)
{
    switch (e.Kind) {
    case Par_Gen_Kind::Text:
        v.*e.Text = text;
        break;
    case Par_Gen_Kind::Octet:
        (v.*e.Address)[static_cast<size_t>(e.Octet)] = text;
        break;
    case Par_Gen_Kind::Strict_Flag:
        v.*e.Flag = text == QStringLiteral("1");
        break;
    case Par_Gen_Kind::Numeric_Flag:
        v.*e.Flag = Str_To_Int_Def(text, 0) == 1;
        break;
    case Par_Gen_Kind::Index: {
        const int entry = Str_To_Int_Def(text, e.Index_Default);
        // A position outside the list (never written by the editor) selects the list's default.
        v.*e.Index = entry >= 0 && entry < e.Index_Count ? entry : e.Index_Default;
        break;
    }
    }
}

} // namespace

const std::array<Par_Gen_Element, Par_Gen_Element_Count>& Par_Gen_Elements()
{
    static const std::array<Par_Gen_Element, Par_Gen_Element_Count> elements = Make_Elements();
    return elements;
}

Par_Gen_Values Par_Gen_New_Configuration()
{
    Par_Gen_Values values;
    values.MQTT_ASync_Send_Time = QStringLiteral("10");
    return values;
}

QByteArray Serialize_Par_Gen(const Par_Gen_Values& values)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Par_Gen");
    doc.append_child(pugi::node_comment)
        .set_value(To_Utf8(QStringLiteral("SW_VERSION = ") + Software_Version).constData());
    for (const Par_Gen_Element& e : Par_Gen_Elements()) {
        const QByteArray text = Element_Value_Text(e, values).toUtf8();
        root.append_child(e.Name).text().set(text.constData());
    }
    // A carriage return in a value is written as a reference, so that it reads back as itself.
    return Serialize_Xml(doc, Xml_Carriage_Return::Escaped);
}

QString Write_Par_Gen(const QString& path, const Par_Gen_Values& values, Save_Failure* failure)
{
    return Atomic_Save(path, Serialize_Par_Gen(values), failure);
}

Par_Gen_Values Par_Gen_From_Root(pugi::xml_node root)
{
    Par_Gen_Values values;
    for (const Par_Gen_Element& e : Par_Gen_Elements()) {
        bool found = false;
        const QString text = Element_Text(root, e.Name, &found);
        if (found)
            Read_Element(e, text, values);
    }
    return values;
}

Par_Gen_Read_Result Parse_Par_Gen(const QByteArray& bytes)
{
    Par_Gen_Read_Result result;
    result.Exists = true;
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_Bytes(bytes, doc);
    if (!loaded.ok) {
        result.Error = loaded.error;
        return result;
    }
    result.Values = Par_Gen_From_Root(Document_Root(doc));
    return result;
}

Par_Gen_Read_Result Read_Par_Gen(const QString& path)
{
    Par_Gen_Read_Result result;
    pugi::xml_document doc;
    const Xml_Load_Result loaded = Load_Xml_File(path, doc);
    result.Exists = loaded.exists;
    if (!loaded.exists) {
        result.Values = Par_Gen_New_Configuration();
        return result;
    }
    if (!loaded.ok) {
        result.Error = loaded.fault == Xml_Load_Fault::File
                           ? Read_Refusal(path, loaded.error)
                           : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), loaded.error);
        return result;
    }
    result.Values = Par_Gen_From_Root(Document_Root(doc));
    return result;
}

QString Restore_Line_Breaks(const QString& shown, const QString& shown_at_load, const QString& loaded)
{
    if (shown == shown_at_load)
        return loaded;
    const bool bare_lf = !loaded.contains(QStringLiteral("\r\n")) && loaded.contains(QLatin1Char('\n'));
    if (bare_lf)
        return shown;
    QString text = shown;
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace kt
