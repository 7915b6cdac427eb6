// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1StringView>
#include <QString>

#include "kt_version.h"

namespace kt {

namespace product_version {

// The design writes its version as one digit, a point and three digits ("1.000"), and the version
// check compares the four digits as one number. The project version MAJOR.MINOR.PATCH (one place:
// the top CMakeLists.txt) gives it as MAJOR "." MINOR PATCH, the patch in two digits: 1.0.0 is
// "1.000", 1.0.2 "1.002", 1.1.0 "1.100". A version that does not fit stops the build here.
static_assert(KT_VERSION_MAJOR >= 0 && KT_VERSION_MAJOR <= 9, "the major version must be one digit");
static_assert(KT_VERSION_MINOR >= 0 && KT_VERSION_MINOR <= 9, "the minor version must be one digit");
static_assert(KT_VERSION_PATCH >= 0 && KT_VERSION_PATCH <= 99, "the patch version must be at most two digits");
inline constexpr char Design_Text[] = {char('0' + KT_VERSION_MAJOR),      '.',
                                       char('0' + KT_VERSION_MINOR),      char('0' + KT_VERSION_PATCH / 10),
                                       char('0' + KT_VERSION_PATCH % 10), '\0'};

} // namespace product_version

// The product's identity, written into documents and shown by the windows.
inline const QString Software_Code = QStringLiteral("KT40518");
inline const QString Software_Desc = QStringLiteral("DeviceNet Slave / MQTT - Converter");
// The design's version text ("1.000"): written into the documents, shown by the About dialog and
// --version, compared by the version check.
inline const QString Software_Version = QString(QLatin1StringView(product_version::Design_Text));
// The release version as the project gives it ("1.0.0"), the version of the package.
inline const QString Release_Version = QStringLiteral(KT_VERSION_TEXT);
inline const QString Document_Code = QStringLiteral("LQ40518");
inline const QString Default_Device_IP = QStringLiteral("192.168.2.205");
inline const QString Default_Language = QStringLiteral("English");

// The maker's addresses: placeholders on a reserved example domain.
inline const QString Maker_Name = QStringLiteral("Velmor");
inline const QString Maker_Home_Page = QStringLiteral("https://www.velmor.example/?frompg=KT40518");
inline const QString Maker_Download_Page = QStringLiteral("https://www.velmor.example/download/#GX40518");

} // namespace kt
