// SPDX-License-Identifier: MIT
// Differences by field between pairs of images compiled from small configurations.
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

#include "compiler/compile_pipeline.h"
#include "compiler/image_diff.h"
#include "compiler/image_dump.h"
#include "compiler/mqtt_area.h"
#include "params/par_gen_document.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "text/text_ids.h"

namespace kt {
namespace {

// A configuration as the editors would save it: parameters and up to a few topic rows.
struct Config {
    Par_Gen_Values par_gen;
    QList<int> publish_positions{10, 20, 30};
    QList<int> subscribe_positions{100};
    QString first_topic = QStringLiteral("plant/line/1");
    QString first_mnemonic;
};

Config Base()
{
    Config c;
    c.par_gen.MQTT_Server_URL = QStringLiteral("10.1.2.3");
    c.par_gen.MQTT_Client_ID = QStringLiteral("gx-1");
    c.par_gen.MQTT_ASync_Send_Time = QStringLiteral("10");
    return c;
}

Bank_Images Build(const Config& c)
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    for (int i = 0; i < c.publish_positions.size(); ++i) {
        const int row = i + 1;
        publish.Set_Cell(row, Publish_Col::Topic, i == 0 ? c.first_topic : QStringLiteral("plant/pub/%1").arg(row));
        publish.Set_Cell(row, Publish_Col::Retained, QStringLiteral("N"));
        publish.Set_Cell(row, Publish_Col::QoS, QStringLiteral("0"));
        publish.Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("INT"));
        publish.Set_Cell(row, Publish_Col::Dimension, QStringLiteral("1"));
        publish.Set_Cell(row, Publish_Col::Position, QString::number(c.publish_positions[i]));
        if (i == 0)
            publish.Set_Cell(row, Publish_Col::Mnemonic, c.first_mnemonic);
    }
    for (int i = 0; i < c.subscribe_positions.size(); ++i) {
        const int row = i + 1;
        subscribe.Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("plant/sub/%1").arg(row));
        subscribe.Set_Cell(row, Subscribe_Col::Retained, QStringLiteral("N"));
        subscribe.Set_Cell(row, Subscribe_Col::QoS, QStringLiteral("1"));
        subscribe.Set_Cell(row, Subscribe_Col::Data_Type, QStringLiteral("INT"));
        subscribe.Set_Cell(row, Subscribe_Col::Dimension, QStringLiteral("1"));
        subscribe.Set_Cell(row, Subscribe_Col::Position, QString::number(c.subscribe_positions[i]));
    }
    Compile_Documents documents;
    documents.par_gen = Serialize_Par_Gen(c.par_gen);
    documents.topics = Serialize_Topic_Document(publish, subscribe);
    const Build_Outcome built = Build_Bank_Images(documents);
    EXPECT_TRUE(built.ok);
    return built.images;
}

TEST(ImageDiff, PairsOfImages)
{
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        QStringList bank1; // expected lines
        QStringList bank2;
    };
    const Case cases[] = {
        {"identical", [](Config&) {}, {}, {}},
        {"server port",
         [](Config& c) { c.par_gen.MQTT_Server_Port = QStringLiteral("8883"); },
         {},
         {QStringLiteral("Server Port: 1883 -> 8883")}},
        // Every field by the caption of its control in the editors.
        {"keep alive",
         [](Config& c) { c.par_gen.MQTT_Keep_Alive = QStringLiteral("60"); },
         {},
         {QStringLiteral("Keep Alive (seconds): 0 -> 60")}},
        {"the mnemonic of publish row 1",
         [](Config& c) { c.first_mnemonic = QStringLiteral("line speed"); },
         {},
         {QStringLiteral("publish row 1 Mnemonic: \"\" -> \"line speed\"")}},
        {"a longer server address moves every pointer but names one field",
         [](Config& c) { c.par_gen.MQTT_Server_URL = QStringLiteral("broker.plant.example"); },
         {},
         {QStringLiteral("MQTT Server URL: \"10.1.2.3\" -> \"broker.plant.example\"")}},
        {"publish row 3 position",
         [](Config& c) { c.publish_positions[2] = 12; },
         {},
         {QStringLiteral("publish row 3 Position: 30 -> 12")}},
        {"four publish rows added",
         [](Config& c) {
             c.publish_positions += {40, 50, 60, 70};
         },
         {},
         {QStringLiteral("publish row 4 added: \"plant/pub/4\""),
          QStringLiteral("publish row 5 added: \"plant/pub/5\""),
          QStringLiteral("publish row 6 added: \"plant/pub/6\""),
          QStringLiteral("publish row 7 added: \"plant/pub/7\"")}},
        {"subscribe row removed, publish topic renamed",
         [](Config& c) {
             c.subscribe_positions.clear();
             c.first_topic = QStringLiteral("plant/line/2");
         },
         {},
         {QStringLiteral("publish row 1 Topic: \"plant/line/1\" -> \"plant/line/2\""),
          QStringLiteral("subscribe row 1 removed: \"plant/sub/1\"")}},
        {"Ethernet address and DeviceNet ID in the parameter block",
         [](Config& c) {
             c.par_gen.Ethernet_IP[3] = QStringLiteral("77");
             c.par_gen.DNETS_ID_DEV = QStringLiteral("12");
         },
         {QStringLiteral("ID Device: 10 -> 12"), QStringLiteral("IP Address: \"192.168.0.10\" -> \"192.168.0.77\"")},
         {}},
    };
    const Bank_Images base = Build(Base());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config changed = Base();
        c.change(changed);
        const Bank_Images other = Build(changed);
        const Image_Diff d1 = Diff_Bank1(base.bank1, other.bank1);
        const Image_Diff d2 = Diff_Bank2(base.bank2, other.bank2);
        EXPECT_EQ(Diff_Lines(d1), c.bank1);
        EXPECT_EQ(Diff_Lines(d2), c.bank2);
        EXPECT_EQ(d1.Equal(), c.bank1.isEmpty());
        EXPECT_EQ(d2.Equal(), c.bank2.isEmpty());
        EXPECT_TRUE(d1.problems.isEmpty() && d2.problems.isEmpty());
    }
}

TEST(ImageDiff, AddedRowsCarryTheirValuesAndJsonNamesBothSides)
{
    Config more = Base();
    more.publish_positions += 40;
    more.par_gen.MQTT_Server_Port = QStringLiteral("8883");
    const Image_Diff d = Diff_Bank2(Build(Base()).bank2, Build(more).bank2);
    ASSERT_EQ(d.rows.size(), 1);
    EXPECT_EQ(d.rows[0].kind, Row_Change::Kind::Added);
    bool position_seen = false;
    for (const Field_Change& f : d.rows[0].fields) {
        EXPECT_TRUE(f.before.isUndefined()) << f.name.toStdString();
        EXPECT_FALSE(f.after.isUndefined()) << f.name.toStdString();
        if (f.name == u"Position") {
            position_seen = true;
            EXPECT_EQ(f.after.toInteger(), 40);
        }
    }
    EXPECT_TRUE(position_seen);

    const QJsonObject json = Diff_Json(d);
    EXPECT_FALSE(json.value(u"equal").toBool());
    const QJsonObject port = json.value(u"fields").toArray().at(0).toObject();
    EXPECT_EQ(port.value(u"name").toString(), QStringLiteral("Server_Port"));
    EXPECT_EQ(port.value(u"before").toInteger(), 1883);
    EXPECT_EQ(port.value(u"after").toInteger(), 8883);
    const QJsonObject row = json.value(u"rows").toArray().at(0).toObject();
    EXPECT_EQ(row.value(u"list").toString(), QStringLiteral("publish"));
    EXPECT_EQ(row.value(u"row").toInt(), 4);
    EXPECT_EQ(row.value(u"change").toString(), QStringLiteral("added"));
}

// A fingerprint reader for the tests: "SHA-256 AA:01" for a text that holds "cert-one", BB:02 for
// "cert-two", nothing otherwise.
QStringList Fake_Fingerprints(const QString& pem)
{
    if (pem.contains(u"cert-one"))
        return {QStringLiteral("AA:01")};
    if (pem.contains(u"cert-two"))
        return {QStringLiteral("BB:02")};
    return {};
}

const QString Planted_Key =
    QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIIplantedKEYbytes\n-----END PRIVATE KEY-----\n");

// Passwords, private keys and key passwords only say that they changed; with Secrets::Shown they
// appear; certificates are named by their fingerprints.
TEST(ImageDiff, SecretsSayChangedUnlessAskedFor)
{
    struct Case {
        const char* what;
        std::function<void(Config&)> before;
        std::function<void(Config&)> after;
        const char* hidden_line;
        const char* shown_line;
        const char* planted; // never in the hidden output (a certificate is no secret)
    };
    const Case cases[] = {
        {"MQTT password", [](Config& c) { c.par_gen.MQTT_Password = QStringLiteral("topsecret12"); },
         [](Config& c) { c.par_gen.MQTT_Password = QStringLiteral("other"); }, "Password: changed",
         "Password: \"topsecret12\" -> \"other\"", "topsecret12"},
        {"password set where there was none", [](Config&) {},
         [](Config& c) { c.par_gen.MQTT_Password = QStringLiteral("topsecret12"); }, "Password: changed",
         "Password: - -> \"topsecret12\"", "topsecret12"},
        {"client key", [](Config&) {}, [](Config& c) { c.par_gen.TLS_Client_Auth_Key = Planted_Key; },
         "Client Key: changed", "Client Key: \"\" -> \"-----BEGIN PRIVATE KEY-----\\nMIIplantedKEYbytes",
         "MIIplantedKEYbytes"},
        {"key password", [](Config& c) { c.par_gen.TLS_Client_Auth_Key_Password = QStringLiteral("keypass-77"); },
         [](Config&) {}, "Client Key Password: changed", "Client Key Password: \"keypass-77\" -> \"\"", "keypass-77"},
        {"a key pasted into the certificate box", [](Config&) {},
         [](Config& c) { c.par_gen.TLS_Server_Auth_Certificate = Planted_Key; }, "Server Certificate: changed",
         "Server Certificate: \"\" -> \"-----BEGIN PRIVATE KEY-----", "MIIplantedKEYbytes"},
        {"server certificate", [](Config& c) { c.par_gen.TLS_Server_Auth_Certificate = QStringLiteral("cert-one"); },
         [](Config& c) { c.par_gen.TLS_Server_Auth_Certificate = QStringLiteral("cert-two"); },
         "Server Certificate: SHA-256 AA:01 -> SHA-256 BB:02", "Server Certificate: SHA-256 AA:01 -> SHA-256 BB:02",
         nullptr},
        {"client certificate that holds none", [](Config&) {},
         [](Config& c) { c.par_gen.TLS_Client_Auth_Certificate = QStringLiteral("cert-two"); },
         "Client Certificate: \"\" -> SHA-256 BB:02", "Client Certificate: \"\" -> SHA-256 BB:02", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config before = Base();
        c.before(before);
        Config after = Base();
        c.after(after);
        const Image_Diff d = Diff_Bank2(Build(before).bank2, Build(after).bank2);
        const Diff_Output hidden{Secrets::Hidden, nullptr, Fake_Fingerprints};
        const Diff_Output shown{Secrets::Shown, nullptr, Fake_Fingerprints};
        const QStringList hidden_lines = Diff_Lines(d, hidden);
        ASSERT_EQ(hidden_lines.size(), 1) << hidden_lines.join(u'|').toStdString();
        EXPECT_EQ(hidden_lines[0], QString::fromUtf8(c.hidden_line));
        const QStringList shown_lines = Diff_Lines(d, shown);
        ASSERT_EQ(shown_lines.size(), 1);
        EXPECT_TRUE(shown_lines[0].startsWith(QString::fromUtf8(c.shown_line))) << shown_lines[0].toStdString();
        const QByteArray hidden_json = QJsonDocument(Diff_Json(d, hidden)).toJson();
        const QByteArray shown_json = QJsonDocument(Diff_Json(d, shown)).toJson();
        if (c.planted) {
            EXPECT_FALSE(hidden_json.contains(c.planted)) << hidden_json.toStdString();
            EXPECT_FALSE(hidden_lines[0].contains(QString::fromUtf8(c.planted)));
        }
        const QJsonObject field = Diff_Json(d, hidden).value(u"fields").toArray().at(0).toObject();
        const bool secret = QString::fromUtf8(c.hidden_line).endsWith(u": changed");
        EXPECT_EQ(field.value(u"hidden").toBool(), secret);
        EXPECT_EQ(field.contains(u"before"), !secret);
        if (secret) {
            EXPECT_EQ(field.value(u"change").toString(), QStringLiteral("changed"));
            EXPECT_TRUE(shown_json.contains(c.planted)) << shown_json.toStdString();
        }
    }
}

// The dump shows a secret by its length only, unless asked; "hidden": true marks it in JSON.
TEST(ImageDump, SecretsAreHiddenUnlessAskedFor)
{
    Config c = Base();
    c.par_gen.MQTT_Password = QStringLiteral("topsecret12");
    c.par_gen.TLS_Client_Auth_Key = Planted_Key;
    c.par_gen.TLS_Client_Auth_Key_Password = QStringLiteral("keypass-77");
    c.par_gen.TLS_Server_Auth_Certificate = QStringLiteral("cert-one");
    const Image_Dump dump = Dump_Bank2(Build(c).bank2);
    const QString hidden = Dump_Text(dump);
    EXPECT_TRUE(hidden.contains(u"  Password = (hidden, 11 characters)\n")) << hidden.toStdString();
    EXPECT_TRUE(hidden.contains(u"  TLS_Client_Key_Pass = (hidden, 10 characters)\n"));
    EXPECT_TRUE(
        hidden.contains(QStringLiteral("  TLS_Client_Key = (hidden, %1 characters)\n").arg(Planted_Key.size())));
    EXPECT_TRUE(hidden.contains(u"  TLS_Server_Cert = \"cert-one\"\n")); // a certificate is no secret
    const QByteArray json = Dump_Json(dump);
    for (const char* planted : {"topsecret12", "MIIplantedKEYbytes", "keypass-77"}) {
        EXPECT_FALSE(hidden.contains(QString::fromLatin1(planted))) << planted;
        EXPECT_FALSE(json.contains(planted)) << planted;
        EXPECT_TRUE(Dump_Text(dump, {Secrets::Shown, nullptr}).contains(QString::fromLatin1(planted))) << planted;
        EXPECT_TRUE(Dump_Json(dump, {Secrets::Shown, nullptr}).contains(planted)) << planted;
    }
    for (const QJsonValue& field : QJsonDocument::fromJson(json).object().value(u"fields").toArray()) {
        const QJsonObject o = field.toObject();
        if (o.value(u"name").toString() == u"Password") {
            EXPECT_TRUE(o.value(u"hidden").toBool());
            EXPECT_EQ(o.value(u"value").toString(), QStringLiteral("(hidden, 11 characters)"));
        }
    }
    // A damaged image whose user name points at the password's bytes: the text is hidden too.
    QByteArray shared = Build(c).bank2;
    for (int i = 0; i < 4; ++i) {
        shared[73 + i] = shared[85 + i]; // Username.Address := Password.Address
        shared[81 + i] = shared[85 + i]; // and its copy
    }
    const Image_Dump damaged = Dump_Bank2(shared);
    const QString damaged_text = Dump_Text(damaged);
    EXPECT_FALSE(damaged_text.contains(u"topsecret12")) << damaged_text.toStdString();
    EXPECT_TRUE(damaged_text.contains(u"  Username = (hidden, 11 characters)\n")) << damaged_text.toStdString();
    EXPECT_FALSE(Dump_Json(damaged).contains("topsecret12"));

    // The text of the string table in use.
    String_Table italian;
    italian.Set(text::Secret_Hidden, QStringLiteral("(nascosto, %1 caratteri)"));
    EXPECT_TRUE(Dump_Text(dump, {Secrets::Hidden, &italian}).contains(u"  Password = (nascosto, 11 caratteri)\n"));
}

// Line ends, tabs and other control characters in a value are escaped in the text output of the
// dump and the diff: no value forges a line of its own.
TEST(ImageDump, NoValueForgesALine)
{
    Config c = Base();
    c.par_gen.MQTT_Will_Message = QString::fromUtf8("a\nforged = 1\rb\tc\xc2\x85[31m\xe2\x80\xa8"
                                                    "d\\n");
    c.first_topic = QStringLiteral("plant/\x7f/line");
    const Bank_Images images = Build(c);
    const Image_Dump dump = Dump_Bank2(images.bank2);
    const QString text = Dump_Text(dump);
    EXPECT_EQ(text.count(u'\n'), 1 + dump.fields.size() + dump.problems.size());
    EXPECT_TRUE(text.contains(u"  Will.WillMessage = \"a\\nforged = 1\\rb\\tc\\x85[31m\\u{2028}d\\\\n\"\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"\"plant/\\x7f/line\""));
    const QStringList lines = Diff_Lines(Diff_Bank2(Build(Base()).bank2, images.bank2));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString& line : lines) {
        for (const QChar ch : line)
            EXPECT_TRUE(ch.unicode() >= 0x20 && ch.unicode() != 0x7F && ch.unicode() != 0x2028) << line.toStdString();
    }
}

// Bytes that differ only where a derived field or no field lies are still a difference.
TEST(ImageDiff, DifferentBytesAreNeverEqual)
{
    const Bank_Images base = Build(Base());
    QByteArray bad_sum = base.bank1;
    bad_sum[2047] = char(bad_sum[2047] ^ 0x40);
    const Image_Diff sum = Diff_Bank1(base.bank1, bad_sum);
    EXPECT_FALSE(sum.Equal());
    ASSERT_EQ(sum.fields.size(), 1);
    EXPECT_EQ(sum.fields[0].name, QStringLiteral("Checksum"));
    EXPECT_EQ(sum.problems.size(), 1); // the damaged one does not add up

    QByteArray padding = base.bank1;
    padding[0x700] = char(1); // no named field lies there
    EXPECT_FALSE(Diff_Bank1(base.bank1, padding).Equal());
    EXPECT_FALSE(Diff_Lines(Diff_Bank1(base.bank1, padding)).isEmpty());

    QByteArray pointer = base.bank2;
    pointer[9] = char(pointer[9] ^ 0x01); // the server address pointer now points elsewhere
    const Image_Diff moved = Diff_Bank2(base.bank2, pointer);
    EXPECT_FALSE(moved.Equal());
    EXPECT_FALSE(Diff_Lines(moved).isEmpty());

    // A truncated area decodes partly: its problems are named and its rows count as removed.
    const Image_Diff cut = Diff_Bank2(base.bank2, base.bank2.left(180));
    EXPECT_FALSE(cut.Equal());
    EXPECT_FALSE(cut.problems.isEmpty());
    EXPECT_TRUE(cut.problems[0].startsWith(u"after: "));
}

// A row that holds a field on one side only (a text whose pointer leads outside the image) is
// still compared field by field: the field present on one side shows as absent on the other, in
// either direction, and the rows around it keep their places.
TEST(ImageDiff, AFieldOnOneSideOnly)
{
    const Bank_Images base = Build(Base());
    QByteArray lost = base.bank2;
    const auto u32 = [&](qint64 at) {
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | quint8(lost[at + i]);
        return v;
    };
    const qint64 record = qint64(u32(117)) - MQTT_Area_Base; // the first publish row
    for (const qint64 at : {record + 4, record + 12}) {      // both pointers of its topic
        for (int i = 0; i < 4; ++i)
            lost[at + i] = char(0xF0);
    }
    struct Case {
        const char* what;
        QByteArray before;
        QByteArray after;
        QString line;
        QString problem;
    };
    const Case cases[] = {
        {"lost after", base.bank2, lost, QStringLiteral("publish row 1 Topic: \"plant/line/1\" -> -"),
         QStringLiteral("after: Publish_Data[0].Publish_Topic points to 0xF0F0F0F0, outside the image")},
        {"lost before", lost, base.bank2, QStringLiteral("publish row 1 Topic: - -> \"plant/line/1\""),
         QStringLiteral("before: Publish_Data[0].Publish_Topic points to 0xF0F0F0F0, outside the image")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image_Diff d = Diff_Bank2(c.before, c.after);
        EXPECT_EQ(Diff_Lines(d), QStringList{c.line});
        EXPECT_EQ(d.problems, QStringList{c.problem});
        const QJsonArray rows = Diff_Json(d).value(u"rows").toArray();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].toObject().value(u"change").toString(), QStringLiteral("changed"));
    }
}

} // namespace
} // namespace kt
