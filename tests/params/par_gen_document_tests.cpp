// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

#include "common/xml_document.h"
#include "par_gen_samples.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"

namespace kt {
namespace {

// The document's element names in their order, written out here on purpose: readers of other
// programs and the compiler rely on exactly these names in exactly this order.
const char* const Expected_Names[] = {
    "MQTT_Server_URL",
    "MQTT_Server_Port",
    "MQTT_Client_ID",
    "MQTT_Keep_Alive",
    "MQTT_Clean_Session",
    "MQTT_WillFlag",
    "MQTT_Will_Topic_Name",
    "MQTT_Will_Message",
    "MQTT_Will_Retained",
    "MQTT_Will_QoS",
    "MQTT_Username",
    "MQTT_Password",
    "MQTT_ASync_Send_Time",
    "Ethernet_IP1",
    "Ethernet_IP2",
    "Ethernet_IP3",
    "Ethernet_IP4",
    "Ethernet_SM1",
    "Ethernet_SM2",
    "Ethernet_SM3",
    "Ethernet_SM4",
    "Ethernet_GAT1",
    "Ethernet_GAT2",
    "Ethernet_GAT3",
    "Ethernet_GAT4",
    "Ethernet_EN_GAT",
    "Ethernet_DNS1",
    "Ethernet_DNS2",
    "Ethernet_DNS3",
    "Ethernet_DNS4",
    "Ethernet_EN_DNS",
    "WiFi_Type",
    "WiFi_IP_Auto",
    "WiFi_IP1",
    "WiFi_IP2",
    "WiFi_IP3",
    "WiFi_IP4",
    "WiFi_SM1",
    "WiFi_SM2",
    "WiFi_SM3",
    "WiFi_SM4",
    "WiFi_EN_Gateway",
    "WiFi_GAT1",
    "WiFi_GAT2",
    "WiFi_GAT3",
    "WiFi_GAT4",
    "WiFi_EN_DNS",
    "WiFi_DNS1",
    "WiFi_DNS2",
    "WiFi_DNS3",
    "WiFi_DNS4",
    "WiFi_Port",
    "WiFi_EN_WPS",
    "WiFi_SSID",
    "WiFi_PWD",
    "WiFi_Secure_Type",
    "WiFi_EN_DHCP",
    "WiFi_DHCP_First_IP1",
    "WiFi_DHCP_First_IP2",
    "WiFi_DHCP_First_IP3",
    "WiFi_DHCP_First_IP4",
    "WiFi_DHCP_SM1",
    "WiFi_DHCP_SM2",
    "WiFi_DHCP_SM3",
    "WiFi_DHCP_SM4",
    "WiFi_Lease_Time",
    "WiFi_Name",
    "WiFi_Max_Client",
    "WiFi_Channel",
    "TLS_Enable",
    "TLS_En_Server_Auth",
    "TLS_Server_Auth_Certificate",
    "TLS_En_Client_Auth",
    "TLS_Client_Auth_Certificate",
    "TLS_Client_Auth_Key",
    "TLS_Client_Auth_Key_Password",
    "NTP_Server_URL",
    "NTP_Poll_Time",
    "DNETS_ID_DEV",
    "DNETS_BAUDRATE",
    "DNETS_NB_IN",
    "DNETS_NB_OUT",
};
static_assert(std::size(Expected_Names) == 82);

// The texts a new configuration writes, element by element.
const char* const New_Configuration_Texts[] = {
    "",    "1883", "",    "",    "0",   "0",   "",    "",    "0",     "0", "", "", "10", // MQTT
    "192", "168",  "0",   "10",  "255", "255", "255", "0",                               // Ethernet address, mask
    "192", "168",  "0",   "1",   "0",   "8",   "8",   "8",   "8",     "0",               // Ethernet gateway, DNS
    "0",   "0",    "192", "168", "0",   "11",  "255", "255", "255",   "0", // Wi-Fi type, auto, address, mask
    "0",   "192",  "168", "0",   "1",   "0",   "8",   "8",   "8",     "8", // Wi-Fi gateway, DNS
    "502", "0",    "",    "",    "0",   "0",                               // port, WPS, SSID, password, secure, DHCP
    "192", "168",  "0",   "200", "255", "255", "255", "0",   "86400", "",  // DHCP rows, lease, name
    "0",   "1",                                                            // max clients, channel
    "0",   "0",    "",    "0",   "",    "",    "",                         // TLS
    "",    "",                                                             // NTP
    "10",  "2",    "455", "455",                                           // DeviceNet slave
};
static_assert(std::size(New_Configuration_Texts) == 82);

Par_Gen_Values Parse(const QByteArray& xml)
{
    const Par_Gen_Read_Result read = Parse_Par_Gen(xml);
    EXPECT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
    return read.Values;
}

TEST(ParGenDocument, WrittenLayoutIsExact)
{
    const QByteArray bytes = Serialize_Par_Gen(Par_Gen_New_Configuration());
    EXPECT_TRUE(bytes.startsWith("<Par_Gen><MQTT_Server_URL")) << bytes.left(40).toStdString();
    EXPECT_TRUE(bytes.endsWith("<DNETS_NB_OUT>455</DNETS_NB_OUT></Par_Gen><!--SW_VERSION = 1.000-->"))
        << bytes.right(80).toStdString();
    EXPECT_FALSE(bytes.contains('\n')); // no indentation

    pugi::xml_document doc;
    ASSERT_TRUE(Load_Xml_Bytes(bytes, doc).ok);
    const pugi::xml_node root = Document_Root(doc);
    EXPECT_STREQ(root.name(), "Par_Gen");
    ASSERT_EQ(root.next_sibling().type(), pugi::node_comment);
    EXPECT_STREQ(root.next_sibling().value(), "SW_VERSION = 1.000");
    EXPECT_FALSE(root.next_sibling().next_sibling());

    size_t i = 0;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling(), ++i) {
        ASSERT_LT(i, std::size(Expected_Names));
        EXPECT_EQ(child.type(), pugi::node_element);
        EXPECT_STREQ(child.name(), Expected_Names[i]);
        EXPECT_FALSE(child.first_attribute());
        EXPECT_EQ(Element_Text(root, Expected_Names[i]), QString::fromLatin1(New_Configuration_Texts[i]))
            << Expected_Names[i];
    }
    EXPECT_EQ(i, std::size(Expected_Names));
}

TEST(ParGenDocument, EveryValueSurvivesWriteAndRead)
{
    test::Temp_Folder dir;
    const QString path = dir.File(QStringLiteral("ParGen.xml"));
    const Par_Gen_Values sample = test::Sample_Values();
    ASSERT_EQ(Write_Par_Gen(path, sample), QString());
    const Par_Gen_Read_Result read = Read_Par_Gen(path);
    EXPECT_TRUE(read.Exists);
    EXPECT_TRUE(read.Error.isEmpty());
    EXPECT_TRUE(read.Values == sample);
    // Field by field, so a failure names the element.
    for (const Par_Gen_Element& e : Par_Gen_Elements()) {
        if (e.Kind == Par_Gen_Kind::Text) {
            EXPECT_EQ(read.Values.*e.Text, sample.*e.Text) << e.Name;
        }
    }

    // The sample differs from the defaults everywhere, so no value came back by accident.
    const Par_Gen_Values defaults;
    const QByteArray written = dir.Read(QStringLiteral("ParGen.xml"));
    const QByteArray default_bytes = Serialize_Par_Gen(defaults);
    pugi::xml_document a, b;
    ASSERT_TRUE(Load_Xml_Bytes(written, a).ok);
    ASSERT_TRUE(Load_Xml_Bytes(default_bytes, b).ok);
    for (const char* name : Expected_Names)
        EXPECT_NE(Element_Text(Document_Root(a), name), Element_Text(Document_Root(b), name)) << name;

    // Writing again replaces the whole file.
    ASSERT_EQ(Write_Par_Gen(path, defaults), QString());
    EXPECT_EQ(dir.Read(QStringLiteral("ParGen.xml")), default_bytes);
}

TEST(ParGenDocument, LineBreaksOfPastedTextsAreKeptExactly)
{
    const QString crlf = test::Sample_Pem_Crlf();
    QString lf = crlf;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString texts[] = {crlf,
                             lf,
                             QStringLiteral("a\rb\r\rc\n\r\n"),
                             QStringLiteral("\r\n"),
                             QStringLiteral("\n"),
                             QStringLiteral("\r"),
                             QStringLiteral(" \r\n ")};
    for (const QString& text : texts) {
        Par_Gen_Values v;
        v.TLS_Server_Auth_Certificate = text;
        v.TLS_Client_Auth_Key = text;
        v.MQTT_Password = text;
        const QByteArray bytes = Serialize_Par_Gen(v);
        EXPECT_FALSE(bytes.contains('\r')); // a literal CR would come back as LF
        const Par_Gen_Values back = Parse(bytes);
        EXPECT_EQ(back.TLS_Server_Auth_Certificate, text);
        EXPECT_EQ(back.TLS_Client_Auth_Key, text);
        EXPECT_EQ(back.MQTT_Password, text);
    }
    Par_Gen_Values v;
    v.TLS_Server_Auth_Certificate = crlf;
    EXPECT_TRUE(
        Serialize_Par_Gen(v).contains("<TLS_Server_Auth_Certificate>-----BEGIN CERTIFICATE-----&#13;\nMIIBgjCC"));
}

TEST(ParGenDocument, ReadingRules)
{
    using Change = std::function<void(Par_Gen_Values&)>;
    struct Case {
        const char* xml;
        Change expected; // applied to the defaults
    };
    const auto none = [](Par_Gen_Values&) {};
    const Case cases[] = {
        // flags: strict ones want exactly "1", numeric ones an integer 1
        {"<Par_Gen><MQTT_Clean_Session>01</MQTT_Clean_Session></Par_Gen>", none},
        {"<Par_Gen><MQTT_Clean_Session>1</MQTT_Clean_Session></Par_Gen>",
         [](Par_Gen_Values& v) { v.MQTT_Clean_Session = true; }},
        {"<Par_Gen><Ethernet_EN_GAT> 1</Ethernet_EN_GAT></Par_Gen>", none},
        {"<Par_Gen><TLS_Enable>01</TLS_Enable></Par_Gen>", [](Par_Gen_Values& v) { v.TLS_Enable = true; }},
        {"<Par_Gen><TLS_Enable>$1</TLS_Enable><WiFi_EN_DHCP> 1</WiFi_EN_DHCP></Par_Gen>",
         [](Par_Gen_Values& v) { v.TLS_Enable = v.WiFi_EN_DHCP = true; }},
        {"<Par_Gen><TLS_Enable>yes</TLS_Enable><WiFi_IP_Auto>1 </WiFi_IP_Auto><WiFi_EN_WPS>2</WiFi_EN_WPS></Par_Gen>",
         none},
        // indexes: an unreadable text or a position outside the list gives the list's default
        {"<Par_Gen><WiFi_Channel>x</WiFi_Channel></Par_Gen>", none},
        {"<Par_Gen><WiFi_Channel>0</WiFi_Channel></Par_Gen>", [](Par_Gen_Values& v) { v.WiFi_Channel = 0; }},
        {"<Par_Gen><WiFi_Channel>11</WiFi_Channel></Par_Gen>", [](Par_Gen_Values& v) { v.WiFi_Channel = 11; }},
        {"<Par_Gen><WiFi_Channel>12</WiFi_Channel><WiFi_Max_Client>-1</WiFi_Max_Client></Par_Gen>", none},
        {"<Par_Gen><MQTT_Will_QoS>7</MQTT_Will_QoS><WiFi_Type>3</WiFi_Type><WiFi_Secure_Type>4</WiFi_Secure_Type>"
         "<DNETS_BAUDRATE>3</DNETS_BAUDRATE></Par_Gen>",
         none},
        {"<Par_Gen><MQTT_Will_QoS>$2</MQTT_Will_QoS><WiFi_Max_Client>9</WiFi_Max_Client>"
         "<DNETS_BAUDRATE></DNETS_BAUDRATE><WiFi_Type> 2</WiFi_Type><WiFi_Secure_Type>3</WiFi_Secure_Type></Par_Gen>",
         [](Par_Gen_Values& v) {
             v.MQTT_Will_QoS = 2;
             v.WiFi_Max_Client = 9;
             v.WiFi_Type = 2;
             v.WiFi_Secure_Type = 3;
         }},
        {"<Par_Gen><DNETS_BAUDRATE>0</DNETS_BAUDRATE></Par_Gen>", [](Par_Gen_Values& v) { v.DNETS_BAUDRATE = 0; }},
        // texts and octets are taken as they stand; an empty element is an empty text, not the default
        {"<Par_Gen><MQTT_Server_Port/><WiFi_Lease_Time></WiFi_Lease_Time><Ethernet_IP3>abc</Ethernet_IP3>"
         "<WiFi_SSID>  two words  </WiFi_SSID><NTP_Poll_Time>&lt;60&gt;</NTP_Poll_Time></Par_Gen>",
         [](Par_Gen_Values& v) {
             v.MQTT_Server_Port.clear();
             v.WiFi_Lease_Time.clear();
             v.Ethernet_IP[2] = QStringLiteral("abc");
             v.WiFi_SSID = QStringLiteral("  two words  ");
             v.NTP_Poll_Time = QStringLiteral("<60>");
         }},
        // the first node is the root, whatever its name (blanks before it are layout)
        {"\r\n  <Par_Gen><DNETS_ID_DEV>5</DNETS_ID_DEV></Par_Gen>",
         [](Par_Gen_Values& v) { v.DNETS_ID_DEV = QStringLiteral("5"); }},
        {"<Other><DNETS_ID_DEV>5</DNETS_ID_DEV></Other>",
         [](Par_Gen_Values& v) { v.DNETS_ID_DEV = QStringLiteral("5"); }},
        // other elements are ignored; of two equal names the first counts; names are case-sensitive
        {"<Par_Gen><Working_Mode>3</Working_Mode><DNETS_ID_DEV>5</DNETS_ID_DEV><DNETS_ID_DEV>6</DNETS_ID_DEV>"
         "<dnets_nb_in>1</dnets_nb_in><Par_Gen><DNETS_NB_OUT>1</DNETS_NB_OUT></Par_Gen></Par_Gen>",
         [](Par_Gen_Values& v) { v.DNETS_ID_DEV = QStringLiteral("5"); }},
    };
    for (const Case& c : cases) {
        Par_Gen_Values expected;
        c.expected(expected);
        EXPECT_TRUE(Parse(c.xml) == expected) << c.xml;
    }
}

TEST(ParGenDocument, AbsentUnreadableAndUnwritableFiles)
{
    test::Temp_Folder dir;

    // No file: the defaults, with the send time of a new configuration.
    const Par_Gen_Read_Result absent = Read_Par_Gen(dir.File(QStringLiteral("ParGen.xml")));
    EXPECT_FALSE(absent.Exists);
    EXPECT_TRUE(absent.Error.isEmpty());
    EXPECT_TRUE(absent.Values == Par_Gen_New_Configuration());
    EXPECT_EQ(absent.Values.MQTT_ASync_Send_Time, QStringLiteral("10"));
    // A file without the element keeps the send time empty.
    EXPECT_EQ(Parse("<Par_Gen/>").MQTT_ASync_Send_Time, QString());

    // A declaration before the root, read by the first-node rule, would give every default: it is
    // refused with the file and what stands before the root, and nothing of it is taken.
    const QString declaration_first = QStringLiteral(KT_TEST_DATA_DIR "/par_gen_declaration_first.xml");
    const Par_Gen_Read_Result declared = Read_Par_Gen(declaration_first);
    EXPECT_TRUE(declared.Exists);
    EXPECT_EQ(declared.Error, QDir::toNativeSeparators(declaration_first) +
                                  QStringLiteral(": line 1, column 1: an XML declaration stands before the root "
                                                 "element <Par_Gen>; only a document that begins with its root "
                                                 "element is read (remove what stands before <Par_Gen>)"));
    EXPECT_TRUE(declared.Values == Par_Gen_Values());
    for (const char* before :
         {"<?xml version=\"1.0\"?>", "<!--SW_VERSION = 1.000-->", "<?pi x?>", "<!DOCTYPE Par_Gen>"}) {
        const Par_Gen_Read_Result parsed =
            Parse_Par_Gen(QByteArray(before) + "<Par_Gen><DNETS_ID_DEV>5</DNETS_ID_DEV></Par_Gen>");
        EXPECT_TRUE(parsed.Error.contains(QStringLiteral("stands before the root element <Par_Gen>")))
            << before << parsed.Error.toStdString();
        EXPECT_TRUE(parsed.Values == Par_Gen_Values()) << before;
    }

    // Not an XML document: an error text naming the file, and the defaults.
    const QString broken = QStringLiteral(KT_TEST_DATA_DIR "/par_gen_not_well_formed.xml");
    const Par_Gen_Read_Result bad = Read_Par_Gen(broken);
    EXPECT_TRUE(bad.Exists);
    EXPECT_TRUE(bad.Error.contains(QStringLiteral("par_gen_not_well_formed.xml"))) << bad.Error.toStdString();
    EXPECT_TRUE(bad.Values == Par_Gen_Values());
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not xml"), QByteArray("<Par_Gen><a></Par_Gen>")})
        EXPECT_FALSE(Parse_Par_Gen(bytes).Error.isEmpty()) << bytes.toStdString();

    // A folder that does not exist: the error text names the file and nothing is created.
    const QString unwritable = dir.File(QStringLiteral("missing/ParGen.xml"));
    const QString error = Write_Par_Gen(unwritable, Par_Gen_Values());
    EXPECT_TRUE(error.contains(QStringLiteral("ParGen.xml"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(unwritable));
}

TEST(ParGenDocument, MultiLineBoxKeepsStoredLineBreaks)
{
    struct Case {
        QString shown, shown_at_load, loaded, expected;
    };
    const QString crlf = QStringLiteral("a\r\nb");
    const Case cases[] = {
        // unchanged: the loaded text exactly, whatever its breaks
        {QStringLiteral("a\nb"), QStringLiteral("a\nb"), crlf, crlf},
        {QStringLiteral("a\nb\nc"), QStringLiteral("a\nb\nc"), QStringLiteral("a\rb\r\nc"),
         QStringLiteral("a\rb\r\nc")},
        // edited: the loaded text's convention
        {QStringLiteral("a\nb\nc"), QStringLiteral("a\nb"), crlf, QStringLiteral("a\r\nb\r\nc")},
        {QStringLiteral("a\nb\nc"), QStringLiteral("a\nb"), QStringLiteral("a\nb"), QStringLiteral("a\nb\nc")},
        // a box loaded without any line break takes CR LF
        {QStringLiteral("x\ny"), QString(), QString(), QStringLiteral("x\r\ny")},
        {QStringLiteral("xy"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("xy")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Restore_Line_Breaks(c.shown, c.shown_at_load, c.loaded), c.expected) << c.shown.toStdString();
}

} // namespace
} // namespace kt
