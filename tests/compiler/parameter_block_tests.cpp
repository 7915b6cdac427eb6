// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "compiler/compile_pipeline.h"
#include "compiler/parameter_block.h"
#include "image_bytes.h"

namespace kt {
namespace {

using test::Build;
using test::Hex;
using test::U32_At;

struct Patch {
    int offset;
    const char* hex;
};

// A 2048-byte block that is zero except for the patches.
QByteArray Block_Of(std::initializer_list<Patch> patches)
{
    // Every byte starts at zero, so each expectation lists only the non-zero fields and the rest
    // must stay zero.
    QByteArray block(Parameter_Block::Size, '\0');
    for (const Patch& p : patches) {
        const QByteArray bytes = Hex({p.hex});
        // Replace overwrites in place with the same length, so the block keeps its 2048 bytes as
        // long as each patch ends inside it.
        block.replace(p.offset, bytes.size(), bytes);
    }
    return block;
}

QByteArray Bank1_Of(const QByteArray& par_gen)
{
    // The second argument is left null, so only bank1 is checked here and the other input plays no
    // part.
    const Build_Outcome built = Build(par_gen.constData(), nullptr);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void; a failed build is reported and its bank1 is still returned.
    EXPECT_TRUE(built.ok);
    return built.images.bank1;
}

QByteArray Par_Gen(const QByteArray& elements)
{
    return "<Par_Gen>" + elements + "</Par_Gen><!--SW_VERSION = 1.000-->";
}

TEST(ParameterBlock, WithoutDocumentHoldsTheInitialValuesAndChecksum3466)
{
    const Build_Outcome built = Build(nullptr, nullptr);
    ASSERT_TRUE(built.ok);
    // Fields are little-endian: "90D00300" is 0x0003D090 = 250000, and "8A0D0000" is 0x0D8A =
    // 3466.
    const QByteArray expected = Block_Of({
        {0x000, "90D00300 90D00300 00000000 80250000"}, // 250000, 250000, 0, 9600
        {0x028, "C0A802CD FFFFFF00 FFFFFFFF"},          // 192.168.2.205, mask, no gateway
        {0x034, "1027 1127 1127"},                      // 10000, 10001, 10001
        {0x1B4, "0808080808080808"},
        {0x590, "00000800"}, // MQTT_Area_Address 0x80000
        {0x7FC, "8A0D0000"}, // checksum 3466
    });
    EXPECT_EQ(built.images.bank1, expected);
}

TEST(ParameterBlock, RootWithoutChildrenTakesEveryLoadDefaultAndChecksum4544)
{
    const QByteArray expected = Block_Of({
        {0x000, "20A10700 90D00300 00000000 80250000"}, // 500000 from index 2
        {0x01C, "0A000000"},                            // device id 10
        {0x028, "C0A8000A FFFFFF00 FFFFFFFF"},          // 192.168.0.10, gateway not enabled
        {0x034, "1027 1127 1127"},
        {0x074, "C7010000 C7010000"}, // 455 in and out
        {0x1B4, "0808080808080808"},
        {0x58C, "FFFFFFFF 00000800"}, // DNS not enabled; area address
        {0x7FC, "C0110000"},          // checksum 4544
    });
    // This document has no version comment after the root, and the build must still succeed.
    EXPECT_EQ(Bank1_Of("<Par_Gen/>"), expected);
    // The root is the first node whatever its name.
    EXPECT_EQ(Bank1_Of("<Other><Unrelated>1</Unrelated></Other>"), expected);
}

TEST(ParameterBlock, NumericElementsTableOfCases)
{
    struct Case {
        const char* elements;
        int offset;
        quint32 expected;
    };
    const Case cases[] = {
        // the bit-rate index
        {"<DNETS_BAUDRATE>0</DNETS_BAUDRATE>", 0x000, 125000},
        {"<DNETS_BAUDRATE>1</DNETS_BAUDRATE>", 0x000, 250000},
        {"<DNETS_BAUDRATE>2</DNETS_BAUDRATE>", 0x000, 500000},
        {"<DNETS_BAUDRATE>5</DNETS_BAUDRATE>", 0x000, 500000},
        {"<DNETS_BAUDRATE>-1</DNETS_BAUDRATE>", 0x000, 500000},
        {"<DNETS_BAUDRATE>x</DNETS_BAUDRATE>", 0x000, 500000},
        {"<DNETS_BAUDRATE>$0</DNETS_BAUDRATE>", 0x000, 125000},
        {"<DNETS_BAUDRATE> 1</DNETS_BAUDRATE>", 0x000, 250000},
        {"<DNETS_BAUDRATE>1 </DNETS_BAUDRATE>", 0x000, 500000},
        // 32-bit fields take the two's complement; text that is not a number gives the default
        {"<DNETS_ID_DEV>63</DNETS_ID_DEV>", 0x01C, 63},
        {"<DNETS_ID_DEV>-1</DNETS_ID_DEV>", 0x01C, 0xFFFFFFFF},
        {"<DNETS_ID_DEV></DNETS_ID_DEV>", 0x01C, 10},
        {"<DNETS_ID_DEV>0x7FFFFFFF</DNETS_ID_DEV>", 0x01C, 0x7FFFFFFF},
        {"<DNETS_ID_DEV>0x80000000</DNETS_ID_DEV>", 0x01C, 10},
        {"<DNETS_NB_IN>$10</DNETS_NB_IN>", 0x074, 16},
        {"<DNETS_NB_OUT>12.5</DNETS_NB_OUT>", 0x078, 455},
        // the first of two elements of one name counts
        {"<DNETS_NB_IN>7</DNETS_NB_IN><DNETS_NB_IN>8</DNETS_NB_IN>", 0x074, 7},
        // octets keep their low 8 bits
        {"<Ethernet_IP1>300</Ethernet_IP1>", 0x028, 0x0A00A82C},
        {"<Ethernet_IP1>-1</Ethernet_IP1>", 0x028, 0x0A00A8FF},
        {"<Ethernet_IP4>0x1F</Ethernet_IP4>", 0x028, 0x1F00A8C0},
        {"<Ethernet_IP3>abc</Ethernet_IP3>", 0x028, 0x0A00A8C0},
        {"<Ethernet_SM4>256</Ethernet_SM4>", 0x02C, 0x00FFFFFF},
        {"<Ethernet_SM2>  0</Ethernet_SM2>", 0x02C, 0x00FF00FF},
    };
    // Each case builds a whole image from one document, and only the 32-bit word at the case's
    // offset is compared.
    for (const Case& c : cases) {
        const QByteArray bank1 = Bank1_Of(Par_Gen(c.elements));
        // U32_At reads little-endian, so the first address octet is the low byte: IP1=300 keeps
        // 300 & 0xFF = 0x2C, and the word reads 0x0A00A82C.
        EXPECT_EQ(U32_At(bank1, c.offset), c.expected) << c.elements;
    }
}

TEST(ParameterBlock, GatewayAndDnsAreKeptOnlyWhenEnabledByExactlyOne)
{
    struct Case {
        const char* enable; // nullptr: the element is missing
        bool kept;
    };
    // Only the exact text "1" enables; surrounding spaces, a leading zero, "true", an empty
    // element or a missing element all leave the word at FFFFFFFF.
    const Case cases[] = {
        {"1", true},   {"0", false},  {"true", false}, {" 1", false},
        {"1 ", false}, {"01", false}, {"", false},     {nullptr, false},
    };
    for (const char* name : {"GAT", "DNS"}) {
        const int offset = QByteArray(name) == "GAT" ? 0x030 : 0x58C;
        for (const Case& c : cases) {
            // Replacing "%1" turns "%11" into "GAT1" or "DNS1", so the four octets are 10, 1, 2
            // and 300; 300 keeps its low byte 0x2C, giving 0A01022C.
            QByteArray elements = QByteArray("<Ethernet_%11>10</Ethernet_%11><Ethernet_%12>1</Ethernet_%12>"
                                             "<Ethernet_%13>2</Ethernet_%13><Ethernet_%14>300</Ethernet_%14>")
                                      .replace("%1", name);
            if (c.enable)
                elements += QByteArray("<Ethernet_EN_") + name + ">" + c.enable + "</Ethernet_EN_" + name + ">";
            const QByteArray bank1 = Bank1_Of(Par_Gen(elements));
            // A byte comparison rather than U32_At, so the expected octets read in address order.
            EXPECT_EQ(bank1.mid(offset, 4), c.kept ? Hex({"0A01022C"}) : Hex({"FFFFFFFF"}))
                << name << " " << (c.enable ? c.enable : "(missing)");
        }
    }
    // Enabled without octets: the load defaults 192.168.0.1 and 8.8.8.8.
    const QByteArray bank1 =
        Bank1_Of(Par_Gen("<Ethernet_EN_GAT>1</Ethernet_EN_GAT><Ethernet_EN_DNS>1</Ethernet_EN_DNS>"));
    EXPECT_EQ(bank1.mid(0x030, 4), Hex({"C0A80001"}));
    EXPECT_EQ(bank1.mid(0x58C, 4), Hex({"08080808"}));
}

TEST(ParameterBlock, ChecksumIsTheByteSumAndCoversTheAreaAddress)
{
    const QByteArray documents[] = {
        Par_Gen("<DNETS_ID_DEV>-1</DNETS_ID_DEV><Ethernet_IP1>255</Ethernet_IP1><Ethernet_EN_DNS>1</Ethernet_EN_DNS>"),
        Par_Gen("<DNETS_NB_IN>0x7FFFFFFF</DNETS_NB_IN><DNETS_NB_OUT>-2147483648</DNETS_NB_OUT>"),
    };
    for (const QByteArray& doc : documents) {
        const QByteArray bank1 = Bank1_Of(doc);
        ASSERT_EQ(bank1.size(), 2048);
        quint32 sum = 0;
        // The sum covers every byte before the checksum word at 0x7FC; the quint8 cast makes bytes
        // of 0x80 and above count as positive.
        for (int i = 0; i < 0x7FC; ++i)
            sum += static_cast<quint8>(bank1[i]);
        EXPECT_EQ(U32_At(bank1, 0x7FC), sum);
        // The area address at 0x590 lies inside the summed range, so the checksum must already
        // include it.
        EXPECT_EQ(U32_At(bank1, 0x590), 0x80000u);
    }
}

TEST(ParameterBlock, ResetClearsEverythingOfAnEarlierLoad)
{
    Parameter_Block block;
    pugi::xml_document doc;
    ASSERT_TRUE(
        doc.load_string("<Par_Gen><DNETS_ID_DEV>99</DNETS_ID_DEV><Ethernet_EN_GAT>1</Ethernet_EN_GAT></Par_Gen>"));
    block.Load_ParGen_Parameters(doc.first_child());
    // The area address and the loaded values must both be cleared by the next call.
    block.Set_MQTT_Area_Address(0x80000);
    block.Init_Parameter_Block();
    // A freshly constructed block is the reference, so the reset must restore exactly the
    // constructor's bytes, checksum included.
    EXPECT_EQ(block.Bytes(), Parameter_Block().Bytes());
}

} // namespace
} // namespace kt
