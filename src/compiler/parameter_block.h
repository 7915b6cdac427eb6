// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <array>

#include <pugixml.hpp>

namespace kt {

// The 2048-byte general settings image (bank1.bin): DeviceNet slave settings, Ethernet
// addressing, fixed values and a byte-sum checksum. Packed, little-endian.
class Parameter_Block final {
  public:
    static constexpr int Size = 2048;

    // Offsets of the named fields.
    static constexpr int Off_DNet_Baudrate = 0x000;
    static constexpr int Off_DNet_ID_Device = 0x01C;
    static constexpr int Off_Eth_IP_Address = 0x028;
    static constexpr int Off_Eth_Subnet_Mask = 0x02C;
    static constexpr int Off_Eth_Gateway = 0x030;
    static constexpr int Off_DNet_Num_Byte_In = 0x074;
    static constexpr int Off_DNet_Num_Byte_Out = 0x078;
    static constexpr int Off_Eth_DNS_Server = 0x58C;
    static constexpr int Off_MQTT_Area_Address = 0x590;
    static constexpr int Off_Checksum = 0x7FC;

    Parameter_Block() { Init_Parameter_Block(); }

    // Every byte to its initial value, so nothing of an earlier compile survives.
    void Init_Parameter_Block();

    // Reads the DeviceNet and Ethernet elements of a parameter document that exists; root is the
    // document's first node. Missing or non-numeric elements take the load defaults.
    void Load_ParGen_Parameters(pugi::xml_node root);

    void Set_MQTT_Area_Address(quint32 address) { Put_U32(Off_MQTT_Area_Address, address); }

    // Sum of the bytes before the checksum field.
    quint32 Compute_Checksum() const;

    // Seals the block with its checksum and copies it into image from position on (the image must
    // hold position + Size bytes). Returns position + Size.
    qsizetype Emit_Parameter_Block(QByteArray& image, qsizetype position);

    const std::array<quint8, Size>& Bytes() const { return Block; }

  private:
    void Put_U32(int offset, quint32 value);
    void Put_U16(int offset, quint16 value);
    void Put_Octets(int offset, quint8 a, quint8 b, quint8 c, quint8 d);

    std::array<quint8, Size> Block{};
};

} // namespace kt
