// SPDX-License-Identifier: MIT
// The files a sound update job names, written into a temporary program folder.
#pragma once

#include <QByteArray>

#include "temp_folder.h"
#include "update/update_job.h"

namespace kt::test {

// A parameter block image: 2048 bytes, some of them set, sealed with the byte sum of the first
// 2044 bytes in the last four (little-endian).
inline QByteArray Bank1_Image()
{
    QByteArray image(2048, '\0');
    image[0x000] = char(0x90); // 250000 = 0x0003D090
    image[0x001] = char(0xD0);
    image[0x002] = char(0x03);
    image[0x590] = char(0x00); // 0x80000
    image[0x592] = char(0x08);
    quint32 sum = 0;
    for (int i = 0; i < 2044; ++i)
        sum += static_cast<unsigned char>(image[i]);
    for (int k = 0; k < 4; ++k)
        image[2044 + k] = char((sum >> (8 * k)) & 0xFF);
    return image;
}

// MASTER/Sim40518.sim, P/bin/bank1.bin and P/bin/bank2.bin, and the job that names them.
inline Update_Job Write_Sound_Job_Files(const Temp_Folder& folder, Update_Option option, bool read_back)
{
    folder.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
    folder.Write(QStringLiteral("P/bin/bank1.bin"), Bank1_Image());
    folder.Write(QStringLiteral("P/bin/bank2.bin"), QByteArray(174, '\0'));
    return {QStringLiteral("127.0.0.1"), option, read_back, folder.File(QStringLiteral("MASTER")),
            folder.File(QStringLiteral("P"))};
}

} // namespace kt::test
