// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <array>

namespace kt {

struct Split_IP_Result final {
    bool valid = false;
    std::array<QString, 4> parts; // meaningful only when valid
};

// Splits a dotted IPv4 text into its four trimmed part texts and tells whether every part is a
// decimal number from 0 to 255.
Split_IP_Result Split_IP_Address(const QString& text);

// The address a device is sent to: four dotted decimal numbers from 0 to 255, each without a
// leading zero (127.0.0.010 is refused: readers disagree on whether it means 10 or 8) and nothing
// around them. An address that can never be one device's is refused: 0.x.x.x (this network),
// 255.255.255.255 (the limited broadcast) and multicast (224.0.0.0/4); loopback stays allowed.
enum class Device_Address_Fault { None, Not_Dotted_Decimal, Leading_Zero, This_Network, Broadcast, Multicast };
Device_Address_Fault Check_Device_Address(const QString& text);

// Why an address is refused, in a few English words ("has a leading zero ..."); empty for None.
QString Device_Address_Fault_Text(Device_Address_Fault fault);

// Trims blanks and control characters (everything up to U+0020) at both ends.
QString Trim_Controls(const QString& text);

} // namespace kt
