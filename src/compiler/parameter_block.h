// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <array>

#include <pugixml.hpp>

#include "params/number_field.h"

namespace kt {

// The text of a number as the compile converts it (found: the element or attribute exists): its
// integer, or the default.
int Number_Field_Value(const Number_Field& field, QStringView text, bool found);

// The integer of a document element below root, as the compile reads it.
int Number_Field_Value(const Number_Field& field, pugi::xml_node root);

// Every number the parameter block takes from the document, as the field table describes it: the
// four DeviceNet settings and the sixteen Ethernet octets (address, mask, gateway and DNS server,
// the last two only when switched on), in the order of the block.
const std::array<Number_Field, 20>& Parameter_Block_Number_Fields();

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
    // document's first node. Missing or non-numeric elements take the defaults of the field table;
    // an address whose switch is not exactly "1" becomes 255.255.255.255.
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
