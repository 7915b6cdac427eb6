// SPDX-License-Identifier: MIT
// The largest documents a configuration holds, shared by the benchmark programs: a topic document
// with every row of both tables filled in every attribute, and a parameter document with every
// element set and long certificate and key texts.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "state/program_state.h"
#include "state/settings_file.h"
#include "params/par_gen_document.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt::bench {

constexpr int Full_Template_Length = 200;

// 1024 publish and 1024 subscribe rows, every attribute set, templates of template_length
// characters (at least 48).
inline void Fill_Full_Tables(Topic_Table_Data& pub, Topic_Table_Data& sub, int template_length = Full_Template_Length)
{
    QString tmpl = QStringLiteral("{\"value\":$VALUE$,\"unit\":\"kWh\",\"line\":\"");
    while (tmpl.size() < template_length - 2)
        tmpl += QLatin1Char('a' + static_cast<char>(tmpl.size() % 26));
    tmpl += QStringLiteral("\"}");
    for (int row = 1; row <= Topic_Data_Rows; ++row) {
        const QString n = QString::number(row);
        for (Topic_Table_Data* t : {&pub, &sub}) {
            for (int c = 1; c < t->Column_Count(); ++c)
                t->Set_Cell(row, c, QStringLiteral("text %1 of row %2").arg(c).arg(n));
        }
        using namespace Publish_Col;
        pub.Set_Cell(row, Topic, QStringLiteral("plant/line%1/sensor/%2/value").arg(row % 7).arg(n));
        pub.Set_Cell(row, Retained, QStringLiteral("N"));
        pub.Set_Cell(row, QoS, QStringLiteral("1"));
        pub.Set_Cell(row, Data_Type, QStringLiteral("Int"));
        pub.Set_Cell(row, Dimension, QStringLiteral("1"));
        pub.Set_Cell(row, Position, QString::number(row % 1440));
        // Every row its own template, so that no two values are alike.
        pub.Set_Cell(row, Template, n + tmpl.mid(n.size()));
        pub.Set_Cell(row, On_Change, QStringLiteral("Y"));
        pub.Set_Cell(row, On_CMD, QStringLiteral("N"));
        pub.Set_Cell(row, On_Timer, QStringLiteral("Y"));
        pub.Set_Cell(row, Time, QStringLiteral("1000"));
        sub.Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("plant/line%1/command/%2").arg(row % 7).arg(n));
        sub.Set_Cell(row, Subscribe_Col::Retained, QStringLiteral("N"));
        sub.Set_Cell(row, Subscribe_Col::QoS, QStringLiteral("2"));
        sub.Set_Cell(row, Subscribe_Col::Data_Type, QStringLiteral("Float"));
        sub.Set_Cell(row, Subscribe_Col::Dimension, QStringLiteral("4"));
        sub.Set_Cell(row, Subscribe_Col::Position, QString::number(row % 1400));
        sub.Set_Cell(row, Subscribe_Col::Eth_Type, QStringLiteral("TCP"));
        sub.Set_Cell(row, Subscribe_Col::Template, tmpl.mid(n.size()) + n);
    }
}

// The full topic document's bytes, as the editor writes them.
inline QByteArray Full_Topic_Document(int template_length = Full_Template_Length)
{
    Topic_Table_Data pub(Topic_Table_Kind::Publish);
    Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
    Fill_Full_Tables(pub, sub, template_length);
    return Serialize_Topic_Document(pub, sub);
}

// A PEM block of the given number of 64-character base64 lines, CR LF after every line, as a
// certificate chain or key is pasted from an editor.
inline QString Long_Pem(const char* label, int lines, int seed)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString text = QStringLiteral("-----BEGIN %1-----\r\n").arg(QString::fromLatin1(label));
    unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1u;
    for (int line = 0; line < lines; ++line) {
        for (int i = 0; i < 64; ++i) {
            state = state * 1103515245u + 12345u;
            text += QLatin1Char(alphabet[(state >> 16) % 64]);
        }
        text += QStringLiteral("\r\n");
    }
    text += QStringLiteral("-----END %1-----\r\n").arg(QString::fromLatin1(label));
    return text;
}

// Every one of the 82 elements set, the texts long: a certificate chain of about 8 KB for each
// side, a key of about 3 KB, and every short text filled out.
inline Par_Gen_Values Full_Par_Gen_Values()
{
    Par_Gen_Values v;
    const auto fill = [](const QString& head, int length) {
        QString text = head;
        while (text.size() < length)
            text += QLatin1Char('a' + static_cast<char>(text.size() % 26));
        return text;
    };
    v.MQTT_Server_URL = fill(QStringLiteral("mqtts://broker.plant.test/"), 120);
    v.MQTT_Server_Port = QStringLiteral("8883");
    v.MQTT_Client_ID = fill(QStringLiteral("converter-"), 64);
    v.MQTT_Keep_Alive = QStringLiteral("60");
    v.MQTT_Clean_Session = true;
    v.MQTT_WillFlag = true;
    v.MQTT_Will_Topic_Name = fill(QStringLiteral("plant/converter/will/"), 120);
    v.MQTT_Will_Message = fill(QStringLiteral("the converter went away: "), 200);
    v.MQTT_Will_Retained = true;
    v.MQTT_Will_QoS = 2;
    v.MQTT_Username = fill(QStringLiteral("user-"), 64);
    v.MQTT_Password = fill(QStringLiteral("password-"), 64);
    v.MQTT_ASync_Send_Time = QStringLiteral("25");
    v.Ethernet_EN_GAT = true;
    v.Ethernet_EN_DNS = true;
    v.WiFi_Type = WiFi_Type_Client;
    v.WiFi_EN_Gateway = true;
    v.WiFi_EN_DNS = true;
    v.WiFi_SSID = fill(QStringLiteral("Hall "), 32);
    v.WiFi_PWD = fill(QStringLiteral("wifi-"), 63);
    v.WiFi_Secure_Type = 2;
    v.WiFi_Name = fill(QStringLiteral("converter-"), 32);
    v.TLS_Enable = true;
    v.TLS_En_Server_Auth = true;
    v.TLS_Server_Auth_Certificate =
        Long_Pem("CERTIFICATE", 42, 1) + Long_Pem("CERTIFICATE", 42, 2) + Long_Pem("CERTIFICATE", 42, 3);
    v.TLS_En_Client_Auth = true;
    v.TLS_Client_Auth_Certificate =
        Long_Pem("CERTIFICATE", 42, 4) + Long_Pem("CERTIFICATE", 42, 5) + Long_Pem("CERTIFICATE", 42, 6);
    v.TLS_Client_Auth_Key = Long_Pem("ENCRYPTED PRIVATE KEY", 50, 7);
    v.TLS_Client_Auth_Key_Password = fill(QStringLiteral("key-"), 64);
    v.NTP_Server_URL = fill(QStringLiteral("ntp."), 64);
    v.NTP_Poll_Time = QStringLiteral("3600");
    v.DNETS_ID_DEV = QStringLiteral("63");
    v.DNETS_NB_IN = QStringLiteral("455");
    v.DNETS_NB_OUT = QStringLiteral("455");
    return v;
}

inline QByteArray Full_Par_Gen_Document()
{
    return Serialize_Par_Gen(Full_Par_Gen_Values());
}

[[noreturn]] inline void Fail(const QString& what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

inline void Write_File(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        Fail(QStringLiteral("cannot write %1").arg(path));
}

inline const QString Full_Configuration_Name = QStringLiteral("Full");

// Fills a program folder: a configuration holding both full documents, and the settings file
// naming it, so that the main window starts with it active.
inline void Make_Full_Program_Folder(const QString& exe_dir, const QByteArray& par_gen, const QByteArray& topics)
{
    // The folder exists before its layout is decided: a program folder that cannot be written
    // keeps its data in the user's places instead.
    QDir().mkpath(exe_dir);
    Program_State state;
    state.Set_Exe_Dir(exe_dir);
    for (const QString& folder : {state.Master_Dir, state.Projects_Dir, state.Language_Dir})
        QDir().mkpath(folder);
    state.Set_Active_Configuration(Full_Configuration_Name);
    if (!QDir().mkpath(state.Conf_Dir))
        Fail(QStringLiteral("cannot create %1").arg(state.Conf_Dir));
    Write_File(state.ParGen_File, par_gen);
    Write_File(state.MQTT_Set_Topic_File, topics);
    Settings_Values settings = Default_Settings();
    settings.projectname = Full_Configuration_Name;
    Write_File(Settings_Path(state), Serialize_Settings(settings));
}

} // namespace kt::bench
