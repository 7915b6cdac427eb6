// SPDX-License-Identifier: MIT
#include "platform/echo_client.h"
#include "text/string_table.h"
#include "text/text_ids.h"

#include <QStringList>

namespace kt {

// Turns a host text into the target of an ICMP echo request and builds the request's parts.
// Echo_Target parses the text with Parse_Numeric_IPv4, screens the octets with Is_Device_Address,
// and returns either the four octets or an Unresolvable result with a localized message naming the
// host. Make_Echo_Payload gives the fixed-size request data, and Icmp_Checksum gives the one's
// complement checksum over a message.
std::optional<std::array<std::uint8_t, 4>> Parse_Numeric_IPv4(const QString& host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    std::array<std::uint8_t, 4> octets{};
    for (int k = 0; k < 4; ++k) {
        const QString& part = parts[k];
        // At most three digits keeps value at 999 or less, and rejects texts such as "0001".
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        int value = 0;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255)
            return std::nullopt;
        octets[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value);
    }
    return octets;
}

bool Is_Device_Address(const std::array<std::uint8_t, 4>& octets)
{
    const bool this_network = octets[0] == 0;
    const bool broadcast = octets == std::array<std::uint8_t, 4>{255, 255, 255, 255};
    const bool multicast = octets[0] >= 224 && octets[0] <= 239;
    return !this_network && !broadcast && !multicast;
}

std::variant<std::array<std::uint8_t, 4>, Echo_Result> Echo_Target(const QString& host)
{
    const auto octets = Parse_Numeric_IPv4(host);
    if (!octets)
        return Echo_Result{Echo_Result::Status::Unresolvable, 0, Current_Text(text::Echo_Not_Numeric).arg(host)};
    if (!Is_Device_Address(*octets))
        return Echo_Result{Echo_Result::Status::Unresolvable, 0, Current_Text(text::Echo_Not_Device_Address).arg(host)};
    return *octets;
}

QByteArray Make_Echo_Payload(const QString& host)
{
    QByteArray data = host.toUtf8().left(Echo_Payload_Size);
    // Pads to exactly Echo_Payload_Size bytes; longer text was already cut, so the count never
    // goes negative.
    data.append(Echo_Payload_Size - data.size(), '\0');
    return data;
}

std::uint16_t Icmp_Checksum(const unsigned char* bytes, std::size_t size)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    // An odd trailing byte counts as a high byte padded with zero: 0x12 adds 0x1200.
    if (i < size)
        sum += static_cast<std::uint32_t>(bytes[i] << 8);
    // Folds carries back in until the sum fits 16 bits: 0x1FFFE becomes 0xFFFF.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

} // namespace kt
