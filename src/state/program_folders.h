// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "platform/programs.h"

namespace kt {

// Where the program keeps its folders, its settings and the updater's job.
enum class Data_Layout {
    Portable, // everything beside the program, as a copied program folder expects
    Per_User, // an installed program: the user's data and configuration folders
};

// The places of one run of the program. Folder texts use the platform's separators and never end
// in a separator.
struct Program_Folders final {
    Data_Layout Layout = Data_Layout::Portable;
    QString Program_Dir; // the folder of the program file
    QString Master_Dir;
    QString Projects_Dir;
    QString Language_Dir;              // the user's language files (written by the user)
    QStringList Shipped_Language_Dirs; // the installed language files, listed with the user's own
    QString Settings_File;             // Tessaro.xml
    QString Job_Dir;                   // receives Ethernet_Update.xml; the updater's current folder
    QString Updater_Dir;               // holds the updater program
    // The place the data folders (MASTER, PROJECTS, LANGUAGE) are made below: the program's folder,
    // or the user's data place. Between it and them nothing may be a link.
    QString Data_Place;
    // The place Projects_Dir is made below: Data_Place, or the user's Documents folder where an
    // installed program keeps the configurations there (Windows).
    QString Projects_Place;
    // Where an earlier version kept the configurations (the user's data place's PROJECTS) when
    // Projects_Dir now lies elsewhere; empty when it does not.
    QString Old_Projects_Dir;
};

// The per-user places of the platform, handed in so that both layouts can be tested.
struct User_Places final {
    QString Data_Home;     // for example ~/.local/share
    QString Config_Home;   // for example ~/.config
    QStringList Data_Dirs; // the installed data folders, for example /usr/share
    // The user's Documents folder where an installed program keeps the configurations (Windows:
    // they belong to the user's documents there); empty where they stay in the data place.
    QString Documents = {};
};

// The folder of the configurations below User_Places::Documents.
inline constexpr char Documents_Folder_Name[] = "KT40518";

// The name of the program's own folder below the data and configuration places.
inline constexpr auto& Program_Data_Name = Program_Folder_Name;

// The one rule: a program inside an installed tree (its data folder share/kt40518 beside the
// program's folder) or in a folder it cannot write keeps its data in the user's places; any other
// program keeps everything beside itself.
Program_Folders Decide_Program_Folders(const QString& program_dir, const User_Places& places,
                                       bool program_dir_writable);

// Whether to ask, at start, to move the configurations of an earlier version from Old_Projects_Dir
// to Projects_Dir: only where the two differ, where the old folder holds at least one
// configuration, and never again once the user declined.
bool Offer_Projects_Move(const QString& old_projects_dir, const QString& projects_dir, bool old_holds_configurations,
                         bool declined_before);

// The same with the platform's places (QStandardPaths, and on Windows the Documents folder) and
// the folder's real permissions.
Program_Folders Decide_Program_Folders(const QString& program_dir);

} // namespace kt
