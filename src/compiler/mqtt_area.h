// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <pugixml.hpp>

#include "compiler/compile_error.h"
#include "compiler/parameter_block.h"
#include "params/parameter_fields.h"

namespace kt {

// Texts are held as their UTF-8 bytes, the form in which they reach the image.

// A text of an MQTT string; in the image 12 bytes: address, byte count, address, both addresses 0
// when the text is empty.
struct TMQTTString final {
    QByteArray CString;
};

struct TMQTTPacket_WillOption final {
    char Struct_ID[4] = {'M', 'Q', 'T', 'W'};
    qint32 Struct_Version = 0;
    TMQTTString TopicName;
    TMQTTString WillMessage;
    quint8 Retained = 0;
    quint8 QoS = 0;
};

struct TMQTTPacket_ConnectData final {
    char Struct_ID[4] = {'M', 'Q', 'T', 'C'};
    qint32 Struct_Version = 0;
    quint8 MQTTVersion = 4;
    TMQTTString ClientID;
    quint16 KeepAliveInterval = 0;
    quint8 CleanSession = 0;
    quint8 WillFlag = 0;
    TMQTTPacket_WillOption Will;
    TMQTTString Username;
    TMQTTString Password;
};

// One subscribe row; 27 bytes in the image.
struct TMQTT_Subscribe_Data final {
    quint32 Position = 0;
    quint32 Length = 0;
    quint32 Type_SubData = 0;
    QByteArray Input_Template;
    QByteArray Output_Template;
    quint32 IP_Address = 0;
    quint16 Port = 0;
    quint8 Proto = 0;
};

// One publish row; 49 bytes in the image.
struct TMQTT_Publish_Data final {
    QByteArray Description;
    TMQTTString Publish_Topic;
    quint8 Retained = 0;
    qint32 QoS = 0;
    QByteArray Input_Template;
    QByteArray Output_Template;
    quint32 Source_IP_Address = 0;
    quint32 Position = 0;
    quint16 Length = 0;
    quint16 Type_Data = 0;
    quint32 Timer = 0;
    quint32 Options = 0;
};

// The MQTT settings record, as the compile fills it: what the image holds besides its addresses,
// text lengths and row counts, which follow from the layout (compiler/mqtt_layout.h). A
// default-constructed record is the reset state. The subscribe rows are three lists of one length.
struct TMQTT final {
    quint32 Mode = 0;
    quint32 Time_Poll = 0;
    QByteArray Server_Address;
    quint16 Server_Port = 0;
    TMQTTPacket_ConnectData Connect_Data;
    QList<TMQTTString> Topic_Filters;
    QList<qint32> Topic_Filter_QoS;
    QList<TMQTT_Subscribe_Data> Subscribe_Data;
    QList<TMQTT_Publish_Data> Publish_Data;
    quint32 TLS_Flag = 0;
    quint32 TLS_Server_Authentication = 0;
    QByteArray TLS_Server_Cert;
    quint32 TLS_Client_Authentication = 0;
    QByteArray TLS_Client_Cert;
    QByteArray TLS_Client_Key;
    quint32 TLS_Client_Key_Password = 0;
    QByteArray TLS_Client_Key_Pass;
    QByteArray NTP_Server_Address;
    quint32 NTP_Server_Poll = 0;

    // Bytes of the image, as the address assignment found them (not part of the image).
    qint64 Area_Size = 0;
};

// Device address at which the area starts; every pointer in the image is relative to it.
constexpr quint32 MQTT_Area_Base = 0x80000;
// Bytes the area may take at most.
constexpr qint64 MQTT_Area_Limit = 0x7FFFF;
// Size of the part before the variable texts and lists; offset 173 is the shared empty text.
constexpr qint64 MQTT_Fixed_Part_Size = 174;
constexpr quint32 MQTT_Empty_Text = 173;
constexpr qint64 MQTT_String_Size = 12;
constexpr qint64 MQTT_Subscribe_Record_Size = 27;
constexpr qint64 MQTT_Publish_Record_Size = 49;

// Data type codes of the topic rows.
enum MQTT_Data_Type : quint32 { Type_String = 0, Type_Int = 1, Type_Float = 2, Type_Base64 = 3 };
// Publish trigger bits.
enum MQTT_Publish_Option : quint32 { Option_On_Change = 1, Option_On_CMD = 2, Option_On_Timer = 4 };

// The numbers of the parameter document that reach the MQTT settings record, as the field table
// describes them: the default the compile takes for a missing element or a refused text and the
// width of the field that gets them.
namespace mqtt_fields {
inline constexpr Number_Field Server_Port = Par_Gen_Storage("MQTT_Server_Port");
inline constexpr Number_Field Keep_Alive = Par_Gen_Storage("MQTT_Keep_Alive");
inline constexpr Number_Field Clean_Session = Par_Gen_Storage("MQTT_Clean_Session");
inline constexpr Number_Field Will_Flag = Par_Gen_Storage("MQTT_WillFlag");
inline constexpr Number_Field Will_Retained = Par_Gen_Storage("MQTT_Will_Retained");
inline constexpr Number_Field Will_QoS = Par_Gen_Storage("MQTT_Will_QoS");
inline constexpr Number_Field Send_Time = Par_Gen_Storage("MQTT_ASync_Send_Time");
inline constexpr Number_Field TLS_Enable = Par_Gen_Storage("TLS_Enable");
inline constexpr Number_Field TLS_Server_Auth = Par_Gen_Storage("TLS_En_Server_Auth");
inline constexpr Number_Field TLS_Client_Auth = Par_Gen_Storage("TLS_En_Client_Auth");
inline constexpr Number_Field NTP_Poll = Par_Gen_Storage("NTP_Poll_Time");
} // namespace mqtt_fields

// The list of them, in document order.
const std::array<Number_Field, 11>& MQTT_Number_Fields();

// The numbers of a topic row that the compile reads when there is a parameter document (Time
// always, when the timer trigger is on), with their defaults and field widths. A publish row's
// Dimension has 16 bits, a subscribe row's 32.
namespace topic_fields {
inline constexpr Number_Field Publish_Dimension{"Dimension", 4, 16};
inline constexpr Number_Field Publish_Position{"Position", 0, 32};
inline constexpr Number_Field Publish_Time{"Time", 0, 32, false, true};
inline constexpr Number_Field Subscribe_Dimension{"Dimension", 4, 32};
inline constexpr Number_Field Subscribe_Position{"Position", 0, 32};
} // namespace topic_fields

void Init_MQTT_Record(TMQTT& mqtt);

// The MQTT, TLS and NTP elements of a parameter document that exists (root: its first node);
// sets Mode to 2.
void Load_MQTT_Parameters(TMQTT& mqtt, pugi::xml_node root);

// Code of a DataType text: trimmed, upper-cased, anything unknown gives 0.
quint32 MQTT_Data_Type_Code(const QString& text);

// Reads the publish and subscribe rows of a topic document (null: there is none), then assigns
// the addresses. A row that breaks the rules stops the reading and is returned as the error.
// Texts of plain ASCII refer to the document's bytes: the document must outlive the record.
Compile_Error Load_Topic_Lists(TMQTT& mqtt, const pugi::xml_document* topics);

// Lays the area out (every text, array and record at its image offset) and returns its size, also
// kept in Area_Size.
qint64 Assign_MQTT_Addresses(TMQTT& mqtt);

// Writes the image into buffer from start on, every pointer relative to base. Nothing is written
// and -1 is returned when the area would take more than limit bytes or not fit the buffer, or when
// the subscribe lists differ in length; otherwise the number of bytes written.
qint64 Emit_MQTT_Area(const TMQTT& mqtt, quint32 base, qint64 start, QByteArray& buffer, qint64 limit);

} // namespace kt
