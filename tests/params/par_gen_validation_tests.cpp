// SPDX-License-Identifier: MIT
#include <functional>

#include <gtest/gtest.h>

#include "par_gen_samples.h"
#include "params/par_gen_validation.h"

namespace kt {
namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Each case starts from a new configuration with the poll time set to "60", makes one change and
// expects either no message or the index of the first rule broken. The table fixes the accepted
// ranges: ports 0 to 65535 except 10000, leases 1 to 99999999, poll times 0 to 10000000, device ID
// 63 passing and 64 or -1 failing, and byte counts up to 455.
TEST(ParGenValidation, FirstBrokenRuleGivesItsMessage)
{
    using Change = std::function<void(Par_Gen_Values&)>;
    struct Case {
        const char* what;
        Change change; // applied to a new configuration with a poll time entered
        int expected;  // 0: every rule holds
    };
    // The three Wi-Fi types as lambdas, so a case can combine a type with further changes. A case
    // that sets no type keeps the new configuration's type.
    const auto ap = [](Par_Gen_Values& v) { v.WiFi_Type = WiFi_Type_Access_Point; };
    const auto client = [](Par_Gen_Values& v) { v.WiFi_Type = WiFi_Type_Client; };
    const auto direct = [](Par_Gen_Values& v) { v.WiFi_Type = WiFi_Type_Direct; };
    const Case cases[] = {
        {"defaults with a poll time", [](Par_Gen_Values&) {}, 0},
        {"new configuration without poll time", [](Par_Gen_Values& v) { v.NTP_Poll_Time.clear(); }, 618},
        // Ethernet address and mask, always checked, one message per octet
        {"ethernet ip1 empty", [](Par_Gen_Values& v) { v.Ethernet_IP[0].clear(); }, 576},
        {"ethernet ip4 256", [](Par_Gen_Values& v) { v.Ethernet_IP[3] = S("256"); }, 579},
        {"ethernet ip2 -1", [](Par_Gen_Values& v) { v.Ethernet_IP[1] = S("-1"); }, 577},
        {"ethernet octets 0, 255, hex, leading blank",
         [](Par_Gen_Values& v) {
             // "0" and "255" are the accepted limits, "$FF" passes as hexadecimal, and a leading
             // blank is accepted. A trailing blank is not: "7 " in the third octet gives 576 + 2 =
             // 578, as the next case shows.
             v.Ethernet_IP = {S("0"), S("255"), S("$FF"), S(" 7")};
         },
         0},
        {"ethernet octet with trailing blank", [](Par_Gen_Values& v) { v.Ethernet_IP[2] = S("7 "); }, 578},
        {"ethernet mask2 letters", [](Par_Gen_Values& v) { v.Ethernet_SM[1] = S("x"); }, 581},
        // gateway and DNS only while their box is ticked
        {"ethernet gateway3 300, box clear", [](Par_Gen_Values& v) { v.Ethernet_GAT[2] = S("300"); }, 0},
        {"ethernet gateway3 300, box ticked",
         [](Par_Gen_Values& v) {
             // The same out-of-range octet gives 0 or 586 depending only on the box: 584 is the
             // first gateway message, plus 2 for the third octet.
             v.Ethernet_GAT[2] = S("300");
             v.Ethernet_EN_GAT = true;
         },
         586},
        {"ethernet dns4 bad, box clear", [](Par_Gen_Values& v) { v.Ethernet_DNS[3] = S("?"); }, 0},
        {"ethernet dns4 bad, box ticked",
         [](Par_Gen_Values& v) {
             // The fourth DNS octet gives 588 + 3 = 591, but only while the DNS box is ticked.
             v.Ethernet_DNS[3] = S("?");
             v.Ethernet_EN_DNS = true;
         },
         591},
        // Wi-Fi address block
        {"access point ip1 bad", [](Par_Gen_Values& v) { v.WiFi_IP[0] = S("a"); }, 592},
        {"access point mask4 bad", [](Par_Gen_Values& v) { v.WiFi_SM[3] = S("999"); }, 599},
        {"access point gateway2 bad, box ticked",
         [](Par_Gen_Values& v) {
             // An empty octet counts as broken: the second Wi-Fi gateway octet gives 600 + 1 =
             // 601.
             v.WiFi_GAT[1] = S("");
             v.WiFi_EN_Gateway = true;
         },
         601},
        {"access point gateway bad, box clear", [](Par_Gen_Values& v) { v.WiFi_GAT[1] = S(""); }, 0},
        {"access point dns3 bad, box ticked",
         [](Par_Gen_Values& v) {
             v.WiFi_DNS[2] = S("256");
             v.WiFi_EN_DNS = true;
         },
         606},
        {"client, automatic address, letters in the address",
         [&](Par_Gen_Values& v) {
             // A client with automatic addressing skips the whole address block, its gateway and
             // DNS included even with their boxes ticked, so letters everywhere still give 0.
             client(v);
             v.WiFi_IP_Auto = true;
             v.WiFi_IP = {S("a"), S("b"), S("c"), S("d")};
             v.WiFi_EN_Gateway = v.WiFi_EN_DNS = true;
             v.WiFi_GAT[0] = v.WiFi_DNS[0] = S("x");
         },
         0},
        {"client, manual address, letters in the address",
         [&](Par_Gen_Values& v) {
             // With the automatic box left clear, the same letters fail at the first octet, 592.
             client(v);
             v.WiFi_IP = {S("a"), S("b"), S("c"), S("d")};
         },
         592},
        {"client, manual address, third octet bad",
         [&](Par_Gen_Values& v) {
             client(v);
             v.WiFi_IP[2] = S("c");
         },
         594},
        {"wifi direct checks the address",
         [&](Par_Gen_Values& v) {
             // Wi-Fi Direct checks the address even with the automatic box ticked: the fourth
             // octet gives 592 + 3 = 595.
             direct(v);
             v.WiFi_IP_Auto = true;
             v.WiFi_IP[3] = S("x");
         },
         595},
        // Wi-Fi port
        {"port 10000", [](Par_Gen_Values& v) { v.WiFi_Port = S("10000"); }, 608},
        {"port 0", [](Par_Gen_Values& v) { v.WiFi_Port = S("0"); }, 0},
        {"port 9999", [](Par_Gen_Values& v) { v.WiFi_Port = S("9999"); }, 0},
        {"port 10001", [](Par_Gen_Values& v) { v.WiFi_Port = S("10001"); }, 0},
        {"port 65535", [](Par_Gen_Values& v) { v.WiFi_Port = S("65535"); }, 0},
        {"port 65536", [](Par_Gen_Values& v) { v.WiFi_Port = S("65536"); }, 608},
        {"port -1", [](Par_Gen_Values& v) { v.WiFi_Port = S("-1"); }, 608},
        {"port empty", [](Par_Gen_Values& v) { v.WiFi_Port.clear(); }, 608},
        {"port checked for a client too",
         [&](Par_Gen_Values& v) {
             // The port is checked for every type, even when the address block is skipped, so "x"
             // gives 608.
             client(v);
             v.WiFi_IP_Auto = true;
             v.WiFi_Port = S("x");
         },
         608},
        // Wi-Fi DHCP block: access point always, the others only while the box is ticked
        {"lease 0", [](Par_Gen_Values& v) { v.WiFi_Lease_Time = S("0"); }, 617},
        {"lease 1", [](Par_Gen_Values& v) { v.WiFi_Lease_Time = S("1"); }, 0},
        {"lease 99999999", [](Par_Gen_Values& v) { v.WiFi_Lease_Time = S("99999999"); }, 0},
        {"lease 100000000", [](Par_Gen_Values& v) { v.WiFi_Lease_Time = S("100000000"); }, 617},
        {"access point, DHCP clear, lease empty",
         [&](Par_Gen_Values& v) {
             // Without any DHCP box, the access point still checks the lease time, so an empty one
             // gives 617.
             ap(v);
             v.WiFi_Lease_Time.clear();
         },
         617},
        {"access point, DHCP first ip2 bad", [](Par_Gen_Values& v) { v.WiFi_DHCP_First_IP[1] = S("-5"); }, 610},
        {"access point, DHCP mask4 bad", [](Par_Gen_Values& v) { v.WiFi_DHCP_SM[3] = S("1.0"); }, 616},
        {"client, DHCP clear, DHCP rows bad",
         [&](Par_Gen_Values& v) {
             // A client with the DHCP box clear ignores both the lease and the DHCP address rows.
             client(v);
             v.WiFi_Lease_Time = S("0");
             v.WiFi_DHCP_First_IP[0] = S("x");
         },
         0},
        {"client, DHCP ticked earlier, hidden rows still checked",
         [&](Par_Gen_Values& v) {
             // For a client only the box decides: once it is ticked the DHCP rows are checked, and
             // the first octet gives 609.
             client(v);
             v.WiFi_IP_Auto = true;
             v.WiFi_EN_DHCP = true;
             v.WiFi_DHCP_First_IP[0] = S("x");
         },
         609},
        {"wifi direct, DHCP clear, lease 0",
         [&](Par_Gen_Values& v) {
             // Wi-Fi Direct follows the DHCP box as a client does: lease 0 passes here and gives
             // 617 once the box is ticked.
             direct(v);
             v.WiFi_Lease_Time = S("0");
         },
         0},
        {"wifi direct, DHCP ticked, lease 0",
         [&](Par_Gen_Values& v) {
             direct(v);
             v.WiFi_EN_DHCP = true;
             v.WiFi_Lease_Time = S("0");
         },
         617},
        // NTP and DeviceNet
        {"poll 0", [](Par_Gen_Values& v) { v.NTP_Poll_Time = S("0"); }, 0},
        {"poll 10000000", [](Par_Gen_Values& v) { v.NTP_Poll_Time = S("10000000"); }, 0},
        {"poll 10000001", [](Par_Gen_Values& v) { v.NTP_Poll_Time = S("10000001"); }, 618},
        {"id 63", [](Par_Gen_Values& v) { v.DNETS_ID_DEV = S("63"); }, 0},
        {"id 64", [](Par_Gen_Values& v) { v.DNETS_ID_DEV = S("64"); }, 1868},
        {"id -1", [](Par_Gen_Values& v) { v.DNETS_ID_DEV = S("-1"); }, 1868},
        {"bytes in 455", [](Par_Gen_Values& v) { v.DNETS_NB_IN = S("455"); }, 0},
        {"bytes in 456", [](Par_Gen_Values& v) { v.DNETS_NB_IN = S("456"); }, 1869},
        {"bytes out 0", [](Par_Gen_Values& v) { v.DNETS_NB_OUT = S("0"); }, 0},
        {"bytes out 456", [](Par_Gen_Values& v) { v.DNETS_NB_OUT = S("456"); }, 1870},
        // order: only the first broken rule is reported
        {"ethernet ip1 and device id both wrong",
         [](Par_Gen_Values& v) {
             // Ethernet is checked before DeviceNet, so only 576 is reported, although 99 is out
             // of range too.
             v.Ethernet_IP[0] = S("x");
             v.DNETS_ID_DEV = S("99");
         },
         576},
        {"port and lease both wrong",
         [](Par_Gen_Values& v) {
             // The port comes before the lease, so 608 is reported, not 617.
             v.WiFi_Port = S("10000");
             v.WiFi_Lease_Time = S("0");
         },
         608},
        // nothing else is checked
        {"MQTT, SSID, TLS texts and lists unchecked",
         [](Par_Gen_Values& v) {
             // None of these fields has a rule, so nonsense in them passes.
             v.MQTT_Server_Port = S("abc");
             v.MQTT_Keep_Alive = S("-9");
             v.WiFi_SSID = S("");
             v.TLS_Server_Auth_Certificate = S("not a certificate");
             v.MQTT_ASync_Send_Time = S("x");
         },
         0},
    };
    for (const Case& c : cases) {
        // A fresh configuration per case keeps changes from leaking between cases. The poll time
        // is entered first because without one the new configuration itself breaks rule 618.
        Par_Gen_Values v = Par_Gen_New_Configuration();
        v.NTP_Poll_Time = S("60");
        c.change(v);
        const std::optional<Validation_Message> result = Controllo_Dati(v);
        if (c.expected == 0) {
            EXPECT_FALSE(result.has_value()) << c.what << ": got " << result->String_Index;
        } else {
            ASSERT_TRUE(result.has_value()) << c.what;
            EXPECT_EQ(result->String_Index, c.expected) << c.what;
            // None of these rules appends text to its message.
            EXPECT_TRUE(result->Appended.isEmpty()) << c.what;
        }
    }
}

// Ten address fields of four octets each. Each field's messages run on from its first one, octet k
// giving first_message + k; for example, the third Wi-Fi mask octet gives 596 + 2 = 598. Index
// 608, between the Wi-Fi DNS and DHCP rows, belongs to the port.
TEST(ParGenValidation, EveryOctetHasItsOwnMessage)
{
    struct Row {
        // A pointer to member lets one loop reach every address field.
        Octet_Texts Par_Gen_Values::*address;
        int first_message;
    };
    const Row rows[] = {
        {&Par_Gen_Values::Ethernet_IP, 576},
        {&Par_Gen_Values::Ethernet_SM, 580},
        {&Par_Gen_Values::Ethernet_GAT, 584},
        {&Par_Gen_Values::Ethernet_DNS, 588},
        {&Par_Gen_Values::WiFi_IP, 592},
        {&Par_Gen_Values::WiFi_SM, 596},
        {&Par_Gen_Values::WiFi_GAT, 600},
        {&Par_Gen_Values::WiFi_DNS, 604},
        {&Par_Gen_Values::WiFi_DHCP_First_IP, 609},
        {&Par_Gen_Values::WiFi_DHCP_SM, 613},
    };
    for (const Row& row : rows) {
        for (size_t octet = 0; octet < 4; ++octet) {
            // The sample ticks every box, so the gateway, DNS and DHCP octets are all checked.
            Par_Gen_Values v = test::Sample_Values(); // every check box ticked, every block checked
            // The access point checks the Wi-Fi address and the DHCP rows whatever the automatic
            // and DHCP boxes say.
            v.WiFi_Type = WiFi_Type_Access_Point;
            (v.*row.address)[octet] = S("256");
            const auto result = Controllo_Dati(v);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->String_Index, row.first_message + static_cast<int>(octet));
        }
    }
    // Untouched sample values pass, so each failure above comes from the injected 256 alone.
    EXPECT_FALSE(Controllo_Dati(test::Sample_Values()).has_value());
}

} // namespace
} // namespace kt
