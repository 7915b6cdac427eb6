// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt {

class String_Table;

// Size of the parameter block image and the largest MQTT data area image the device takes.
constexpr qint64 Bank1_Image_Size = 2048;
constexpr qint64 Bank2_Fixed_Part_Size = 174;
constexpr qint64 Bank2_Area_Limit = 0x7FFFF;

struct Job_Operation_Summary final {
    QString what; // "firmware", "parameter block", "MQTT data area", in the checker's language
    QString file_name;
    QString start_address;
    qint64 size = 0; // bytes of the file, -1 when it cannot be read
    bool read_back = false;
    bool go_to_app_after = false;
};

struct Job_Check_Result final {
    bool ok = false;
    QStringList problems; // every fault found, in document order
    QString title;
    QString ip_address;
    QList<Job_Operation_Summary> operations;
};

// Checks an updater job: the Ethernet_Update element tree with every element present and in
// order, a numeric device address and port numbers, one to three operations of which exactly the
// last one returns to the application, and the files they name: the firmware present and not
// empty, the parameter block 2048 bytes with a correct checksum, the MQTT data area no larger than
// the device area.
// The problems are worded from strings; without it, in the English defaults.
Job_Check_Result Check_Update_Job(const QByteArray& xml, const String_Table& strings);
Job_Check_Result Check_Update_Job(const QByteArray& xml);

// The same for a job file; a file that cannot be read is a problem too.
Job_Check_Result Check_Update_Job_File(const QString& path, const String_Table& strings);
Job_Check_Result Check_Update_Job_File(const QString& path);

// Whether a parameter block image is 2048 bytes whose last four bytes (little-endian) hold the sum
// of the 2044 bytes before them.
bool Bank1_Checksum_Ok(const QByteArray& image);

} // namespace kt
