// SPDX-License-Identifier: MIT
// Sample values shared by the parameter tests.
#pragma once

#include <QString>
#include <QStringList>

#include "params/par_gen_document.h"

namespace kt::test {

// A self-signed certificate as it is pasted from a Windows editor: CR LF after every line.
inline QString Sample_Pem_Crlf()
{
    return QString::fromLatin1("-----BEGIN CERTIFICATE-----\r\n"
                               "MIIBgjCCASegAwIBAgIUMc5RGRY545eMTARGOLm0b4MHCPEwCgYIKoZIzj0EAwIw\r\n"
                               "FjEUMBIGA1UEAwwLYnJva2VyLnRlc3QwHhcNMjYxMjEyMTUyNDIxWhcNMzYxMjA5\r\n"
                               "MTUyNDIxWjAWMRQwEgYDVQQDDAticm9rZXIudGVzdDBZMBMGByqGSM49AgEGCCqG\r\n"
                               "SM49AwEHA0IABPNMpG7bKOMpQmFZARLX/kbSn56gwqagG/Kn+sGm5KlzmQf8D3ij\r\n"
                               "8EMvfafv4nMwUlST41ojfjlxMys3oxB9/NyjUzBRMB0GA1UdDgQWBBTvV1niTHki\r\n"
                               "NrvewXv8TNWH1JQm1TAfBgNVHSMEGDAWgBTvV1niTHkiNrvewXv8TNWH1JQm1TAP\r\n"
                               "BgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0kAMEYCIQCqujfngEuB76OPgoLu\r\n"
                               "UP+iENDsPMjf/kXutm7nke20PgIhAM1mlw/n8MRkSeBv0OBvGAoILvPotqnCHwhg\r\n"
                               "Dn4A1LhA\r\n"
                               "-----END CERTIFICATE-----\r\n");
}

// "a.b.c.d" as the four octet texts.
inline Octet_Texts Octets(const char* dotted)
{
    const QStringList parts = QString::fromLatin1(dotted).split(QLatin1Char('.'));
    return {parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
}

// A value for every one of the 82 elements, none equal to its default, all of them passing the
// validation. Texts carry what a document must keep: blanks at both ends, reserved characters,
// non-ASCII letters and line breaks of every kind.
inline Par_Gen_Values Sample_Values()
{
    Par_Gen_Values v;
    v.MQTT_Server_URL = QStringLiteral("  mqtt://broker.test:8883/path?a=1&b=<2>  ");
    v.MQTT_Server_Port = QStringLiteral("8883");
    v.MQTT_Client_ID = QStringLiteral("client \"one\" 'x'");
    v.MQTT_Keep_Alive = QStringLiteral("60");
    v.MQTT_Clean_Session = true;
    v.MQTT_WillFlag = true;
    v.MQTT_Will_Topic_Name = QStringLiteral("plant/ü/will");
    v.MQTT_Will_Message = QStringLiteral("gone\tbye");
    v.MQTT_Will_Retained = true;
    v.MQTT_Will_QoS = 2;
    v.MQTT_Username = QStringLiteral("user€");
    v.MQTT_Password = QStringLiteral("line1\r\nline2\rline3\nend ");
    v.MQTT_ASync_Send_Time = QStringLiteral("25");
    v.Ethernet_IP = Octets("10.1.2.3");
    v.Ethernet_SM = Octets("254.252.128.128");
    v.Ethernet_GAT = Octets("10.1.2.254");
    v.Ethernet_EN_GAT = true;
    v.Ethernet_DNS = Octets("1.1.1.1");
    v.Ethernet_EN_DNS = true;
    v.WiFi_Type = WiFi_Type_Direct;
    v.WiFi_IP_Auto = true;
    v.WiFi_IP = Octets("172.16.5.5");
    v.WiFi_SM = Octets("254.240.1.128");
    v.WiFi_EN_Gateway = true;
    v.WiFi_GAT = Octets("172.16.5.2");
    v.WiFi_EN_DNS = true;
    v.WiFi_DNS = Octets("9.9.9.9");
    v.WiFi_Port = QStringLiteral("1502");
    v.WiFi_EN_WPS = true;
    v.WiFi_SSID = QStringLiteral("Hall B");
    v.WiFi_PWD = QStringLiteral("p&ss<word>");
    v.WiFi_Secure_Type = 3;
    v.WiFi_EN_DHCP = true;
    v.WiFi_DHCP_First_IP = Octets("172.16.5.100");
    v.WiFi_DHCP_SM = Octets("254.240.1.128");
    v.WiFi_Lease_Time = QStringLiteral("3600");
    v.WiFi_Name = QStringLiteral("converter-7");
    v.WiFi_Max_Client = 9;
    v.WiFi_Channel = 11;
    v.TLS_Enable = true;
    v.TLS_En_Server_Auth = true;
    v.TLS_Server_Auth_Certificate = Sample_Pem_Crlf();
    v.TLS_En_Client_Auth = true;
    v.TLS_Client_Auth_Certificate = QString(Sample_Pem_Crlf()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.TLS_Client_Auth_Key = QStringLiteral("\r\n");
    v.TLS_Client_Auth_Key_Password = QStringLiteral("   ");
    v.NTP_Server_URL = QStringLiteral("pool.ntp.test");
    v.NTP_Poll_Time = QStringLiteral("3600");
    v.DNETS_ID_DEV = QStringLiteral("63");
    v.DNETS_BAUDRATE = 0;
    v.DNETS_NB_IN = QStringLiteral("0");
    v.DNETS_NB_OUT = QStringLiteral("32");
    return v;
}

} // namespace kt::test
