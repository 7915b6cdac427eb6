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

// Trims blanks and control characters (everything up to U+0020) at both ends.
QString Trim_Controls(const QString& text);

} // namespace kt
