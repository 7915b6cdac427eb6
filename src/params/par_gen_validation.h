// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

#include "params/par_gen_document.h"

namespace kt {

// The message of a broken rule: a string-table index and a text to append to it.
struct Validation_Message final {
    int String_Index = 0;
    QString Appended;

    bool operator==(const Validation_Message&) const = default;
};

// Checks the communication parameters before they are written, rule by rule in a fixed order, and
// gives the message of the first broken rule, or nothing when every rule holds. Every number is
// converted with the default -1, so an empty or non-numeric text breaks its rule.
std::optional<Validation_Message> Controllo_Dati(const Par_Gen_Values& values);

// Whether the Wi-Fi address rows are checked: access point and Wi-Fi Direct always, a client only
// while it does not obtain its address automatically.
bool WiFi_Address_Block_Checked(const Par_Gen_Values& values);

// Whether the Wi-Fi DHCP rows are checked: access point always, the other types only while the
// DHCP server is ticked.
bool WiFi_DHCP_Block_Checked(const Par_Gen_Values& values);

} // namespace kt
