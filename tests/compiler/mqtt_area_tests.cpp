// SPDX-License-Identifier: MIT
#include <QJsonValue>
#include <QMap>

#include <gtest/gtest.h>

#include "compiler/compile_pipeline.h"
#include "compiler/image_dump.h"
#include "compiler/mqtt_area.h"
#include "compiler/mqtt_layout.h"
#include "image_bytes.h"
#include "text/string_table.h"

namespace kt {
namespace {

using test::Build;
using test::Hex;
using test::U16_At;
using test::U32_At;
using test::U8_At;
using test::Zeros;

const char* const Par_Gen_Root = "<Par_Gen/>";

QByteArray Topics(const QByteArray& publish_rows, const QByteArray& subscribe_rows)
{
    return "<MQTT_Set_Topic><MQTT_Publish>" + publish_rows + "</MQTT_Publish><MQTT_Subscribe>" + subscribe_rows +
           "</MQTT_Subscribe></MQTT_Set_Topic><!--SW_VERSION = 1.000-->";
}

// A publish row with the attributes every row needs, then the given ones.
QByteArray Publish_Row(const QByteArray& more = {})
{
    return "<row Topic=\"t\" Retained=\"N\" QoS=\"0\" Mnemonic=\"m\" " + more + "/>";
}

QByteArray Subscribe_Row(const QByteArray& more = {})
{
    return "<row Topic=\"s\" QoS=\"0\" " + more + "/>";
}

// An empty topics text stands for no topic document.
QByteArray Bank2_Of(const char* par_gen, const QByteArray& topics)
{
    const Build_Outcome built = Build(par_gen, topics.isEmpty() ? nullptr : topics.constData());
    EXPECT_TRUE(built.ok) << built.error.attribute.toStdString();
    return built.images.bank2;
}

// The decoded fields of an area by name; also checks that the decoder found nothing amiss.
QMap<QString, QJsonValue> Fields_Of(const QByteArray& bank2)
{
    const Image_Dump dump = Dump_Bank2(bank2);
    EXPECT_TRUE(dump.problems.isEmpty()) << dump.problems.join(u'\n').toStdString();
    QMap<QString, QJsonValue> fields;
    for (const Dump_Field& f : dump.fields)
        fields.insert(f.name, f.value);
    return fields;
}

// The emit takes every field's value from its source, except a row count's and an array's, which
// follow from the blocks: a field without one would write nothing, one with one would be ignored.
TEST(MqttArea, EveryFieldButCountsAndArraysHasASource)
{
    for (const Area_Record& record : MQTT_Area_Records()) {
        for (const Area_Field& f : record.fields) {
            const bool derived = f.kind == Area_Kind::Count || f.kind == Area_Kind::Array;
            EXPECT_EQ(f.source == nullptr, derived) << record.name.toStdString() << ' ' << f.name;
        }
    }
}

TEST(MqttArea, WithoutDocumentsIsThe174ByteFixedPart)
{
    const QByteArray expected = Hex({
        "00000000", // Mode 0
        "00000000", // Time_Poll 0
        "AD000800", // Server_Address_Add: the empty text
        "0000",     // Server_Port 0
        "4D515443",
        "00000000",
        "04",                       // "MQTC", version 0, MQTT level 4
        "000000000000000000000000", // ClientID
        "0000",
        "00",
        "00", // keep-alive, clean session, will flag
        "4D515457",
        "00000000",                 // "MQTW", version 0
        "000000000000000000000000", // Will.TopicName
        "000000000000000000000000", // Will.WillMessage
        "00",
        "00",                       // will retained, will QoS
        "000000000000000000000000", // Username
        "000000000000000000000000", // Password
        "00000000",                 // Topic_Filter_Count
        "00000800",
        "00000800",
        "00000800", // the three subscribe pointers: base + 0
        "00000000",
        "00000800", // Publish_Topic_Count, Publish_Data_Add
        "00000000",
        "00000000", // TLS flag, server authentication
        "AD000800",
        "00000000", // server certificate pointer, length
        "00000000", // client authentication
        "AD000800",
        "00000000", // client certificate
        "AD000800",
        "00000000", // client key
        "00000000", // TLS_Client_Key_Password
        "AD000800",
        "AD000800", // key password, NTP server
        "00000000", // NTP_Server_Poll 0
        "00",       // the shared empty text at 173
    });
    ASSERT_EQ(expected.size(), 174);
    const Build_Outcome built = Build(nullptr, nullptr);
    ASSERT_TRUE(built.ok);
    EXPECT_EQ(built.images.bank2, expected);
}

TEST(MqttArea, WorkedExampleIs239Bytes)
{
    const QByteArray topics =
        Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"1\" DataType=\"\" Dimension=\"\" Position=\"\" "
               "IPAddress=\"\" InputTemplate=\"\" Template=\"$VALUE$\" OnChange=\"N\" OnCMD=\"N\" "
               "OnTimer=\"N\" Time=\"\" Mnemonic=\"m\"/>",
               {});
    const QByteArray bank2 = Bank2_Of("<Par_Gen><MQTT_Server_URL>abc</MQTT_Server_URL></Par_Gen>", topics);
    const QByteArray expected = Hex({
        "02000000", "0A000000", "AE000800", "5B07", // Mode 2, Time_Poll 10, "abc", 1883
        "4D515443", "00000000", "04", "000000000000000000000000", "0000", "00", "00", // connect data
        "4D515457", "00000000", "000000000000000000000000", "000000000000000000000000", "00", "00",
        "000000000000000000000000", "000000000000000000000000", // Username, Password
        "00000000", "00000800", "00000800", "00000800",         // no subscribe rows
        "01000000", "B2000800",                                 // one publish record at 178
        "00000000", "00000000", "AD000800", "00000000", "00000000", "AD000800", "00000000", "AD000800", "00000000",
        "00000000", "AD000800", "AD000800", "E8030000", "00", // NTP poll 1000
        "61626300",                                           // "abc" at 174
        // publish record at 178
        "E3000800",                                                     // Desc_Add: "m" at 227
        "E5000800", "01000000", "E5000800",                             // topic "t" at 229, length 1
        "00", "01000000",                                               // Retained 0, QoS 1
        "AD000800", "E7000800",                                         // input: empty; "$VALUE$" at 231
        "00000000", "00000000", "0400", "0000", "00000000", "00000000", // ip, position, length 4, ...
        "6D00", "7400", "2456414C55452400",                             // "m", "t", "$VALUE$"
    });
    ASSERT_EQ(expected.size(), 239);
    EXPECT_EQ(bank2, expected);
}

TEST(MqttArea, ParameterElementsTableOfCases)
{
    struct Case {
        const char* elements;
        const char* field;
        qint64 expected;
    };
    const Case cases[] = {
        {"", "Server_Port", 1883},
        {"<MQTT_Server_Port>70000</MQTT_Server_Port>", "Server_Port", 70000 % 65536},
        {"<MQTT_Server_Port>8883 </MQTT_Server_Port>", "Server_Port", 1883},
        {"<MQTT_Keep_Alive>0x10</MQTT_Keep_Alive>", "KeepAliveInterval", 16},
        {"<MQTT_Clean_Session>257</MQTT_Clean_Session>", "CleanSession", 1},
        {"<MQTT_WillFlag>-1</MQTT_WillFlag>", "WillFlag", 255},
        {"<MQTT_Will_Retained>1</MQTT_Will_Retained>", "Will.Retained", 1},
        {"<MQTT_Will_QoS>2</MQTT_Will_QoS>", "Will.QoS", 2},
        {"", "Time_Poll", 10},
        {"<MQTT_ASync_Send_Time></MQTT_ASync_Send_Time>", "Time_Poll", 10},
        {"<MQTT_ASync_Send_Time>-1</MQTT_ASync_Send_Time>", "Time_Poll", 0xFFFFFFFF},
        {"<TLS_Enable>01</TLS_Enable>", "TLS_Flag", 1},
        {"<TLS_En_Server_Auth>2</TLS_En_Server_Auth>", "TLS_Server_Authentication", 2},
        {"<TLS_En_Client_Auth>yes</TLS_En_Client_Auth>", "TLS_Client_Authentication", 0},
        {"", "NTP_Server_Poll", 1000},
        {"<NTP_Poll_Time>$3C</NTP_Poll_Time>", "NTP_Server_Poll", 60},
        {"", "Mode", 2},
    };
    for (const Case& c : cases) {
        const QByteArray par_gen = QByteArray("<Par_Gen>") + c.elements + "</Par_Gen>";
        const auto fields = Fields_Of(Bank2_Of(par_gen.constData(), {}));
        EXPECT_EQ(fields.value(QString::fromLatin1(c.field)).toInteger(), c.expected) << c.elements;
    }
}

TEST(MqttArea, TextsArePlacedInOrderWithTheirUtf8Lengths)
{
    const char* par_gen = "<Par_Gen><NTP_Server_URL>ntp</NTP_Server_URL><MQTT_Password>p\xC3\xA4</MQTT_Password>"
                          "<MQTT_Client_ID> id </MQTT_Client_ID><TLS_Client_Auth_Key>K\nL</TLS_Client_Auth_Key>"
                          "<TLS_Server_Auth_Certificate>C</TLS_Server_Auth_Certificate></Par_Gen>";
    const QByteArray bank2 = Bank2_Of(par_gen, {});
    // ClientID " id " (blanks kept) at 174, password "pä" (3 bytes) at 179, certificate at 183,
    // key "K\nL" at 185, NTP server at 189; 193 bytes in all.
    EXPECT_EQ(bank2.mid(174), QByteArray(" id \0p\xC3\xA4\0C\0K\nL\0ntp\0", 19));
    EXPECT_EQ(bank2.mid(23, 12), Hex({"AE000800", "04000000", "AE000800"}));
    EXPECT_EQ(bank2.mid(85, 12), Hex({"B3000800", "03000000", "B3000800"}));
    EXPECT_EQ(bank2.mid(129, 8), Hex({"B7000800", "01000000"}));
    EXPECT_EQ(bank2.mid(141, 8), Hex({"AD000800", "00000000"}));
    EXPECT_EQ(bank2.mid(149, 8), Hex({"B9000800", "03000000"}));
    EXPECT_EQ(bank2.mid(161, 8), Hex({"AD000800", "BD000800"}));
    EXPECT_EQ(U32_At(bank2, 8), 0x800ADu); // no broker address
}

TEST(MqttArea, PublishRowTableOfCases)
{
    struct Case {
        const char* attributes;
        const char* field; // of Publish_Data[0]
        QJsonValue expected;
    };
    const Case cases[] = {
        {"", "Retained", 0},
        {"Retained=\"y\"", "Retained", 1},
        {"Retained=\"Y \"", "Retained", 0},
        {"QoS=\"0x2\"", "QoS", 2},
        {"QoS=\" 1\"", "QoS", 1},
        {"OnChange=\"Y\"", "Options", 1},
        {"OnCMD=\"y\"", "Options", 2},
        {"OnChange=\"y\" OnCMD=\"Y\" OnTimer=\"Y\" Time=\"20\"", "Options", 7},
        {"OnChange=\"\" OnCMD=\"N\" OnTimer=\"yes\"", "Options", 0},
        {"OnTimer=\"N\" Time=\"500\"", "Timer", 0},
        {"OnTimer=\"Y\" Time=\" 500\t\"", "Timer", 500},
        {"OnTimer=\"Y\" Time=\"abc\"", "Timer", 0},
        {"OnTimer=\"Y\"", "Timer", 0},
        {"DataType=\" float \"", "Type_Data", 2},
        {"DataType=\"Int\"", "Type_Data", 1},
        {"DataType=\"BASE64\"", "Type_Data", 3},
        {"DataType=\"String\"", "Type_Data", 0},
        {"DataType=\"Double\"", "Type_Data", 0},
        {"", "Length", 4},
        {"Dimension=\"abc\"", "Length", 4},
        {"Dimension=\"70000\"", "Length", 70000 % 65536},
        {"Dimension=\"$10\"", "Length", 16},
        {"Position=\"12\"", "Position", 12},
        {"Position=\"x\"", "Position", 0},
        {"", "Output_Template", QStringLiteral("$VALUE$")},
        {"Template=\"a&#13;&#10;b&#10;\"", "Output_Template", QStringLiteral("ab")},
        {"Template=\"&lt;&quot;&amp;\"", "Output_Template", QStringLiteral("<\"&")},
        {"Topic=\"x/&#13;&#10;y \"", "Publish_Topic", QStringLiteral("x/y ")},
        {"Mnemonic=\" line&#10;break \"", "Desc", QStringLiteral(" line\nbreak ")},
        // U+FEFF at the start of a text is a character of the text (3 UTF-8 bytes), no byte-order mark
        {"Topic=\"&#xFEFF;t\"", "Publish_Topic.Len", 4},
        {"Source=\"ignored\" IPAddress=\"1.2.3.4\" InputTemplate=\"in\"", "Source_IP_Address", 0},
    };
    for (const Case& c : cases) {
        // The case's attributes, then those every row needs that the case does not name.
        QByteArray row = QByteArray("<row ") + c.attributes;
        for (const char* needed : {"Topic=\"t\"", "Retained=\"N\"", "QoS=\"0\"", "Mnemonic=\"m\""}) {
            const QByteArray name = QByteArray(needed).left(QByteArray(needed).indexOf('=') + 1);
            if (!(QByteArray(" ") + c.attributes).contains(" " + name))
                row += QByteArray(" ") + needed;
        }
        row += "/>";
        const auto fields = Fields_Of(Bank2_Of(Par_Gen_Root, Topics(row, {})));
        EXPECT_EQ(fields.value(QStringLiteral("Publish_Data[0].") + QString::fromLatin1(c.field)), c.expected)
            << c.attributes;
    }
}

TEST(MqttArea, EmptyTemplateAndDescriptionPointAtTheSharedEmptyText)
{
    const QByteArray bank2 =
        Bank2_Of(Par_Gen_Root, Topics(R"(<row Topic="" Retained="" QoS="2" Template="" Mnemonic=""/>)", {}));
    const qsizetype record = 174;
    ASSERT_EQ(bank2.size(), 174 + 49);
    EXPECT_EQ(U32_At(bank2, record), 0x800ADu);      // Desc_Add
    EXPECT_EQ(bank2.mid(record + 4, 12), Zeros(12)); // empty topic: 0, 0, 0
    EXPECT_EQ(U32_At(bank2, record + 25), 0x800ADu); // Output_Template_Add
}

TEST(MqttArea, SubscribeRowsKeepTemplateLineBreaksAndWholeDimension)
{
    const QByteArray subscribe =
        "<row Topic=\"a&#10;b\" QoS=\"1\" DataType=\"base64\" Dimension=\"70000\" Position=\"3\" "
        "Template=\"x&#13;&#10;y\" Retained=\"\" Mnemonic=\"ignored\"/>"
        "<row Topic=\"c\" QoS=\"2\"/>";
    const QByteArray bank2 = Bank2_Of(Par_Gen_Root, Topics({}, subscribe));
    const auto fields = Fields_Of(bank2);
    EXPECT_EQ(fields.value(QStringLiteral("Topic_Filter_Count")), 2);
    EXPECT_EQ(fields.value(QStringLiteral("Topic_Filters[0]")), QStringLiteral("ab"));
    EXPECT_EQ(fields.value(QStringLiteral("Topic_Filters[1]")), QStringLiteral("c"));
    EXPECT_EQ(fields.value(QStringLiteral("Topic_Filter_QoS[0]")), 1);
    EXPECT_EQ(fields.value(QStringLiteral("Topic_Filter_QoS[1]")), 2);
    EXPECT_EQ(fields.value(QStringLiteral("Subscribe_Data[0].Length")), 70000);
    EXPECT_EQ(fields.value(QStringLiteral("Subscribe_Data[0].Type_SubData")), 3);
    EXPECT_EQ(fields.value(QStringLiteral("Subscribe_Data[0].Position")), 3);
    EXPECT_EQ(fields.value(QStringLiteral("Subscribe_Data[0].Input_Template")), QStringLiteral("x\r\ny"));
    EXPECT_EQ(fields.value(QStringLiteral("Subscribe_Data[1].Input_Template")), QStringLiteral("$VALUE$"));
    EXPECT_EQ(fields.value(QStringLiteral("Subscribe_Data[1].Length")), 4);
    EXPECT_EQ(fields.value(QStringLiteral("Publish_Topic_Count")), 0);

    // Layout: filter array at 174, texts "ab" and "c", QoS array, records, templates.
    EXPECT_EQ(U32_At(bank2, 101), 0x80000u + 174);
    EXPECT_EQ(bank2.mid(174 + 24, 5), QByteArray("ab\0c\0", 5));
    EXPECT_EQ(U32_At(bank2, 105), 0x80000u + 203);
    EXPECT_EQ(U32_At(bank2, 109), 0x80000u + 211);
    const qsizetype record0 = 211;
    EXPECT_EQ(U32_At(bank2, record0 + 12), 0x80000u + 211 + 2 * 27); // "x\r\ny" right after the records
    EXPECT_EQ(U32_At(bank2, record0 + 16), 0x800ADu);                // Output_Template_Add
    EXPECT_EQ(bank2.mid(record0 + 20, 7), Zeros(7));                 // IP, port, proto
    EXPECT_EQ(bank2.size(), 211 + 2 * 27 + 5 + 8);
}

TEST(MqttArea, SubscribeBeforePublishInTheImage)
{
    const QByteArray bank2 =
        Bank2_Of(Par_Gen_Root, Topics(Publish_Row("Template=\"p\""), Subscribe_Row("Template=\"q\"")));
    // filters 174..186, "s" 186..188, QoS 188..192, subscribe record 192..219, "q" 219..221,
    // publish record 221..270, then "m", "t", "p".
    EXPECT_EQ(U32_At(bank2, 117), 0x80000u + 221);
    EXPECT_EQ(bank2.mid(219, 2), QByteArray("q\0", 2));
    EXPECT_EQ(bank2.mid(270), QByteArray("m\0t\0p\0", 6));
    EXPECT_EQ(bank2.size(), 276);
    Fields_Of(bank2); // every pointer resolves
}

TEST(MqttArea, NonAsciiLengthsCountUtf8Bytes)
{
    // "ä€" is 2 characters and 5 bytes.
    const QByteArray bank2 =
        Bank2_Of(Par_Gen_Root, Topics("<row Topic=\"\xC3\xA4\xE2\x82\xAC\" Retained=\"N\" QoS=\"0\" "
                                      "Mnemonic=\"\xC3\xA4\"/>",
                                      {}));
    const auto fields = Fields_Of(bank2);
    EXPECT_EQ(fields.value(QStringLiteral("Publish_Data[0].Publish_Topic.Len")), 5);
    EXPECT_EQ(fields.value(QStringLiteral("Publish_Data[0].Publish_Topic")), QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"));
    EXPECT_EQ(bank2.size(), 174 + 49 + 3 + 6 + 8);
}

TEST(MqttArea, WithoutParameterDocumentOneSubscribeRowAndNoTypes)
{
    // Later subscribe rows are not read, so a broken one cannot refuse the document.
    const QByteArray subscribe =
        Subscribe_Row("DataType=\"Int\" Dimension=\"8\" Position=\"9\"") + Subscribe_Row() + "<row Topic=\"broken\"/>";
    const QByteArray publish = Publish_Row("DataType=\"Float\" Dimension=\"8\" Position=\"9\"");
    const auto fields = Fields_Of(Bank2_Of(nullptr, Topics(publish, subscribe)));
    EXPECT_EQ(fields.value(QStringLiteral("Mode")), 0);
    EXPECT_EQ(fields.value(QStringLiteral("Server_Port")), 0);
    EXPECT_EQ(fields.value(QStringLiteral("Time_Poll")), 0);
    EXPECT_EQ(fields.value(QStringLiteral("Topic_Filter_Count")), 1);
    for (const char* name : {"Subscribe_Data[0].Type_SubData", "Subscribe_Data[0].Length", "Subscribe_Data[0].Position",
                             "Publish_Data[0].Type_Data", "Publish_Data[0].Length", "Publish_Data[0].Position"})
        EXPECT_EQ(fields.value(QString::fromLatin1(name)), 0) << name;
    EXPECT_EQ(fields.value(QStringLiteral("Publish_Topic_Count")), 1);
}

TEST(MqttArea, DocumentShapesThatGiveEmptyLists)
{
    const Build_Outcome empty = Build(Par_Gen_Root, nullptr);
    ASSERT_TRUE(empty.ok);
    const char* const documents[] = {
        "<MQTT_Set_Topic/>",
        "<MQTT_Set_Topic><MQTT_Publish/></MQTT_Set_Topic>",
        "<MQTT_Set_Topic><MQTT_Publish>\r\n  </MQTT_Publish><MQTT_Subscribe> </MQTT_Subscribe></MQTT_Set_Topic>",
        "<mqtt_set_topic><mqtt_publish><row/></mqtt_publish></mqtt_set_topic>",
    };
    for (const char* doc : documents) {
        const Build_Outcome built = Build(Par_Gen_Root, doc);
        ASSERT_TRUE(built.ok) << doc;
        EXPECT_EQ(built.images.bank2, empty.images.bank2) << doc;
    }
    // Rows are the child nodes whatever their name; the first section of a name counts.
    const auto fields = Fields_Of(Bank2_Of(
        Par_Gen_Root, "<R><MQTT_Publish>\n <item Topic=\"a\" Retained=\"N\" QoS=\"0\" Mnemonic=\"\"/>\n</MQTT_Publish>"
                      "<MQTT_Publish><row/></MQTT_Publish></R>"));
    EXPECT_EQ(fields.value(QStringLiteral("Publish_Topic_Count")), 1);
    EXPECT_EQ(fields.value(QStringLiteral("Publish_Data[0].Publish_Topic")), QStringLiteral("a"));
    // A comment or a text between rows is a row too, one without attributes: the compile stops.
    for (const char* row : {"<!--c-->", "text", "<![CDATA[x]]>"}) {
        const Build_Outcome refused = Build(
            Par_Gen_Root, (QByteArray("<R><MQTT_Publish><item Topic=\"a\" Retained=\"N\" QoS=\"0\" Mnemonic=\"\"/>") +
                           row + "</MQTT_Publish></R>")
                              .constData());
        ASSERT_FALSE(refused.ok) << row;
        EXPECT_EQ(refused.error.kind, Compile_Error::Kind::Missing_Attribute) << row;
        EXPECT_EQ(refused.error.row, 2) << row;
        EXPECT_EQ(refused.error.attribute, QStringLiteral("Topic")) << row;
    }
}

TEST(MqttArea, RefusalsTableOfCases)
{
    using Kind = Compile_Error::Kind;
    struct Case {
        QByteArray topics;
        Kind kind;
        const char* section;
        int row;
        const char* attribute;
    };
    const QByteArray ok_pub = Publish_Row();
    const Case cases[] = {
        {Topics("<row Retained=\"N\" QoS=\"0\" Mnemonic=\"m\"/>", {}), Kind::Missing_Attribute, "MQTT_Publish", 1,
         "Topic"},
        {Topics(ok_pub + "<row Topic=\"t\" QoS=\"0\" Mnemonic=\"m\"/>", {}), Kind::Missing_Attribute, "MQTT_Publish", 2,
         "Retained"},
        {Topics("<row Topic=\"t\" Retained=\"N\" Mnemonic=\"m\"/>", {}), Kind::Missing_Attribute, "MQTT_Publish", 1,
         "QoS"},
        {Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"0\"/>", {}), Kind::Missing_Attribute, "MQTT_Publish", 1,
         "Mnemonic"},
        {Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"\" Mnemonic=\"m\"/>", {}), Kind::Not_Integer, "MQTT_Publish", 1,
         "QoS"},
        {Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"1 \" Mnemonic=\"m\"/>", {}), Kind::Not_Integer, "MQTT_Publish",
         1, "QoS"},
        {Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"0x80000000\" Mnemonic=\"m\"/>", {}), Kind::Not_Integer,
         "MQTT_Publish", 1, "QoS"},
        {Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"&#xFEFF;1\" Mnemonic=\"m\"/>", {}), Kind::Not_Integer,
         "MQTT_Publish", 1, "QoS"},
        // QoS is checked before the missing Mnemonic
        {Topics("<row Topic=\"t\" Retained=\"N\" QoS=\"two\"/>", {}), Kind::Not_Integer, "MQTT_Publish", 1, "QoS"},
        // the publish list is read before the subscribe list
        {Topics("<row/>", "<row/>"), Kind::Missing_Attribute, "MQTT_Publish", 1, "Topic"},
        {Topics(ok_pub, "<row QoS=\"0\"/>"), Kind::Missing_Attribute, "MQTT_Subscribe", 1, "Topic"},
        {Topics({}, Subscribe_Row() + Subscribe_Row() + "<row Topic=\"t\"/>"), Kind::Missing_Attribute,
         "MQTT_Subscribe", 3, "QoS"},
        {Topics({}, "<row Topic=\"t\" QoS=\"\"/>"), Kind::Not_Integer, "MQTT_Subscribe", 1, "QoS"},
    };
    for (const Case& c : cases) {
        const Build_Outcome built = Build(Par_Gen_Root, c.topics.constData());
        EXPECT_FALSE(built.ok) << c.topics.toStdString();
        EXPECT_EQ(built.error.kind, c.kind) << c.topics.toStdString();
        EXPECT_EQ(built.error.document, Compile_Document::Topics);
        EXPECT_EQ(built.error.section, QString::fromLatin1(c.section)) << c.topics.toStdString();
        EXPECT_EQ(built.error.row, c.row) << c.topics.toStdString();
        EXPECT_EQ(built.error.attribute, QString::fromLatin1(c.attribute)) << c.topics.toStdString();
        EXPECT_TRUE(built.images.bank1.isEmpty() && built.images.bank2.isEmpty());
    }
}

TEST(MqttArea, RefusalMessagesNameDocumentSectionRowAndAttribute)
{
    const String_Table strings;
    const Build_Outcome missing = Build(Par_Gen_Root, Topics(Publish_Row() + "<row Topic=\"t\" QoS=\"0\"/>", {}));
    EXPECT_EQ(Format_Compile_Error(missing.error, strings, QStringLiteral("P.xml"), QStringLiteral("T.xml")),
              QStringLiteral("Error! Document T.xml, section MQTT_Publish, row 2: the required attribute Retained is "
                             "missing"));
    const Build_Outcome qos = Build(Par_Gen_Root, Topics({}, "<row Topic=\"t\" QoS=\"%1\"/>"));
    EXPECT_EQ(
        Format_Compile_Error(qos.error, strings, QStringLiteral("P.xml"), QStringLiteral("T.xml")),
        QStringLiteral("Error! Document T.xml, section MQTT_Subscribe, row 1: the attribute QoS is not an integer "
                       "(\"%1\")"));
    const Build_Outcome not_xml = Build("<Par_Gen>", nullptr);
    ASSERT_EQ(not_xml.error.kind, Compile_Error::Kind::Not_Xml);
    EXPECT_TRUE(Format_Compile_Error(not_xml.error, strings, QStringLiteral("P.xml"), QStringLiteral("T.xml"))
                    .startsWith(QStringLiteral("Error! The document P.xml is not valid XML: ")));

    // The fault's line, column and reason, never a byte offset. The text of a document type inside
    // a value once switched the reference check off, and byte 0x08 reached the image.
    const Build_Outcome hostile = Build(Par_Gen_Root, "<MQTT_Set_Topic>\n<MQTT_Publish>\n"
                                                      "<row Topic=\"a&lt;!DOCTYPE[x\" Retained=\"N\" QoS=\"0\"/>\n"
                                                      "<row Topic=\"b&#8;c\" Retained=\"N\" QoS=\"0\"/>\n"
                                                      "</MQTT_Publish>\n</MQTT_Set_Topic>");
    ASSERT_EQ(hostile.error.kind, Compile_Error::Kind::Not_Xml);
    EXPECT_EQ(Format_Compile_Error(hostile.error, strings, QStringLiteral("P.xml"), QStringLiteral("T.xml")),
              QStringLiteral("Error! The document T.xml is not valid XML: line 4, column 14: a character reference to "
                             "a character that XML does not allow"));
}

TEST(MqttArea, DocumentsThatAreNotXmlAreRefused)
{
    struct Case {
        const char* par_gen;
        const char* topics;
        Compile_Document document;
    };
    const Case cases[] = {
        {"", nullptr, Compile_Document::Par_Gen},
        {"not xml at all", nullptr, Compile_Document::Par_Gen},
        {"<Par_Gen><a></Par_Gen>", nullptr, Compile_Document::Par_Gen},
        {"<?xml version=\"1.0\"?><!--only a comment-->", nullptr, Compile_Document::Par_Gen},
        // the parameter document is read first
        {"<Par_Gen", "<broken", Compile_Document::Par_Gen},
        {Par_Gen_Root, "", Compile_Document::Topics},
        {nullptr, "<MQTT_Set_Topic><row Topic=\"a></MQTT_Set_Topic>", Compile_Document::Topics},
    };
    for (const Case& c : cases) {
        const Build_Outcome built = Build(c.par_gen, c.topics);
        EXPECT_FALSE(built.ok) << (c.par_gen ? c.par_gen : "-") << " / " << (c.topics ? c.topics : "-");
        EXPECT_EQ(built.error.kind, Compile_Error::Kind::Not_Xml);
        EXPECT_EQ(built.error.document, c.document);
        EXPECT_FALSE(built.error.detail.isEmpty());
    }
}

TEST(MqttArea, AreaLimitIsInclusive)
{
    // A broker address of L bytes makes an area of 174 + L + 1 bytes.
    const auto with_server = [](qsizetype length) {
        const QByteArray doc = "<Par_Gen><MQTT_Server_URL>" + QByteArray(length, 'a') + "</MQTT_Server_URL></Par_Gen>";
        return Build(doc.constData(), nullptr);
    };
    const Build_Outcome at_limit = with_server(0x7FFFF - 175);
    ASSERT_TRUE(at_limit.ok);
    EXPECT_EQ(at_limit.images.bank2.size(), 0x7FFFF);
    EXPECT_EQ(at_limit.images.bank2.back(), '\0');

    const Build_Outcome over = with_server(0x7FFFF - 174);
    ASSERT_FALSE(over.ok);
    EXPECT_EQ(over.error.kind, Compile_Error::Kind::Area_Too_Large);
    EXPECT_EQ(over.error.size, 0x80000);
    EXPECT_EQ(over.error.limit, 0x7FFFF);
    const String_Table strings;
    EXPECT_EQ(Format_Compile_Error(over.error, strings, {}, {}),
              QStringLiteral("Error! The MQTT data area would take 524288 bytes, more than the limit of 524287 bytes "
                             "(0x7FFFF)"));
}

TEST(MqttArea, EmitRefusesWhatDoesNotFitAndWritesNothing)
{
    TMQTT mqtt;
    mqtt.Server_Address = QByteArray(100, 'x');
    const qint64 size = Assign_MQTT_Addresses(mqtt);
    ASSERT_EQ(size, 275);
    QByteArray small(200, '\x55');
    EXPECT_EQ(Emit_MQTT_Area(mqtt, MQTT_Area_Base, 0, small, MQTT_Area_Limit), -1);
    EXPECT_EQ(small, QByteArray(200, '\x55'));
    QByteArray roomy(400, '\x55');
    EXPECT_EQ(Emit_MQTT_Area(mqtt, MQTT_Area_Base, 0, roomy, 274), -1);
    EXPECT_EQ(Emit_MQTT_Area(mqtt, MQTT_Area_Base, 10, roomy, 285), 275);
    EXPECT_EQ(roomy.left(10), QByteArray(10, '\x55'));
    EXPECT_EQ(U32_At(roomy, 10 + 8), 0x800AEu);
    EXPECT_EQ(roomy.mid(285), QByteArray(115, '\x55'));
}

TEST(MqttArea, DumpOfADamagedAreaDecodesSharedTextsOnce)
{
    // A damaged area whose 200 publish records all point into one text of 100 bytes: every
    // pointer at its start, the output template one byte further in.
    constexpr int records = 200;
    constexpr qsizetype text_at = MQTT_Fixed_Part_Size + records * MQTT_Publish_Record_Size;
    QByteArray bank2 = Zeros(static_cast<int>(text_at)) + QByteArray(100, 'A') + '\0';
    const auto put = [&bank2](qsizetype offset, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bank2[offset + i] = static_cast<char>(v >> (8 * i));
    };
    put(113, records);
    put(117, MQTT_Area_Base + MQTT_Fixed_Part_Size);
    for (int r = 0; r < records; ++r) {
        const qsizetype at = MQTT_Fixed_Part_Size + r * MQTT_Publish_Record_Size;
        for (const qsizetype field : {0, 4, 12, 21}) // Desc, topic (both pointers), input template
            put(at + field, MQTT_Area_Base + static_cast<quint32>(text_at));
        put(at + 25, MQTT_Area_Base + static_cast<quint32>(text_at) + 1); // output template
    }

    const Image_Dump dump = Dump_Bank2(bank2);
    qsizetype decoded = 0;
    QStringList texts;
    for (const Dump_Field& f : dump.fields) {
        decoded += f.value.toString().size();
        if (f.value.toString().startsWith(u'A'))
            texts.append(f.name);
    }
    // The text is decoded once; what the dump holds stays within the size of the image.
    EXPECT_EQ(texts, QStringList{QStringLiteral("Publish_Data[0].Desc")});
    EXPECT_LE(decoded, bank2.size());
    ASSERT_EQ(dump.problems.size(), records * 4 - 1);
    EXPECT_EQ(dump.problems.front(), QStringLiteral("Publish_Data[0].Publish_Topic at 0x%1 shares its bytes with "
                                                    "Publish_Data[0].Desc")
                                         .arg(QString::number(text_at, 16).toUpper()));
    EXPECT_TRUE(dump.problems.back().startsWith(
        QStringLiteral("Publish_Data[199].Output_Template at 0x%1 ").arg(QString::number(text_at + 1, 16).toUpper())));
    // The text dump stays one line per field and problem.
    EXPECT_EQ(Dump_Text(dump).count(u'\n'), 1 + dump.fields.size() + dump.problems.size());
}

TEST(MqttArea, DumpFindsTheEndOfTextsInAnyOrderOfPointers)
{
    // Texts "AB", "CDE" and an unterminated "FGHIJ" at the end of the image; each record's
    // description points somewhere into them, in an order that jumps back and forth.
    constexpr int offsets[] = {9, 0, 7, 4, 3, 1};
    constexpr int records = std::size(offsets);
    constexpr qsizetype text_at = MQTT_Fixed_Part_Size + records * MQTT_Publish_Record_Size;
    QByteArray bank2 = Zeros(static_cast<int>(text_at)) + QByteArray("AB\0CDE\0FGHIJ", 12);
    const auto put = [&bank2](qsizetype offset, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bank2[offset + i] = static_cast<char>(v >> (8 * i));
    };
    put(113, records);
    put(117, MQTT_Area_Base + MQTT_Fixed_Part_Size);
    for (int r = 0; r < records; ++r)
        put(MQTT_Fixed_Part_Size + r * MQTT_Publish_Record_Size,
            MQTT_Area_Base + static_cast<quint32>(text_at + offsets[r]));

    const Image_Dump dump = Dump_Bank2(bank2);
    QMap<QString, QString> texts;
    for (const Dump_Field& f : dump.fields) {
        if (f.name.endsWith(u".Desc"))
            texts.insert(f.name, f.value.toString());
    }
    const QMap<QString, QString> expected_texts{{QStringLiteral("Publish_Data[1].Desc"), QStringLiteral("AB")},
                                                {QStringLiteral("Publish_Data[3].Desc"), QStringLiteral("DE")}};
    EXPECT_EQ(texts, expected_texts);
    const auto at = [&](int r) { return QString::number(text_at + offsets[r], 16).toUpper(); };
    const QStringList expected_problems{
        QStringLiteral("Publish_Data[0].Desc at 0x%1 has no terminating zero").arg(at(0)),
        QStringLiteral("Publish_Data[2].Desc at 0x%1 has no terminating zero").arg(at(2)),
        QStringLiteral("Publish_Data[4].Desc at 0x%1 shares its bytes with Publish_Data[3].Desc").arg(at(4)),
        QStringLiteral("Publish_Data[5].Desc at 0x%1 shares its bytes with Publish_Data[1].Desc").arg(at(5)),
    };
    EXPECT_EQ(dump.problems, expected_problems);
}

} // namespace
} // namespace kt
