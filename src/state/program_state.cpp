// SPDX-License-Identifier: MIT
#include "state/program_state.h"

#include <QDir>

namespace kt {

const QStringList& Configuration_File_Names()
{
    static const QStringList names = {
        QStringLiteral("ParGen.xml"),
        QStringLiteral("MQTT_Set_Topic.xml"),
        QStringLiteral("M_Bus.xml"),
        QStringLiteral("ModbusM_SetAccess.xml"),
        QStringLiteral("ModbusTCPM_SetAccess.xml"),
        QStringLiteral("MQTT_Set_Access.xml"),
        QStringLiteral("CAN_Rec_Frames.xml"),
        QStringLiteral("CAN_Send_Frames.xml"),
        QStringLiteral("SDO_Server_CANopen.xml"),
        QStringLiteral("SDO_Client_CANopen.xml"),
        QStringLiteral("PDO_CANopen.xml"),
        QStringLiteral("DNETM_Net.xml"),
        QStringLiteral("DNETM_DefOff.xml"),
        QStringLiteral("J1939_Rec_Frames.xml"),
        QStringLiteral("J1939_Send_Frames.xml"),
        QStringLiteral("NMEA_Rec_Frames.xml"),
        QStringLiteral("NMEA_Send_Frames.xml"),
        QStringLiteral("DMX_Default_Values.xml"),
        QStringLiteral("KNX_SetAccess.xml"),
        QStringLiteral("SNMP_Trap.xml"),
        QStringLiteral("SNMP_Manager.xml"),
        QStringLiteral("BACnet_Slave_SetAccess.xml"),
        QStringLiteral("DALI_Access.xml"),
        QStringLiteral("DALI2_Access.xml"),
        QStringLiteral("BACnet_Master_Access.xml"),
    };
    return names;
}

QString Program_State::Join(const QString& folder, const QString& name)
{
    return folder + QDir::separator() + name;
}

void Program_State::Set_Exe_Dir(const QString& exe_dir)
{
    Exe_Dir = QDir::toNativeSeparators(QDir::cleanPath(exe_dir));
    Master_Dir = Join(Exe_Dir, QStringLiteral("MASTER"));
    Projects_Dir = Join(Exe_Dir, QStringLiteral("PROJECTS"));
    Language_Dir = Join(Exe_Dir, QStringLiteral("LANGUAGE"));
}

void Program_State::Set_Files()
{
    Conf_Files.clear();
    for (const QString& name : Configuration_File_Names())
        Conf_Files.append(Join(Conf_Dir, name));
    ParGen_File = Conf_Files.at(0);
    MQTT_Set_Topic_File = Conf_Files.at(1);
}

void Program_State::Set_Active_Configuration(const QString& name)
{
    Conf_Name = name;
    Conf_Dir = name.isEmpty() ? QString() : Join(Projects_Dir, name);
    Set_Files();
}

} // namespace kt
