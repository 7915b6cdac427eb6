// SPDX-License-Identifier: MIT
#include "compiler/parameter_block.h"

#include <QString>

#include <cstring>

#include "common/int_conversion.h"
#include "common/ip_address.h"
#include "common/xml_document.h"
#include "params/parameter_fields.h"

namespace kt {

namespace {

// Where the block keeps a number of the parameter document: the element and the offset of its
// field (the four octets of an address at four consecutive bytes). Width, signedness, default and
// switch come from the field table.
struct Block_Slot final {
    const char* element;
    int offset;
};

constexpr std::array<Block_Slot, 20> Block_Slots{{
    {"DNETS_ID_DEV", Parameter_Block::Off_DNet_ID_Device},
    {"DNETS_BAUDRATE", Parameter_Block::Off_DNet_Baudrate},
    {"DNETS_NB_IN", Parameter_Block::Off_DNet_Num_Byte_In},
    {"DNETS_NB_OUT", Parameter_Block::Off_DNet_Num_Byte_Out},
    {"Ethernet_IP1", Parameter_Block::Off_Eth_IP_Address},
    {"Ethernet_IP2", Parameter_Block::Off_Eth_IP_Address + 1},
    {"Ethernet_IP3", Parameter_Block::Off_Eth_IP_Address + 2},
    {"Ethernet_IP4", Parameter_Block::Off_Eth_IP_Address + 3},
    {"Ethernet_SM1", Parameter_Block::Off_Eth_Subnet_Mask},
    {"Ethernet_SM2", Parameter_Block::Off_Eth_Subnet_Mask + 1},
    {"Ethernet_SM3", Parameter_Block::Off_Eth_Subnet_Mask + 2},
    {"Ethernet_SM4", Parameter_Block::Off_Eth_Subnet_Mask + 3},
    {"Ethernet_GAT1", Parameter_Block::Off_Eth_Gateway},
    {"Ethernet_GAT2", Parameter_Block::Off_Eth_Gateway + 1},
    {"Ethernet_GAT3", Parameter_Block::Off_Eth_Gateway + 2},
    {"Ethernet_GAT4", Parameter_Block::Off_Eth_Gateway + 3},
    {"Ethernet_DNS1", Parameter_Block::Off_Eth_DNS_Server},
    {"Ethernet_DNS2", Parameter_Block::Off_Eth_DNS_Server + 1},
    {"Ethernet_DNS3", Parameter_Block::Off_Eth_DNS_Server + 2},
    {"Ethernet_DNS4", Parameter_Block::Off_Eth_DNS_Server + 3},
}};

constexpr std::array<Number_Field, 20> Make_Block_Numbers()
{
    std::array<Number_Field, 20> fields{};
    for (std::size_t i = 0; i < Block_Slots.size(); ++i)
        fields[i] = Par_Gen_Storage(Block_Slots[i].element);
    return fields;
}

constexpr std::array<Number_Field, 20> Block_Numbers = Make_Block_Numbers();

// The table stores every slot's number in the parameter block, and with the widths of its fields.
constexpr bool Slots_Stored_In_Block()
{
    for (const Block_Slot& slot : Block_Slots) {
        const int i = Par_Gen_Field_Index(slot.element);
        if (i < 0)
            return false;
        const Parameter_Field& f = Par_Gen_Fields[static_cast<std::size_t>(i)];
        if (f.Place != Storage_Place::Parameter_Block || (f.Bits != 8 && f.Bits != 32))
            return false;
    }
    return true;
}
static_assert(Slots_Stored_In_Block());
static_assert(Block_Numbers[0].bits == 32 && Block_Numbers[0].is_signed);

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
    // A number is kept only when its switch element is exactly "1"; otherwise the byte is 255.
    const auto switched_on = [&](const char* name) {
        bool found = false;
        const QString text = Element_Text(root, name, &found);
        return found && text == u"1";
    };
    for (std::size_t i = 0; i < Block_Slots.size(); ++i) {
        const Number_Field& field = Block_Numbers[i];
        const int offset = Block_Slots[i].offset;
        if (field.enabled_by && !switched_on(field.enabled_by)) {
            Block[offset] = 255;
            continue;
        }
        const auto value = static_cast<quint32>(field.Stored(Number_Field_Value(field, root)));
        if (field.bits == 8)
            Block[offset] = static_cast<quint8>(value);
        else
            Put_U32(offset, value);
    }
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
