// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "common/product_info.h"
#include "state/program_folders.h"
#include "text/string_table.h"

namespace kt {

// The process-wide state of the program, owned by the main window and handed by reference to the
// windows that read it. Folder texts never end in a separator.
struct Program_State final {
    QString Exe_Dir;
    QString Master_Dir;
    QString Projects_Dir;
    QString Language_Dir;
    // Decided with the folders above (see program_folders.h): where the settings file lies, where
    // the updater's job goes (the updater's current folder), where the updater program is, and the
    // installed language folders listed with the user's own.
    Data_Layout Layout = Data_Layout::Portable;
    QString Settings_File;
    QString Job_Dir;
    QString Updater_Dir;
    QString Data_Place;       // see Program_Folders
    QString Projects_Place;   // see Program_Folders
    QString Old_Projects_Dir; // see Program_Folders
    QStringList Shipped_Language_Dirs;

    QString Conf_Name; // empty: no configuration is active
    QString Conf_Dir;  // empty: no configuration is active

    QString ParGen_File;
    QString MQTT_Set_Topic_File;
    QStringList Conf_Files; // the 25 derived document paths, ParGen_File and MQTT_Set_Topic_File first

    QString Device_IP = Default_Device_IP;
    QString Language_Name = Default_Language;

    bool enable_internet = false;
    bool enable_update = false;
    bool enable_jump_field_tables = false;
    bool Double_Click_Auto_Size = false;

    int Update_Option_Index = 0;
    bool Update_Read_Back = true;

    QStringList Row_Clipboard;

    String_Table Strings;

    // Sets Exe_Dir and decides every folder of the program from it: beside the program
    // (portable) or in the user's places (installed). The one place that builds these paths.
    void Set_Exe_Dir(const QString& exe_dir);
    void Set_Folders(const Program_Folders& folders);

    // Recomputes every derived document path from Conf_Dir.
    void Set_Files();

    // Makes name the active configuration (Conf_Dir below Projects_Dir), or none when empty.
    void Set_Active_Configuration(const QString& name);

    bool Has_Configuration() const { return !Conf_Dir.isEmpty(); }

    // The folders to look for a language file in: the user's own first, then the installed ones.
    QStringList Language_Dirs() const { return QStringList{Language_Dir} + Shipped_Language_Dirs; }

    // Texts of the string table, fetched when they are used.
    const QString& Str(int index) const { return Strings[index]; }

    // Builds folder + separator + name with the platform's separator.
    static QString Join(const QString& folder, const QString& name);
};

// The names of the 25 documents a configuration folder may hold, in order.
const QStringList& Configuration_File_Names();

} // namespace kt
