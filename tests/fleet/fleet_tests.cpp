// SPDX-License-Identifier: MIT
// The fleet's list, plan, run and report, with a fake update per device: no network, no updater.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "certificates/sha256.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "compiler/mqtt_area.h"
#include "fleet/bank2_quick_diff.h"
#include "fleet/fleet_plan.h"
#include "fleet/fleet_run.h"
#include "sheets/csv.h"
#include "temp_folder.h"
#include "update/update_history.h"
#include "update_config_files.h"

namespace kt {
namespace {

Par_Gen_Values Device_Values(int last_octet, const QString& port = QStringLiteral("1883"))
{
    Par_Gen_Values v = test::Sound_Par_Gen(port);
    v.Ethernet_IP = {QStringLiteral("10"), QStringLiteral("200"), QStringLiteral("77"), QString::number(last_octet)};
    return v;
}

// An update of the configuration as it stands, with the updater's exit code and the address the
// device answers at afterwards.
void Record_Update(const QString& conf_dir, const QString& time, std::optional<int> exit_code,
                   const QString& answers_at)
{
    const Update_Job job{QStringLiteral("10.200.77.1"), Update_Option::Firmware_And_Configuration, true,
                         QStringLiteral("/nowhere"), conf_dir};
    Archive_Result a = Archive_Update(conf_dir, job, {}, QDateTime::fromString(time, Qt::ISODate), {}, answers_at);
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    ASSERT_TRUE(Record_Outcome(a.entry, {Program_Wait::Ended, exit_code, 1000}).isEmpty());
}

// The fleet list: where each address comes from, and what changed since the last update the
// device took, judged on the images its documents compile to now.
TEST(FleetList, AddressesAndChanges)
{
    test::Temp_Folder fleet;
    for (int i = 1; i <= 8; ++i)
        test::Write_Configuration(fleet.File(QStringLiteral("dev-%1").arg(i)), Device_Values(10 + i));
    // updated and unchanged since; the sheet gives its address
    Record_Update(fleet.File(QStringLiteral("dev-1")), QStringLiteral("2026-12-01T10:00:00Z"), 0, {});
    // updated, then its port changed; its history says where it answers
    Record_Update(fleet.File(QStringLiteral("dev-2")), QStringLiteral("2026-12-01T10:00:00Z"), 0,
                  QStringLiteral("10.200.77.12"));
    test::Write_Configuration(fleet.File(QStringLiteral("dev-2")), Device_Values(12, QStringLiteral("8883")));
    // an update whose updater failed after one that passed: the device may hold anything
    Record_Update(fleet.File(QStringLiteral("dev-4")), QStringLiteral("2026-12-01T09:00:00Z"), 0, {});
    Record_Update(fleet.File(QStringLiteral("dev-4")), QStringLiteral("2026-12-01T10:00:00Z"), 3,
                  QStringLiteral("10.200.77.14"));
    // the images of dev-5's last update were deleted from its history entry
    Record_Update(fleet.File(QStringLiteral("dev-5")), QStringLiteral("2026-12-01T10:00:00Z"), 0, {});
    QFile::remove(List_History(fleet.File(QStringLiteral("dev-5"))).front().Bank2_Path());
    // dev-6's parameters changed after its update, its images in bin were not compiled again
    Record_Update(fleet.File(QStringLiteral("dev-6")), QStringLiteral("2026-12-01T10:00:00Z"), 0, {});
    ASSERT_TRUE(Write_Par_Gen(fleet.File(QStringLiteral("dev-6/ParGen.xml")), Device_Values(16, QStringLiteral("8883")))
                    .isEmpty());
    // the updater ended with 0, the device did not come back
    Record_Update(fleet.File(QStringLiteral("dev-7")), QStringLiteral("2026-12-01T10:00:00Z"), 0, {});
    {
        History_Entry e = List_History(fleet.File(QStringLiteral("dev-7"))).front();
        ASSERT_TRUE(Record_Post_Flight(e, History_Entry::Post_Flight::Failed, QStringLiteral("no answer")).isEmpty());
    }
    // dev-8's parameters no longer compile
    Record_Update(fleet.File(QStringLiteral("dev-8")), QStringLiteral("2026-12-01T10:00:00Z"), 0, {});
    fleet.Write(QStringLiteral("dev-8/ParGen.xml"), QByteArray("<ParGen><unclosed></ParGen>"));
    // neither a hidden folder nor one without parameters is a configuration
    test::Write_Configuration(fleet.File(QStringLiteral(".hidden")), Device_Values(20));
    QDir().mkpath(fleet.File(QStringLiteral("notes")));
    const QString sheet = fleet.File(QStringLiteral("sheet.csv"));
    fleet.Write(QStringLiteral("sheet.csv"), QByteArray("name,address\r\ndev-1,10.200.77.11\r\ndev-3,plc.local\r\n"));

    const Fleet_Plan plan = List_Fleet(fleet.Path(), sheet);
    ASSERT_EQ(plan.problems.size(), 1);
    EXPECT_TRUE(plan.problems[0].contains(QStringLiteral(":3: plc.local is not a numeric IPv4 address")))
        << plan.problems[0].toStdString();

    using Source = Fleet_Device::Address_Source;
    using Change = Fleet_Device::Change;
    struct Expected {
        const char* name;
        const char* address;
        Source source;
        Change change;
        const char* change_text;
        bool has_last;
    };
    const Expected expected[] = {
        {"dev-1", "10.200.77.11", Source::Sheet, Change::Unchanged, "unchanged", true},
        {"dev-2", "10.200.77.12", Source::History, Change::Changed, "changed (1)", true},
        {"dev-3", "", Source::Missing, Change::First_Update, "first update", false},
        {"dev-4", "10.200.77.14", Source::History, Change::Not_Passed, "changed: last update did not pass", true},
        {"dev-5", "", Source::Missing, Change::Unknown, "unknown: ", true},
        {"dev-6", "", Source::Missing, Change::Changed, "changed (1)", true},
        {"dev-7", "", Source::Missing, Change::Not_Passed, "changed: last update did not pass", true},
        {"dev-8", "", Source::Missing, Change::Unknown, "unknown: the compile refuses it", true},
    };
    ASSERT_EQ(plan.devices.size(), std::size(expected));
    for (qsizetype i = 0; i < plan.devices.size(); ++i) {
        const Fleet_Device& d = plan.devices[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(d.name, QString::fromLatin1(e.name));
        EXPECT_EQ(d.address, QString::fromLatin1(e.address));
        EXPECT_EQ(d.address_source, e.source);
        EXPECT_EQ(d.change, e.change);
        EXPECT_TRUE(Change_Text(d).startsWith(QString::fromLatin1(e.change_text))) << Change_Text(d).toStdString();
        EXPECT_EQ(d.last.has_value(), e.has_last);
        EXPECT_FALSE(d.answers.has_value());
        EXPECT_FALSE(d.interrupted);
        // the images are compiled afresh unless the compile refuses
        EXPECT_EQ(d.images_digest.isEmpty(), i == 7);
    }
    EXPECT_TRUE(plan.devices[4].change_note.contains(QStringLiteral("bank2.bin")))
        << plan.devices[4].change_note.toStdString();
    // equal documents compile to equal images
    EXPECT_EQ(plan.devices[0].images_digest.size(), 64);
    EXPECT_NE(plan.devices[0].images_digest, plan.devices[2].images_digest);
}

// The sheet is checked whole before anything is planned: a configuration named twice, and every
// address that is not plain dotted decimal or cannot be one device's, is refused with its line.
TEST(FleetList, SheetIsCheckedWhole)
{
    test::Temp_Folder fleet;
    test::Write_Configuration(fleet.File(QStringLiteral("dev-1")), Device_Values(11));
    struct Case {
        const char* sheet_lines; // after the header
        const char* problem;     // what the one problem ends with; empty: none
        const char* address;     // dev-1's address then
    };
    const Case cases[] = {
        {"dev-1,127.0.0.10\r\n", "", "127.0.0.10"},
        {"dev-1,10.200.77.11\r\n", "", "10.200.77.11"},
        {"dev-1,127.0.0.010\r\n", ":2: 127.0.0.010 has a number with a leading zero", ""},
        {"dev-1,0.0.0.0\r\n", ":2: 0.0.0.0 is in 0.0.0.0/8", ""},
        {"dev-1,255.255.255.255\r\n", ":2: 255.255.255.255 is the broadcast address", ""},
        {"dev-1,224.0.0.1\r\n", ":2: 224.0.0.1 is a multicast address", ""},
        {"dev-1,239.255.255.250\r\n", ":2: 239.255.255.250 is a multicast address", ""},
        {"dev-1,10.0.0.256\r\n", ":2: 10.0.0.256 is not a numeric IPv4 address", ""},
        {"dev-1,10.0.0\r\n", ":2: 10.0.0 is not a numeric IPv4 address", ""},
        {"dev-1,10.0.0.7\r\nother,10.0.0.8\r\ndev-1,10.0.0.9\r\n", ":4: dev-1 is named again (first on line 2)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet_lines);
        fleet.Write(QStringLiteral("sheet.csv"), QByteArray("name,address\r\n") + c.sheet_lines);
        const Fleet_Plan plan = List_Fleet(fleet.Path(), fleet.File(QStringLiteral("sheet.csv")));
        if (*c.problem) {
            ASSERT_EQ(plan.problems.size(), 1);
            EXPECT_TRUE(plan.problems[0].startsWith(QDir::toNativeSeparators(fleet.File(QStringLiteral("sheet.csv")))))
                << plan.problems[0].toStdString();
            EXPECT_TRUE(plan.problems[0].contains(QString::fromLatin1(c.problem))) << plan.problems[0].toStdString();
        } else {
            EXPECT_TRUE(plan.problems.isEmpty()) << plan.problems.join(u'\n').toStdString();
        }
        ASSERT_EQ(plan.devices.size(), 1);
        EXPECT_EQ(plan.devices[0].address, QString::fromLatin1(c.address));
    }
}

// The digest of a device's images is the one an earlier run wrote into its progress file: the
// SHA-256 of bank1 then bank2 in lower-case hex, whatever library computes it.
TEST(FleetList, ImagesDigestIsTheSha256OfBothImages)
{
    const QByteArray large(1 << 20, 'k');
    const std::vector<std::pair<QByteArray, QByteArray>> cases{
        {{}, {}}, {QByteArray("bank1"), QByteArray("bank2")}, {QByteArray(2048, '\x01'), large}};
    for (const auto& [bank1, bank2] : cases) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(bank1);
        hash.addData(bank2);
        EXPECT_EQ(Sha256_Hex({bank1, bank2}), hash.result().toHex()) << bank1.size() << ' ' << bank2.size();
    }
}

// Every device with an address is asked, at most parallel at a time and that many at once; one
// without is not. The first callers wait for each other: the echoes overlap only where the devices
// are asked in parallel (a caller that waited in vain lets the rest through, so a run one by one
// fails instead of hanging).
TEST(FleetList, AnswersNowInParallelBounded)
{
    QList<Fleet_Device> devices;
    for (int i = 0; i < 12; ++i) {
        Fleet_Device d;
        d.name = QStringLiteral("d%1").arg(i);
        d.address = i == 5 ? QString() : QStringLiteral("10.200.77.%1").arg(i);
        devices.append(d);
    }
    constexpr int parallel = 3;
    std::mutex mutex;
    std::condition_variable all_in;
    int running = 0;
    int most = 0;
    bool met = false;
    bool gave_up = false;
    QStringList asked;
    Check_Answers(devices, parallel, [&](const QString& address) {
        std::unique_lock lock(mutex);
        most = std::max(most, ++running);
        if (running == parallel) {
            met = true;
            all_in.notify_all();
        }
        if (!met && !gave_up && !all_in.wait_for(lock, std::chrono::seconds(20), [&] { return met; }))
            gave_up = true;
        asked.append(address);
        --running;
        return address.endsWith(u'7') || address.endsWith(u'1');
    });
    EXPECT_TRUE(met) << "the devices were asked one after another";
    EXPECT_EQ(most, parallel);
    EXPECT_EQ(asked.size(), 11);
    for (const Fleet_Device& d : devices) {
        if (d.address.isEmpty()) {
            EXPECT_FALSE(d.answers.has_value());
            continue;
        }
        ASSERT_TRUE(d.answers.has_value());
        EXPECT_EQ(*d.answers, d.address.endsWith(u'7') || d.address.endsWith(u'1')) << d.name.toStdString();
    }
}

// The MQTT area of a configuration with publish_rows and subscribe_rows rows (every text its own),
// secrets, a certificate and a Will message.
struct Area_Config {
    Par_Gen_Values values = Device_Values(11);
    int publish_rows = 3;
    int subscribe_rows = 2;
    QString first_topic = QStringLiteral("plant/pub/1");
    int subscribe_qos = 1;
};

Area_Config Rich_Area()
{
    Area_Config c;
    c.values.MQTT_Username = QStringLiteral("operator");
    c.values.MQTT_Password = QStringLiteral("topsecret12");
    c.values.MQTT_WillFlag = true;
    c.values.MQTT_Will_Topic_Name = QStringLiteral("plant/will");
    c.values.MQTT_Will_Message = QStringLiteral("gone");
    c.values.TLS_Server_Auth_Certificate = QStringLiteral("cert-one");
    c.values.TLS_Client_Auth_Key_Password = QStringLiteral("keypass-77");
    c.values.NTP_Server_URL = QStringLiteral("10.1.2.4");
    return c;
}

QByteArray Area_Of(const Area_Config& c)
{
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    for (int row = 1; row <= c.publish_rows; ++row) {
        publish.Set_Cell(row, Publish_Col::Topic, row == 1 ? c.first_topic : QStringLiteral("plant/pub/%1").arg(row));
        publish.Set_Cell(row, Publish_Col::Retained, QStringLiteral("N"));
        publish.Set_Cell(row, Publish_Col::QoS, QStringLiteral("0"));
        publish.Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("INT"));
        publish.Set_Cell(row, Publish_Col::Dimension, QStringLiteral("1"));
        publish.Set_Cell(row, Publish_Col::Position, QString::number(10 * row));
        publish.Set_Cell(row, Publish_Col::Template, QStringLiteral("{\"v\":$VALUE$,\"row\":%1}").arg(row));
    }
    for (int row = 1; row <= c.subscribe_rows; ++row) {
        subscribe.Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("plant/sub/%1").arg(row));
        subscribe.Set_Cell(row, Subscribe_Col::Retained, QStringLiteral("N"));
        subscribe.Set_Cell(row, Subscribe_Col::QoS, QString::number(c.subscribe_qos));
        subscribe.Set_Cell(row, Subscribe_Col::Data_Type, QStringLiteral("INT"));
        subscribe.Set_Cell(row, Subscribe_Col::Dimension, QStringLiteral("1"));
        subscribe.Set_Cell(row, Subscribe_Col::Position, QString::number(100 + row));
    }
    Compile_Documents documents;
    documents.par_gen = Serialize_Par_Gen(c.values);
    documents.topics = Serialize_Topic_Document(publish, subscribe);
    const Build_Outcome built = Build_Bank_Images(documents);
    EXPECT_TRUE(built.ok);
    return built.images.bank2;
}

// Where two diffs differ in anything they hold, as text; empty when they are the same.
std::string Difference(const Image_Diff& quick, const Image_Diff& full)
{
    const auto value = [](const QJsonValue& v) {
        return v.isUndefined() ? QStringLiteral("-")
                               : QString::number(int(v.type())) + u' ' +
                                     QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
    };
    const auto field = [&](const Field_Change& f) {
        return QStringLiteral("%1: %2 -> %3 hex %4 kind %5")
            .arg(f.name, value(f.before), value(f.after))
            .arg(f.hex)
            .arg(int(f.kind));
    };
    const auto lines = [&](const Image_Diff& d) {
        QStringList out{d.kind, QStringLiteral("equal %1").arg(d.bytes_equal)};
        out += d.problems;
        for (const Field_Change& f : d.fields)
            out += field(f);
        for (const Row_Change& r : d.rows) {
            out += QStringLiteral("row %1 %2 %3").arg(int(r.list)).arg(r.row).arg(int(r.kind));
            for (const Field_Change& f : r.fields)
                out += QStringLiteral("  ") + field(f);
        }
        return out;
    };
    const QStringList q = lines(quick);
    const QStringList f = lines(full);
    if (q == f)
        return {};
    return (QStringLiteral("quick:\n") + q.join(u'\n') + QStringLiteral("\nfull:\n") + f.join(u'\n')).toStdString();
}

void Expect_Same_Diff(const QByteArray& before, const QByteArray& after)
{
    EXPECT_EQ(Difference(Diff_Bank2_Quick(before, after), Diff_Bank2(before, after)), std::string());
}

// The fleet list's quick diff gives the very diff the full decode gives: for pairs of configurations,
// for every byte of an area altered (sound texts and numbers, damaged pointers and counts, malformed
// text that decodes like other malformed text), for cut and lengthened areas, and for a text that
// only moved.
TEST(FleetDiff, QuickDiffIsTheFullDiff)
{
    struct Case {
        const char* what;
        std::function<void(Area_Config&)> change;
    };
    const Case cases[] = {
        {"identical", [](Area_Config&) {}},
        {"server port", [](Area_Config& c) { c.values.MQTT_Server_Port = QStringLiteral("8883"); }},
        {"a longer client identifier moves every text after it",
         [](Area_Config& c) { c.values.MQTT_Client_ID = QStringLiteral("device-0001-of-the-plant"); }},
        {"password removed", [](Area_Config& c) { c.values.MQTT_Password.clear(); }},
        {"client key holding a private key",
         [](Area_Config& c) {
             c.values.TLS_Client_Auth_Key =
                 QStringLiteral("-----BEGIN PRIVATE KEY-----\nMIIplantedKEYbytes\n-----END PRIVATE KEY-----\n");
         }},
        {"certificate and key password",
         [](Area_Config& c) {
             c.values.TLS_Server_Auth_Certificate = QStringLiteral("cert-two");
             c.values.TLS_Client_Auth_Key_Password = QStringLiteral("keypass-78");
         }},
        {"publish topic", [](Area_Config& c) { c.first_topic = QStringLiteral("plant/pub/one"); }},
        {"subscribe QoS", [](Area_Config& c) { c.subscribe_qos = 2; }},
        {"publish rows added, a subscribe row removed",
         [](Area_Config& c) {
             c.publish_rows = 5;
             c.subscribe_rows = 1;
         }},
        {"no rows at all",
         [](Area_Config& c) {
             c.publish_rows = 0;
             c.subscribe_rows = 0;
         }},
    };
    const QByteArray base = Area_Of(Rich_Area());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Area_Config changed = Rich_Area();
        c.change(changed);
        const QByteArray other = Area_Of(changed);
        Expect_Same_Diff(base, other);
        Expect_Same_Diff(other, base);
    }

    for (qsizetype i = 0; i < base.size(); ++i) {
        SCOPED_TRACE(i);
        QByteArray low = base;
        low[i] = char(low[i] ^ 0x01);
        QByteArray high = base;
        high[i] = char(high[i] ^ 0x80);
        QByteArray inverted = base;
        inverted[i] = char(inverted[i] ^ 0xFF);
        Expect_Same_Diff(base, low);
        Expect_Same_Diff(low, base);
        Expect_Same_Diff(base, high);
        Expect_Same_Diff(inverted, base);
        Expect_Same_Diff(high, inverted);
    }

    for (qsizetype size = 0; size <= base.size(); ++size) {
        SCOPED_TRACE(size);
        Expect_Same_Diff(base, base.left(size));
        Expect_Same_Diff(base.left(size), base);
    }
    Expect_Same_Diff(base, base + QByteArray(16, '\0'));
    Expect_Same_Diff(base + QByteArray("tail"), base);

    // The server address copied to the end and its pointer moved there: only a pointer differs.
    QByteArray moved = base;
    const qint64 server_text = qint64(quint32(quint8(base[8])) | quint32(quint8(base[9])) << 8 |
                                      quint32(quint8(base[10])) << 16 | quint32(quint8(base[11])) << 24) -
                               MQTT_Area_Base;
    const qint64 copy = moved.size();
    moved += QByteArray(base.constData() + server_text);
    moved += '\0';
    const quint32 pointer = quint32(copy + MQTT_Area_Base);
    for (int b = 0; b < 4; ++b)
        moved[8 + b] = char(pointer >> (8 * b));
    const Image_Diff only_pointer = Diff_Bank2_Quick(base, moved);
    ASSERT_EQ(only_pointer.fields.size(), 1);
    EXPECT_EQ(only_pointer.fields[0].name, QStringLiteral("Server_Address_Add"));
    Expect_Same_Diff(base, moved);
}

// A fleet of n devices, each with an address and changed unless listed as unchanged.
Fleet_Plan Fake_Plan(const QString& folder, int n, const QSet<int>& unchanged = {}, const QSet<int>& no_address = {})
{
    Fleet_Plan plan;
    for (int i = 1; i <= n; ++i) {
        Fleet_Device d;
        d.name = QStringLiteral("dev-%1").arg(i, 2, 10, QChar(u'0'));
        d.conf_dir = QDir(folder).filePath(d.name);
        d.address = no_address.contains(i) ? QString() : QStringLiteral("10.200.77.%1").arg(10 + i);
        d.address_source =
            d.address.isEmpty() ? Fleet_Device::Address_Source::Missing : Fleet_Device::Address_Source::Sheet;
        d.change = unchanged.contains(i) ? Fleet_Device::Change::Unchanged : Fleet_Device::Change::Changed;
        d.images_digest = QCryptographicHash::hash(d.name.toUtf8(), QCryptographicHash::Sha256).toHex();
        plan.devices.append(d);
    }
    return plan;
}

QString Statuses(const QList<Fleet_Line>& lines)
{
    QStringList out;
    for (const Fleet_Line& l : lines)
        out.append(l.name.right(2) + u':' + Fleet_Status_Name(l.status) + (l.canary ? QStringLiteral("*") : QString()));
    return out.join(u' ');
}

// Each way a run goes: which devices are updated in which order, where it stops, and what the
// report says. A device named in fails fails its update (updater or post-flight).
TEST(FleetRun, EveryPath)
{
    using Stop = Fleet_Run_Result::Stop;
    struct Case {
        const char* what;
        int devices;
        QSet<int> unchanged;
        QSet<int> no_address;
        QSet<int> fails;
        Fleet_Options options;
        QStringList chosen;
        Stop stop;
        const char* order; // devices updated, in order
        const char* statuses;
    };
    const Case cases[] = {
        {"all pass, canary first",
         4,
         {},
         {},
         {},
         {false, 1, 1},
         {},
         Stop::Completed,
         "01 02 03 04",
         "01:passed* 02:passed 03:passed 04:passed"},
        {"only changed skips unchanged ones, the canary is the first changed",
         4,
         {1, 3},
         {},
         {},
         {true, 1, 1},
         {},
         Stop::Completed,
         "02 04",
         "02:passed* 01:skipped: unchanged 03:skipped: unchanged 04:passed"},
        {"a failed canary stops the run",
         4,
         {},
         {},
         {1},
         {false, 1, 5},
         {},
         Stop::Canary_Failed,
         "01",
         "01:failed* 02:to do 03:to do 04:to do"},
        {"two canaries, the second fails",
         4,
         {},
         {},
         {2},
         {false, 2, 5},
         {},
         Stop::Canary_Failed,
         "01 02",
         "01:passed* 02:failed* 03:to do 04:to do"},
        {"max failures stops after the second failure",
         6,
         {},
         {},
         {3, 4, 5},
         {false, 1, 2},
         {},
         Stop::Max_Failures,
         "01 02 03 04",
         "01:passed* 02:passed 03:failed 04:failed 05:to do 06:to do"},
        {"failures below the limit: the run completes",
         4,
         {},
         {},
         {3},
         {false, 0, 2},
         {},
         Stop::Completed,
         "01 02 03 04",
         "01:passed 02:passed 03:failed 04:passed"},
        {"no address: skipped, never a failure",
         3,
         {},
         {2},
         {},
         {false, 1, 1},
         {},
         Stop::Completed,
         "01 03",
         "01:passed* 02:skipped: no address 03:passed"},
        {"chosen devices only, canary among them",
         5,
         {},
         {},
         {},
         {false, 1, 1},
         {QStringLiteral("dev-04"), QStringLiteral("dev-02")},
         Stop::Completed,
         "02 04",
         "02:passed* 04:passed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Folder folder;
        const Fleet_Plan plan = Fake_Plan(folder.Path(), c.devices, c.unchanged, c.no_address);
        QStringList order;
        Fleet_Run_Calls calls;
        calls.update = [&](const Fleet_Device& d) {
            order.append(d.name.right(2));
            const bool fails = c.fails.contains(d.name.right(2).toInt());
            return Device_Update{!fails,
                                 fails ? QStringLiteral("The updater failed with exit code 3 after 1 s")
                                       : QStringLiteral("The updater finished (exit code 0) after 1 s"),
                                 fails ? QString() : QStringLiteral("answered at %1 after 2 s").arg(d.address), 2500};
        };
        const Fleet_Run_Result r = Run_Fleet(folder.Path(), plan, c.options, c.chosen, calls);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(order.join(u' '), QString::fromLatin1(c.order));
        EXPECT_EQ(Statuses(r.lines), QString::fromLatin1(c.statuses));
        EXPECT_EQ(r.failures, QString::fromLatin1(c.statuses).count(QStringLiteral(":failed")));
        EXPECT_TRUE(r.progress_error.isEmpty()) << r.progress_error.toStdString();
        // the report on disk is the report of the run
        EXPECT_EQ(folder.Read(Fleet_Report_File_Name), Fleet_Report_Csv(r.lines));
        // a run that completed without failure leaves nothing to resume; any other keeps the
        // devices that passed
        QStringList passed;
        for (const Fleet_Line& l : r.lines) {
            if (l.status == Fleet_Status::Passed && !r.Ok())
                passed.append(l.name);
        }
        QString error;
        EXPECT_EQ(Read_Fleet_Progress(folder.Path(), error), passed);
        EXPECT_TRUE(error.isEmpty());
    }
}

// Interrupted after two devices, the run resumes by skipping them, and only them.
TEST(FleetRun, InterruptedRunResumes)
{
    test::Temp_Folder folder;
    const Fleet_Plan plan = Fake_Plan(folder.Path(), 5);
    QStringList order;
    Fleet_Run_Calls calls;
    calls.update = [&](const Fleet_Device& d) {
        order.append(d.name.right(2));
        return Device_Update{true, QStringLiteral("ok"), QStringLiteral("answered"), 1000};
    };
    calls.stop_requested = [&] { return order.size() == 2; };
    const Fleet_Options options{false, 1, 1};
    const Fleet_Run_Result first = Run_Fleet(folder.Path(), plan, options, {}, calls);
    EXPECT_EQ(first.stop, Fleet_Run_Result::Stop::Interrupted);
    EXPECT_EQ(Statuses(first.lines), QStringLiteral("01:passed* 02:passed 03:to do 04:to do 05:to do"));
    QString error;
    EXPECT_EQ(Read_Fleet_Progress(folder.Path(), error),
              (QStringList{QStringLiteral("dev-01"), QStringLiteral("dev-02")}));

    calls.stop_requested = {};
    order.clear();
    const Fleet_Run_Result second = Run_Fleet(folder.Path(), plan, options, {}, calls);
    EXPECT_EQ(second.stop, Fleet_Run_Result::Stop::Completed);
    EXPECT_EQ(order.join(u' '), QStringLiteral("03 04 05"));
    // the canary of the resumed run is its first device to do
    EXPECT_EQ(Statuses(second.lines), QStringLiteral("03:passed* 01:done earlier 02:done earlier 04:passed 05:passed"));
    EXPECT_TRUE(Read_Fleet_Progress(folder.Path(), error).isEmpty());

    // stopped again after two devices; dev-02's images change before the resume: it is planned
    // again, not done earlier
    calls.stop_requested = [&] { return order.size() == 2; };
    order.clear();
    Run_Fleet(folder.Path(), plan, options, {}, calls);
    ASSERT_EQ(order.join(u' '), QStringLiteral("01 02"));
    Fleet_Plan changed = plan;
    changed.devices[1].images_digest = QByteArray(64, 'f');
    calls.stop_requested = {};
    order.clear();
    const Fleet_Run_Result third = Run_Fleet(folder.Path(), changed, options, {}, calls);
    EXPECT_EQ(order.join(u' '), QStringLiteral("02 03 04 05"));
    EXPECT_EQ(Statuses(third.lines), QStringLiteral("02:passed* 01:done earlier 03:passed 04:passed 05:passed"));

    // killed while dev-02 and dev-03 were being sent (a progress file of an older run marks one):
    // dev-02's history says it passed with the images it has now, dev-03's that it passed with others
    folder.Write(Fleet_Progress_File_Name, QByteArray("name,outcome,images\r\ndev-01,passed,") +
                                               plan.devices[0].images_digest +
                                               "\r\ndev-02,sending,\r\ndev-03,sending,\r\n");
    Fleet_Plan killed = plan;
    killed.devices[1].passed_digest = killed.devices[1].images_digest;
    killed.devices[2].passed_digest = QByteArray(64, 'e');
    order.clear();
    const Fleet_Run_Result after_kill = Run_Fleet(folder.Path(), killed, options, {}, calls);
    EXPECT_EQ(order.join(u' '), QStringLiteral("03 04 05"));
    EXPECT_EQ(Statuses(after_kill.lines),
              QStringLiteral("03:passed* 01:done earlier 02:done earlier 04:passed 05:passed"));

    // a progress file that cannot be read stops the run before anything is sent
    folder.Write(Fleet_Progress_File_Name, QByteArray("name,outcome\r\n\"dev-01,passed\r\n"));
    order.clear();
    const Fleet_Run_Result refused = Run_Fleet(folder.Path(), plan, options, {}, calls);
    EXPECT_FALSE(refused.progress_error.isEmpty());
    EXPECT_TRUE(order.isEmpty());
}

// The ways a run ends other than by its devices' outcomes: interrupted devices are left alone
// unless retried, another update holding the job file stops the run without a failure, a Ctrl-C
// during a device stops after it without counting it failed, and a run that could send nothing
// says so.
TEST(FleetRun, InterruptedBusyAndNothingSent)
{
    using Stop = Fleet_Run_Result::Stop;
    enum class Reply { Pass, Fail, Refused, Busy, Ctrl_C_Fail, Ctrl_C_Pass };
    struct Case {
        const char* what;
        QSet<int> interrupted; // their last update was interrupted
        QSet<int> no_address;
        bool retry_interrupted;
        std::map<int, Reply> replies; // by device; Pass otherwise
        Stop stop;
        const char* order;
        const char* statuses;
        int failures;
        bool nothing_sent;
        bool ok;
    };
    const Case cases[] = {
        {"an interrupted device is shown, not sent",
         {2},
         {},
         false,
         {},
         Stop::Completed,
         "01 03",
         "01:passed* 02:interrupted: not known whether the device got the images 03:passed",
         0,
         false,
         false},
        {"asked to, it is sent again",
         {2},
         {},
         true,
         {},
         Stop::Completed,
         "01 02 03",
         "01:passed* 02:passed 03:passed",
         0,
         false,
         true},
        {"only interrupted and no address: nothing sent",
         {1, 2},
         {3},
         false,
         {},
         Stop::Completed,
         "",
         "01:interrupted: not known whether the device got the images "
         "02:interrupted: not known whether the device got the images 03:skipped: no address",
         0,
         true,
         false},
        {"every update refused before its updater",
         {},
         {},
         false,
         {{1, Reply::Refused}, {2, Reply::Refused}, {3, Reply::Refused}},
         Stop::Completed,
         "01 02 03",
         "01:failed 02:failed 03:failed",
         3,
         true,
         false},
        {"the job file is held by another update",
         {},
         {},
         false,
         {{2, Reply::Busy}},
         Stop::Busy,
         "01 02",
         "01:passed* 02:to do 03:to do",
         0,
         false,
         false},
        {"Ctrl-C during a device that then fails",
         {},
         {},
         false,
         {{2, Reply::Ctrl_C_Fail}},
         Stop::Interrupted,
         "01 02",
         "01:passed* 02:stopped: interrupted 03:to do",
         0,
         false,
         false},
        {"Ctrl-C during a device that passes",
         {},
         {},
         false,
         {{1, Reply::Ctrl_C_Pass}},
         Stop::Interrupted,
         "01",
         "01:passed* 02:to do 03:to do",
         0,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Folder folder;
        Fleet_Plan plan = Fake_Plan(folder.Path(), 3, {}, c.no_address);
        for (Fleet_Device& d : plan.devices)
            d.interrupted = c.interrupted.contains(d.name.right(2).toInt());
        Fleet_Options options{false, 1, 5};
        options.retry_interrupted = c.retry_interrupted;
        QStringList order;
        Fleet_Run_Calls calls;
        calls.update = [&](const Fleet_Device& d) {
            order.append(d.name.right(2));
            const auto it = c.replies.find(d.name.right(2).toInt());
            const Reply reply = it == c.replies.end() ? Reply::Pass : it->second;
            Device_Update out{reply == Reply::Pass || reply == Reply::Ctrl_C_Pass, QStringLiteral("outcome"), {}, 100};
            out.sent = reply != Reply::Refused && reply != Reply::Busy;
            out.busy = reply == Reply::Busy;
            out.interrupted = reply == Reply::Ctrl_C_Fail || reply == Reply::Ctrl_C_Pass;
            if (out.busy)
                out.outcome = QStringLiteral("held by cfg-x at 10.0.0.9 since 10:00, process 4242");
            return out;
        };
        // where every update is refused, no canary stops the run before the others are tried
        options.canary = c.replies.size() == 3 ? 0 : 1;
        const Fleet_Run_Result r = Run_Fleet(folder.Path(), plan, options, {}, calls);
        EXPECT_EQ(r.stop, c.stop);
        EXPECT_EQ(order.join(u' '), QString::fromLatin1(c.order));
        QString statuses = Statuses(r.lines);
        if (options.canary == 0)
            statuses.remove(u'*');
        EXPECT_EQ(statuses, QString::fromLatin1(c.statuses));
        EXPECT_EQ(r.failures, c.failures);
        EXPECT_EQ(r.Nothing_Sent(), c.nothing_sent);
        EXPECT_EQ(r.Ok(), c.ok);
        // the device stopped by a Ctrl-C stays marked as being sent, for its resume to judge
        EXPECT_EQ(folder.Read(Fleet_Progress_File_Name).contains("dev-02,sending"),
                  c.replies.count(2) > 0 && c.replies.at(2) == Reply::Ctrl_C_Fail);
        if (c.stop == Stop::Busy) {
            EXPECT_TRUE(r.busy_holder.contains(QStringLiteral("cfg-x"))) << r.busy_holder.toStdString();
        }
    }
}

// The report and the progress file are checked before the first device: a link or a folder in
// their place, or a folder that cannot be written, refuses the run naming the file.
TEST(FleetRun, OutputFilesCheckedFirst)
{
    struct Case {
        const char* what;
        std::function<void(test::Temp_Folder&)> make;
        const char* named;
    };
    const Case cases[] = {
        {"report is a link",
         [](test::Temp_Folder& f) {
             f.Write(QStringLiteral("elsewhere.csv"), "x");
             QFile::link(f.File(QStringLiteral("elsewhere.csv")), f.File(Fleet_Report_File_Name));
         },
         "fleet-report.csv"},
        {"report is a folder", [](test::Temp_Folder& f) { QDir().mkpath(f.File(Fleet_Report_File_Name)); },
         "fleet-report.csv"},
        {"progress is a dangling link",
         [](test::Temp_Folder& f) { QFile::link(f.File(QStringLiteral("gone")), f.File(Fleet_Progress_File_Name)); },
         ".fleet-progress.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Folder folder;
        const Fleet_Plan plan = Fake_Plan(folder.Path(), 2);
        c.make(folder);
        const QStringList problems = Check_Fleet_Files(folder.Path());
        ASSERT_FALSE(problems.isEmpty());
        EXPECT_TRUE(problems.join(u'\n').contains(QString::fromLatin1(c.named))) << problems.join(u'\n').toStdString();
        int updates = 0;
        Fleet_Run_Calls calls;
        calls.update = [&](const Fleet_Device&) {
            ++updates;
            return Device_Update{true, {}, {}, 1};
        };
        const Fleet_Run_Result r = Run_Fleet(folder.Path(), plan, {}, {}, calls);
        EXPECT_EQ(updates, 0);
        EXPECT_FALSE(r.progress_error.isEmpty());
        EXPECT_TRUE(r.progress_error.contains(QString::fromLatin1(c.named))) << r.progress_error.toStdString();
    }
    test::Temp_Folder fine;
    EXPECT_EQ(Check_Fleet_Files(fine.Path()).join(u'\n'), QString());
}

// The report, one line per device: address, outcome, post-flight, duration; a cell that a
// spreadsheet would run as a formula is protected.
TEST(FleetRun, ReportCsvAndTable)
{
    QList<Fleet_Line> lines(3);
    lines[0] = {QStringLiteral("dev-1"),
                QStringLiteral("10.0.0.7"),
                true,
                Fleet_Status::Passed,
                QStringLiteral("The updater finished (exit code 0) after 14 s"),
                QStringLiteral("answered at 10.0.0.7 after 14 s; first message on plant/line1/temp after 3 s"),
                17250};
    lines[1] = {QStringLiteral("=dev-2"),
                QStringLiteral("10.0.0.8"),
                false,
                Fleet_Status::Failed,
                QStringLiteral("The updater failed with exit code 3 after 2 s"),
                {},
                2000};
    lines[2] = {QStringLiteral("dev-3"), {}, false, Fleet_Status::Skipped_Address, {}, {}, -1};
    const Csv_Sheet csv = Read_Csv(Fleet_Report_Csv(lines));
    ASSERT_TRUE(csv.Ok());
    // the cells of each record, joined by "|"
    const char* const expected[] = {
        "name|address|outcome|post_flight|duration_s|canary|detail",
        "dev-1|10.0.0.7|passed|answered at 10.0.0.7 after 14 s; first message on plant/line1/temp after 3 s|17.3|yes|"
        "The updater finished (exit code 0) after 14 s",
        "'=dev-2|10.0.0.8|failed||2.0|no|The updater failed with exit code 3 after 2 s",
        "dev-3||skipped: no address|||no|",
    };
    ASSERT_EQ(csv.records.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < csv.records.size(); ++i)
        EXPECT_EQ(csv.records[i].fields.join(u'|'), QString::fromUtf8(expected[i])) << i;

    const QStringList table = Fleet_Report_Table(lines).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(table.size(), 4);
    EXPECT_TRUE(table[0].startsWith(QStringLiteral("Name")));
    EXPECT_TRUE(table[1].contains(QStringLiteral("passed (canary)")));
    EXPECT_TRUE(table[1].contains(QStringLiteral("17.3 s")));
    EXPECT_TRUE(table[2].contains(QStringLiteral("failed: The updater failed with exit code 3 after 2 s")));
    EXPECT_TRUE(table[3].contains(QStringLiteral("skipped: no address")));
}

} // namespace
} // namespace kt
