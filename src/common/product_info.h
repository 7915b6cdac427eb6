// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace kt {

// The product's identity, written into documents and shown by the windows.
inline const QString Software_Code = QStringLiteral("KT40518");
inline const QString Software_Desc = QStringLiteral("DeviceNet Slave / MQTT - Converter");
inline const QString Software_Version = QStringLiteral("1.000");
inline const QString Document_Code = QStringLiteral("LQ40518");
inline const QString Default_Device_IP = QStringLiteral("192.168.2.205");
inline const QString Default_Language = QStringLiteral("English");

// The maker's addresses: placeholders on a reserved example domain.
inline const QString Maker_Name = QStringLiteral("Velmor");
inline const QString Maker_Home_Page = QStringLiteral("https://www.velmor.example/?frompg=KT40518");
inline const QString Maker_Download_Page = QStringLiteral("https://www.velmor.example/download/#GX40518");

} // namespace kt
