// SPDX-License-Identifier: MIT
#include "state/program_state.h"

#include <QDir>

namespace kt {

const QStringList& Configuration_File_Names()
{
    // The list is built once, on first use. Its order matters because Set_Files takes ParGen_File
    // and MQTT_Set_Topic_File by positions 0 and 1.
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
    // This is plain concatenation with no cleaning, so it relies on folder not ending in a
    // separator.
    return folder + QDir::separator() + name;
}

void Program_State::Set_Exe_Dir(const QString& exe_dir)
{
    Set_Folders(Decide_Program_Folders(exe_dir));
}

void Program_State::Set_Folders(const Program_Folders& folders)
{
    // Only the folders are copied; Conf_Dir and the document paths keep their old values until
    // Set_Active_Configuration runs again.
    Exe_Dir = folders.Program_Dir;
    Master_Dir = folders.Master_Dir;
    Projects_Dir = folders.Projects_Dir;
    Language_Dir = folders.Language_Dir;
    Layout = folders.Layout;
    Settings_File = folders.Settings_File;
    Job_Dir = folders.Job_Dir;
    Updater_Dir = folders.Updater_Dir;
    Data_Place = folders.Data_Place;
    Projects_Place = folders.Projects_Place;
    Old_Projects_Dir = folders.Old_Projects_Dir;
    Shipped_Language_Dirs = folders.Shipped_Language_Dirs;
}

void Program_State::Set_Files()
{
    // The list is cleared first so that repeated calls rebuild it instead of growing it.
    Conf_Files.clear();
    for (const QString& name : Configuration_File_Names())
        Conf_Files.append(Join(Conf_Dir, name));
    ParGen_File = Conf_Files.at(0);
    MQTT_Set_Topic_File = Conf_Files.at(1);
}

void Program_State::Set_Active_Configuration(const QString& name)
{
    Conf_Name = name;
    // With an empty name Conf_Dir is cleared, and Set_Files then joins the names to an empty
    // folder; Has_Configuration, not these paths, tells whether a configuration is active.
    Conf_Dir = name.isEmpty() ? QString() : Join(Projects_Dir, name);
    // Set_Files runs after Conf_Dir is set so that every path follows the new folder.
    Set_Files();
}

} // namespace kt
