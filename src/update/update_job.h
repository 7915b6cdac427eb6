// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

namespace kt {

// The items of the update-options list.
enum class Update_Option { Firmware_And_Configuration = 0, Firmware = 1, Configuration = 2 };

// Turns the index of the options list into an option; an index outside the list counts as item 0.
Update_Option Update_Option_From_Index(int index);

inline const QString Update_Job_File_Name = QStringLiteral("Ethernet_Update.xml");
inline const QString Firmware_File_Name = QStringLiteral("Sim40518.sim");

// Device start addresses of the three images, as the job file writes them.
inline const QString Firmware_Start_Address = QStringLiteral("0x8000");
inline const QString Bank1_Start_Address = QStringLiteral("0x07000");
inline const QString Bank2_Start_Address = QStringLiteral("0x80000");

struct Update_Job final {
    QString ip_address; // the four octet texts joined with "."
    Update_Option option = Update_Option::Firmware_And_Configuration;
    bool read_back = true;
    QString master_dir; // holds the firmware image
    QString conf_dir;   // the configuration folder; its bin folder holds the two images
};

// Absolute native paths of the three files a job names.
QString Job_Firmware_Path(const Update_Job& job);
QString Job_Bank1_Path(const Update_Job& job);
QString Job_Bank2_Path(const Update_Job& job);

// The job file of the updater: the Ethernet_Update element tree, serialised in UTF-8 with a
// declaration and indentation.
QByteArray Build_Update_Job(const Update_Job& job);

// Writes the job file Ethernet_Update.xml into folder as one atomic save, replacing an earlier
// one. Returns the error text (naming the file) on failure, empty on success.
QString Compile_XML_Parameter_New_Boot(const QString& folder, const Update_Job& job);

} // namespace kt
