// SPDX-License-Identifier: MIT
#include "compiler/parameter_block.h"

#include <QString>

#include <cstring>

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/xml_document.h"

namespace kt {

namespace {

// Four octet elements with the suffixes 1 to 4, each keeping the low 8 bits of its integer.
constexpr Number_Field Octet(const char* name, int default_value, const char* enabled_by = {})
{
    return Number_Field{name, default_value, 8, false, false, enabled_by};
}

constexpr std::array<Number_Field, 20> Block_Numbers{
    block_fields::DNETS_ID_DEV,
    block_fields::DNETS_BAUDRATE,
    block_fields::DNETS_NB_IN,
    block_fields::DNETS_NB_OUT,
    Octet("Ethernet_IP1", 192),
    Octet("Ethernet_IP2", 168),
    Octet("Ethernet_IP3", 0),
    Octet("Ethernet_IP4", 10),
    Octet("Ethernet_SM1", 255),
    Octet("Ethernet_SM2", 255),
    Octet("Ethernet_SM3", 255),
    Octet("Ethernet_SM4", 0),
    Octet("Ethernet_GAT1", 192, "Ethernet_EN_GAT"),
    Octet("Ethernet_GAT2", 168, "Ethernet_EN_GAT"),
    Octet("Ethernet_GAT3", 0, "Ethernet_EN_GAT"),
    Octet("Ethernet_GAT4", 1, "Ethernet_EN_GAT"),
    Octet("Ethernet_DNS1", 8, "Ethernet_EN_DNS"),
    Octet("Ethernet_DNS2", 8, "Ethernet_EN_DNS"),
    Octet("Ethernet_DNS3", 8, "Ethernet_EN_DNS"),
    Octet("Ethernet_DNS4", 8, "Ethernet_EN_DNS"),
};
constexpr int First_Octet = 4;

// The fields are 32 bits wide, signed where the block declares them so.
static_assert(block_fields::DNETS_ID_DEV.bits == 32 && block_fields::DNETS_ID_DEV.is_signed);
static_assert(block_fields::DNETS_NB_IN.bits == 32 && block_fields::DNETS_NB_OUT.bits == 32);

} // namespace

int Number_Field_Value(const Number_Field& field, QStringView text, bool found)
{
    if (!found)
        return field.default_value;
    if (field.trimmed)
        return Str_To_Int_Def(Trim_Controls(text.toString()), field.default_value);
    return Str_To_Int_Def(text, field.default_value);
}

int Number_Field_Value(const Number_Field& field, pugi::xml_node root)
{
    bool found = false;
    const QString text = Element_Text(root, field.name, &found);
    return Number_Field_Value(field, text, found);
}

const std::array<Number_Field, 20>& Parameter_Block_Number_Fields()
{
    return Block_Numbers;
}

void Parameter_Block::Put_U32(int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        Block[offset + i] = static_cast<quint8>(value >> (8 * i));
}

void Parameter_Block::Put_U16(int offset, quint16 value)
{
    Block[offset] = static_cast<quint8>(value);
    Block[offset + 1] = static_cast<quint8>(value >> 8);
}

void Parameter_Block::Put_Octets(int offset, quint8 a, quint8 b, quint8 c, quint8 d)
{
    Block[offset] = a;
    Block[offset + 1] = b;
    Block[offset + 2] = c;
    Block[offset + 3] = d;
}

void Parameter_Block::Init_Parameter_Block()
{
    Block.fill(0);
    Put_U32(Off_DNet_Baudrate, 250000);
    Put_U32(0x004, 250000);
    Put_U32(0x008, 0);
    Put_U32(0x00C, 9600);
    Put_U32(Off_DNet_ID_Device, 0);
    Put_Octets(Off_Eth_IP_Address, 192, 168, 2, 205);
    Put_Octets(Off_Eth_Subnet_Mask, 255, 255, 255, 0);
    Put_Octets(Off_Eth_Gateway, 255, 255, 255, 255);
    Put_U16(0x034, 10000);
    Put_U16(0x036, 10001);
    Put_U16(0x038, 10001);
    for (int i = 0; i < 8; ++i)
        Block[0x1B4 + i] = 8;
    Put_Octets(Off_Eth_DNS_Server, 0, 0, 0, 0);
    Put_U32(Off_MQTT_Area_Address, 0);
}

void Parameter_Block::Load_ParGen_Parameters(pugi::xml_node root)
{
    Put_U32(Off_DNet_ID_Device, static_cast<quint32>(Number_Field_Value(block_fields::DNETS_ID_DEV, root)));
    Put_U32(Off_DNet_Baudrate, static_cast<quint32>(block_fields::DNETS_BAUDRATE.Stored(
                                   Number_Field_Value(block_fields::DNETS_BAUDRATE, root))));
    Put_U32(Off_DNet_Num_Byte_In, static_cast<quint32>(Number_Field_Value(block_fields::DNETS_NB_IN, root)));
    Put_U32(Off_DNet_Num_Byte_Out, static_cast<quint32>(Number_Field_Value(block_fields::DNETS_NB_OUT, root)));

    // Four octets from the field list, in the order of the block: address, mask, gateway, DNS.
    const auto octets = [&](int offset, int first_field) {
        for (int i = 0; i < 4; ++i) {
            const Number_Field& field = Block_Numbers[static_cast<std::size_t>(first_field + i)];
            Block[offset + i] = static_cast<quint8>(field.Stored(Number_Field_Value(field, root)));
        }
    };
    // An address is kept only when its enable element is exactly "1"; otherwise 255.255.255.255.
    const auto enabled = [&](const char* name) {
        bool found = false;
        const QString text = Element_Text(root, name, &found);
        return found && text == u"1";
    };

    octets(Off_Eth_IP_Address, First_Octet);
    octets(Off_Eth_Subnet_Mask, First_Octet + 4);
    octets(Off_Eth_Gateway, First_Octet + 8);
    if (!enabled(Block_Numbers[First_Octet + 8].enabled_by))
        Put_Octets(Off_Eth_Gateway, 255, 255, 255, 255);
    octets(Off_Eth_DNS_Server, First_Octet + 12);
    if (!enabled(Block_Numbers[First_Octet + 12].enabled_by))
        Put_Octets(Off_Eth_DNS_Server, 255, 255, 255, 255);
}

quint32 Parameter_Block::Compute_Checksum() const
{
    quint32 sum = 0;
    for (int i = 0; i < Off_Checksum; ++i)
        sum += Block[i];
    return sum;
}

qsizetype Parameter_Block::Emit_Parameter_Block(QByteArray& image, qsizetype position)
{
    Put_U32(Off_Checksum, Compute_Checksum());
    Q_ASSERT(position >= 0 && position + Size <= image.size());
    std::memcpy(image.data() + position, Block.data(), Size);
    return position + Size;
}

} // namespace kt
