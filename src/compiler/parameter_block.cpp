// SPDX-License-Identifier: MIT
#include "compiler/parameter_block.h"

#include <QString>

#include <cstring>

#include "common/int_conversion.h"
#include "common/xml_document.h"

namespace kt {

namespace {

// Element text as a number; a missing element and a text that does not convert give the default.
int Element_Int(pugi::xml_node root, const char* name, int default_value)
{
    bool found = false;
    const QString text = Element_Text(root, name, &found);
    return found ? Str_To_Int_Def(text, default_value) : default_value;
}

quint32 Baud_Rate_Of_Index(int index)
{
    switch (index) {
    case 0:
        return 125000;
    case 1:
        return 250000;
    default:
        return 500000;
    }
}

} // namespace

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
    Put_U32(Off_DNet_ID_Device, static_cast<quint32>(Element_Int(root, "DNETS_ID_DEV", 10)));
    Put_U32(Off_DNet_Baudrate, Baud_Rate_Of_Index(Element_Int(root, "DNETS_BAUDRATE", 2)));
    Put_U32(Off_DNet_Num_Byte_In, static_cast<quint32>(Element_Int(root, "DNETS_NB_IN", 455)));
    Put_U32(Off_DNet_Num_Byte_Out, static_cast<quint32>(Element_Int(root, "DNETS_NB_OUT", 455)));

    // Four octet elements with the suffixes 1 to 4; each keeps the low 8 bits of its integer.
    const auto octets = [&](int offset, const char* prefix, const std::array<int, 4>& defaults) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray name = QByteArray(prefix) + QByteArray::number(i + 1);
            Block[offset + i] = static_cast<quint8>(Element_Int(root, name.constData(), defaults[i]));
        }
    };
    // An address is kept only when its enable element is exactly "1"; otherwise 255.255.255.255.
    const auto enabled = [&](const char* name) {
        bool found = false;
        const QString text = Element_Text(root, name, &found);
        return found && text == u"1";
    };

    octets(Off_Eth_IP_Address, "Ethernet_IP", {192, 168, 0, 10});
    octets(Off_Eth_Subnet_Mask, "Ethernet_SM", {255, 255, 255, 0});
    octets(Off_Eth_Gateway, "Ethernet_GAT", {192, 168, 0, 1});
    if (!enabled("Ethernet_EN_GAT"))
        Put_Octets(Off_Eth_Gateway, 255, 255, 255, 255);
    octets(Off_Eth_DNS_Server, "Ethernet_DNS", {8, 8, 8, 8});
    if (!enabled("Ethernet_EN_DNS"))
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
