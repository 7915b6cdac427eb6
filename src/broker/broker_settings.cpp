// SPDX-License-Identifier: MIT
#include "broker/broker_settings.h"

#include <QHostAddress>

#include "common/int_conversion.h"
#include "params/par_gen_document.h"

namespace kt {

Broker_Settings Broker_Settings_From(const Par_Gen_Values& v)
{
    Broker_Settings s;
    s.Host = v.MQTT_Server_URL;
    // A port that is not a number falls back to 1883; the cast keeps only the low 16 bits, so
    // 70000 becomes 4464 and 65536 becomes 0.
    s.Port = static_cast<quint16>(Str_To_Int_Def(v.MQTT_Server_Port, 1883));
    s.Client_ID = v.MQTT_Client_ID.toUtf8();
    // Same conversion, with 0 as the fallback, which switches the keep-alive off.
    s.Keep_Alive = static_cast<quint16>(Str_To_Int_Def(v.MQTT_Keep_Alive, 0));
    s.Clean_Session = v.MQTT_Clean_Session;
    s.Will = v.MQTT_WillFlag;
    s.Will_Topic = v.MQTT_Will_Topic_Name.toUtf8();
    s.Will_Message = v.MQTT_Will_Message.toUtf8();
    s.Will_Retained = v.MQTT_Will_Retained;
    // Clamped to the MQTT QoS range: 3 becomes 2 and -1 becomes 0.
    s.Will_QoS = qBound(0, v.MQTT_Will_QoS, 2);
    s.Username = v.MQTT_Username.toUtf8();
    s.Password = v.MQTT_Password.toUtf8();
    s.Tls = v.TLS_Enable;
    s.Server_Auth = v.TLS_En_Server_Auth;
    s.Server_Cert = v.TLS_Server_Auth_Certificate.toUtf8();
    s.Client_Auth = v.TLS_En_Client_Auth;
    s.Client_Cert = v.TLS_Client_Auth_Certificate.toUtf8();
    s.Client_Key = v.TLS_Client_Auth_Key.toUtf8();
    s.Key_Password = v.TLS_Client_Auth_Key_Password.toUtf8();
    return s;
}

QString Broker_Host(const Broker_Settings& settings)
{
    return settings.Host.trimmed();
}

bool Is_Numeric_Address(const QString& host)
{
    QHostAddress address;
    // An empty host is never numeric; otherwise setAddress accepts only an IPv4 or IPv6 literal,
    // so any host name gives false and goes to name resolution.
    return !host.isEmpty() && address.setAddress(host);
}

} // namespace kt
