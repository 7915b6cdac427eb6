// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <type_traits>

#include <pugixml.hpp>

namespace kt {

// How the compile turns a number of a document into the value of an image field: the text goes
// through the one integer conversion (Str_To_Int), a missing element or attribute and a text the
// conversion refuses give the default, and the field keeps the low bits it has room for. The
// check reads the same description to tell where the device gets another value than the typed one.
struct Number_Field final {
    const char* name;            // element or attribute
    int default_value;           // for a missing element and a text the conversion refuses
    int bits;                    // width of the field: 8, 16 or 32
    bool is_signed = false;      // how the field reads its bits
    bool trimmed = false;        // blanks and control characters at either end are cut first
    const char* enabled_by = {}; // element that must be exactly "1" for the value to reach the device
    int choices = 0;             // more than 0: the value is an index into a list of this many entries
    qint64 (*entry)(int) = {};   // with choices: the value the field holds for an index

    // The value the field holds for an integer.
    constexpr qint64 Stored(int value) const
    {
        if (entry)
            return entry(value);
        const auto bits_of = static_cast<quint32>(value);
        switch (bits) {
        case 8:
            return is_signed ? qint64(static_cast<qint8>(bits_of)) : qint64(static_cast<quint8>(bits_of));
        case 16:
            return is_signed ? qint64(static_cast<qint16>(bits_of)) : qint64(static_cast<quint16>(bits_of));
        default:
            return is_signed ? qint64(value) : qint64(bits_of);
        }
    }
    constexpr qint64 Lowest() const { return is_signed ? -(qint64(1) << (bits - 1)) : 0; }
    constexpr qint64 Highest() const { return is_signed ? (qint64(1) << (bits - 1)) - 1 : (qint64(1) << bits) - 1; }
};

// Whether a record field of type T is the field the description names.
template <typename T> constexpr bool Field_Is(const Number_Field& field)
{
    return field.bits == int(8 * sizeof(T)) && field.is_signed == std::is_signed_v<T>;
}

// The text of a number as the compile converts it (found: the element or attribute exists): its
// integer, or the default.
int Number_Field_Value(const Number_Field& field, QStringView text, bool found);

// The integer of a document element below root, as the compile reads it.
int Number_Field_Value(const Number_Field& field, pugi::xml_node root);

// The bit rate in bit/s of a DNETS_BAUDRATE index: 0 gives 125000, 1 gives 250000, every other
// value 500000.
constexpr qint64 Baud_Rate_Of_Index(int index)
{
    return index == 0 ? 125000 : index == 1 ? 250000 : 500000;
}

// The numbers of the parameter document that reach the parameter block, with their defaults and
// widths: the DeviceNet settings and the Ethernet octets.
namespace block_fields {
inline constexpr Number_Field DNETS_ID_DEV{"DNETS_ID_DEV", 10, 32, true};
inline constexpr Number_Field DNETS_BAUDRATE{"DNETS_BAUDRATE", 2, 32, false, false, {}, 3, &Baud_Rate_Of_Index};
inline constexpr Number_Field DNETS_NB_IN{"DNETS_NB_IN", 455, 32, true};
inline constexpr Number_Field DNETS_NB_OUT{"DNETS_NB_OUT", 455, 32, true};
} // namespace block_fields

// Every number the parameter block takes from the document: the four above and the sixteen
// Ethernet octets (address, mask, gateway and DNS server, the last two only when enabled).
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
