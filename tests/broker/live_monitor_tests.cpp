// SPDX-License-Identifier: MIT
// The live monitor against a real mosquitto broker on 127.0.0.1, fed by mosquitto_pub; and the
// command-line tools test-broker and monitor.
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <memory>

#include "broker/broker_settings.h"
#include "broker/broker_texts.h"
#include "broker/live_monitor.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "test_broker.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"

namespace kt {
namespace {

using namespace text;
using test::Loopback;

// Sends one message through mosquitto_pub and returns an empty string on success, or the tool's
// standard error otherwise. That is why callers compare the result with QString().
QString Publish(quint16 port, const QString& topic, const QByteArray& payload, bool retain = false)
{
    // -s makes mosquitto_pub read the whole message from standard input. This lets payloads with
    // NUL or other raw bytes pass unchanged, which a command-line argument could not carry.
    QStringList args{QStringLiteral("-h"), Loopback, QStringLiteral("-p"), QString::number(port),
                     QStringLiteral("-t"), topic,    QStringLiteral("-s")};
    if (retain)
        args << QStringLiteral("-r");
    QProcess p;
    p.start(QStringLiteral("mosquitto_pub"), args);
    p.write(payload);
    // Ending standard input tells mosquitto_pub the message is complete. Without this, the tool
    // keeps waiting for more input until the ten-second wait gives up.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

// Builds the publish and subscribe tables that a Live_Monitor takes through Set_Rows. Each call
// fills the cells of the row number it is given, and each publish row gets the mnemonic "m"
// followed by that number.
struct Topic_Rows {
    Topic_Table_Data Publish{Topic_Table_Kind::Publish};
    Topic_Table_Data Subscribe{Topic_Table_Kind::Subscribe};
    void Add_Publish(int row, const QString& topic, const QString& qos)
    {
        Publish.Set_Cell(row, Publish_Col::Topic, topic);
        Publish.Set_Cell(row, Publish_Col::QoS, qos);
        Publish.Set_Cell(row, Publish_Col::Retained, QStringLiteral("N"));
        Publish.Set_Cell(row, Publish_Col::Mnemonic, QStringLiteral("m%1").arg(row));
    }
    void Add_Subscribe(int row, const QString& topic, const QString& qos, const QString& templ)
    {
        Subscribe.Set_Cell(row, Subscribe_Col::Topic, topic);
        Subscribe.Set_Cell(row, Subscribe_Col::QoS, qos);
        Subscribe.Set_Cell(row, Subscribe_Col::Template, templ);
    }
};

// Settings for an anonymous, unencrypted connection to the local test broker. With a clean
// session, the broker keeps no subscriptions from an earlier connection, so the monitor has to
// subscribe again on every connect.
Broker_Settings Plain(quint16 port, const char* id)
{
    Broker_Settings s;
    s.Host = Loopback;
    s.Port = port;
    s.Client_ID = id;
    s.Keep_Alive = 30;
    s.Clean_Session = true;
    return s;
}

// Every payload has one display, and no two payloads share one: text in quotes with its control
// characters, backslashes and quotes escaped; bytes that are not UTF-8 as marked hex; empty as a
// word no quoted text can be; a cut says how many bytes it hides.
TEST(Live_Monitor_Text, PayloadsShownWithoutAmbiguity)
{
    // In "cut text", 4 of the 10 bytes are shown, so 10 - 4 = 6 are reported as hidden. In "only
    // the start kept", size is the full length while the payload holds only the kept start, so
    // 100000 - 3 gives 99,997.
    const String_Table strings;
    const struct {
        const char* name;
        QByteArray payload;
        int max;
        qint64 size; // -1: the payload is whole
        QString shown;
    } payloads[] = {
        {"plain text", "21.5", 120, -1, QStringLiteral("\"21.5\"")},
        {"line ends and tab", "caf\xc3\xa9\r\nok\tx", 120, -1, QStringLiteral("\"café\\r\\nok\\tx\"")},
        {"NUL and other controls", QByteArray("a\x00\x01\x7f", 4), 120, -1, QStringLiteral("\"a\\x00\\x01\\x7f\"")},
        {"backslash and quote", "a\\n\"b\"", 120, -1, QStringLiteral("\"a\\\\n\\\"b\\\"\"")},
        {"not UTF-8", QByteArray("\x00\x01\xff", 3), 120, -1, QStringLiteral("hex: 00 01 FF")},
        {"a lone lead byte at the end", "ok\xc3", 120, -1, QStringLiteral("hex: 6F 6B C3")},
        {"empty", "", 120, -1, QStringLiteral("(empty)")},
        {"the empty word as text", "(empty)", 120, -1, QStringLiteral("\"(empty)\"")},
        {"the hex mark as text", "hex: 00 01 FF", 120, -1, QStringLiteral("\"hex: 00 01 FF\"")},
        {"a cut mark as text", "ab\" … 3 more bytes", 120, -1, QStringLiteral("\"ab\\\" … 3 more bytes\"")},
        {"byte-order mark kept", "\xef\xbb\xbfx", 120, -1, QStringLiteral("\"\\u{feff}x\"")},
        {"invisible space named",
         "a\xe2\x80\x8b"
         "b",
         120, -1, QStringLiteral("\"a\\u{200b}b\"")},
        {"cut text", "abcdefghij", 4, -1, QStringLiteral("\"abcd\" … 6 more bytes")},
        {"cut inside an escape", "ab\ncd", 3, -1, QStringLiteral("\"ab\" … 3 more bytes")},
        {"cut counts bytes, not characters", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, -1,
         QStringLiteral("\"éé\" … 2 more bytes")},
        {"cut hex", QByteArray("\xff\x00\x01\x02", 4), 5, -1, QStringLiteral("hex: FF 00 … 2 more bytes")},
        {"only the start kept", "abc", 120, 100000, QStringLiteral("\"abc\" … 99,997 more bytes")},
        {"a character cut by the kept start", "ab\xc3", 120, 1234, QStringLiteral("\"ab\" … 1,232 more bytes")},
        {"never cut", QByteArray(300, 'x'), -1, -1, u'"' + QString(300, u'x') + u'"'},
    };
    // Collects every display produced so far, so that two payloads rendered alike are caught.
    QSet<QString> displays;
    for (const auto& c : payloads) {
        SCOPED_TRACE(c.name);
        // A max of -1 means no limit, as the "never cut" case shows: all 300 characters come
        // through.
        const QString shown = Payload_Display(strings, c.payload, c.max, c.size);
        EXPECT_EQ(shown, c.shown);
        // No line break, tab or other control character reaches the line.
        for (const QChar ch : shown)
            EXPECT_FALSE(ch.category() == QChar::Other_Control) << c.name;
        // Each payload of the table looks unlike every other.
        EXPECT_FALSE(displays.contains(shown)) << shown.toStdString();
        displays.insert(shown);
    }
    // Commas group digits in threes, so numbers below 1000 have none.
    EXPECT_EQ(Grouped_Number(strings, 0), QStringLiteral("0"));
    EXPECT_EQ(Grouped_Number(strings, 999), QStringLiteral("999"));
    EXPECT_EQ(Grouped_Number(strings, 1234567), QStringLiteral("1,234,567"));
}

TEST(Live_Monitor_Text, TemplatesAndTopicFilters)
{
    // Every occurrence of $VALUE$ is replaced, not only the first; a template without it is sent
    // as written.
    EXPECT_EQ(Payload_From_Template(QStringLiteral("{\"v\":$VALUE$,\"w\":$VALUE$}"), QStringLiteral("7")),
              QByteArray("{\"v\":7,\"w\":7}"));
    EXPECT_EQ(Payload_From_Template(QStringLiteral("no keyword"), QStringLiteral("7")), QByteArray("no keyword"));

    // These cases cover the MQTT rules: + matches exactly one level, even an empty one; # also
    // matches the parent level; a leading wildcard skips topics starting with $; and matching is
    // case-sensitive.
    const struct {
        const char* filter;
        const char* topic;
        bool match;
    } filters[] = {
        {"a/b", "a/b", true},    {"a/b", "a/b/c", false}, {"a/+", "a/b", true},   {"a/+", "a/b/c", false},
        {"a/#", "a/b/c", true},  {"a/#", "a", true},      {"#", "$SYS/x", false}, {"+/b", "$SYS/b", false},
        {"a/+/c", "a//c", true}, {"a/b", "a/B", false},
    };
    for (const auto& f : filters)
        EXPECT_EQ(Topic_Matches(QString::fromUtf8(f.filter), QString::fromUtf8(f.topic)), f.match)
            << f.filter << " " << f.topic;
}

// Each test gets a fresh broker with its own configuration in its own temporary folder. If the
// folder or the broker fails, the ASSERT in SetUp ends the test before it runs.
class Live_Monitor_Broker : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        ASSERT_TRUE(Broker.Start(Folder.path(), QStringLiteral("allow_anonymous true")));
    }
    QTemporaryDir Folder;
    test::Test_Broker Broker;
    String_Table Strings;
};

TEST_F(Live_Monitor_Broker, ShowsWhatArrivesKeepsTheLastFewAndSendsFromTheTemplate)
{
    Topic_Rows rows;
    // The topic with a trailing CR LF comes back from Rows() as plain "kt/temp", with its QoS text
    // parsed to 1. Publish rows become the watched Rows(), and subscribe rows become the
    // Send_Rows().
    rows.Add_Publish(1, QStringLiteral("kt/temp\r\n"), QStringLiteral("1"));
    rows.Add_Publish(2, QStringLiteral("kt/raw"), QStringLiteral("0"));
    // Both rows watching kt/temp count the same message, as row 2's count of 1 below shows.
    rows.Add_Publish(3, QStringLiteral("kt/temp"), QStringLiteral("0")); // the same topic twice
    rows.Add_Subscribe(1, QStringLiteral("kt/cmd"), QStringLiteral("1"), QStringLiteral("{\"set\":$VALUE$}"));
    Live_Monitor monitor(Strings);
    // Only the three newest messages per row are kept in Last, oldest first.
    monitor.Set_History_Size(3);
    monitor.Set_Rows(rows.Publish, rows.Subscribe);
    ASSERT_EQ(monitor.Rows().size(), 3);
    EXPECT_EQ(monitor.Rows()[0].Topic, QStringLiteral("kt/temp"));
    EXPECT_EQ(monitor.Rows()[0].QoS, 1);
    ASSERT_EQ(monitor.Send_Rows().size(), 1);

    // A retained message is delivered on subscription, so its arrival shows the subscriptions hold.
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/temp"), "20.5", true), QString());
    monitor.Start(Plain(Broker.Port, "kt-monitor"));
    // The message is published before Start, and the broker delivers it on subscription. Waiting
    // for it therefore proves the subscriptions are in place before anything else is sent.
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Rows()[0].Count == 1; })) << monitor.Status_Text().toStdString();
    EXPECT_EQ(monitor.Status(), Monitor_Status::Connected);
    EXPECT_EQ(monitor.Status_Text(), Strings[Status_Connected].arg(Loopback, QString::number(Broker.Port)));
    EXPECT_TRUE(monitor.Rows()[0].Last.back().Retained);
    EXPECT_EQ(monitor.Rows()[2].Count, 1);

    // With one retained message already counted, five more bring row 0 to 6. With a history of 3,
    // Last keeps "3", "4" and "5" and drops the retained message along with "1" and "2".
    for (int i = 1; i <= 5; ++i)
        ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/temp"), QByteArray::number(i)), QString());
    // The 200000-byte message keeps its full length in Size, but only Kept_Payload_Bytes of
    // payload are stored.
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/raw"), QByteArray(200000, 'x')), QString());
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/raw"), QByteArray("\x01\x02", 2)), QString());
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Rows()[0].Count == 6 && monitor.Rows()[1].Count == 2; }));
    EXPECT_EQ(monitor.Rows()[1].Last[0].Size, 200000);
    EXPECT_EQ(monitor.Rows()[1].Last[0].Payload.size(), Kept_Payload_Bytes);
    const Monitor_Row& temp = monitor.Rows()[0];
    ASSERT_EQ(temp.Last.size(), 3);
    EXPECT_EQ(temp.Last[0].Payload, "3");
    EXPECT_EQ(temp.Last[2].Payload, "5");
    EXPECT_FALSE(temp.Last[2].Retained);
    // Bytes 01 and 02 are valid UTF-8, so they are shown as escaped text rather than hex.
    EXPECT_EQ(Payload_Display(Strings, monitor.Rows()[1].Last.back().Payload), QStringLiteral("\"\\x01\\x02\""));

    // Send: a second monitor watches the device's command topic.
    Topic_Rows device;
    device.Add_Publish(1, QStringLiteral("kt/cmd"), QStringLiteral("1"));
    Live_Monitor listener(Strings);
    listener.Set_Rows(device.Publish, device.Subscribe);
    // The retained "ready" message shows the listener has subscribed before the send. Without it,
    // the command could reach the broker first and never be counted.
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/cmd"), "ready", true), QString());
    listener.Start(Plain(Broker.Port, "kt-listener"));
    ASSERT_TRUE(test::Wait_For([&] { return listener.Rows()[0].Count == 1; }));
    QByteArray sent;
    // The index selects a row of Send_Rows(). On success, sent holds the payload built from that
    // row's template.
    ASSERT_TRUE(monitor.Send(0, QStringLiteral("42"), sent));
    EXPECT_EQ(sent, "{\"set\":42}");
    ASSERT_TRUE(test::Wait_For([&] { return listener.Rows()[0].Count == 2; }));
    EXPECT_EQ(listener.Rows()[0].Last.back().Payload, "{\"set\":42}");
    // Index 1 is past the single send row, so the send fails.
    EXPECT_FALSE(monitor.Send(1, QStringLiteral("42"), sent)); // no such row

    // The end says what happened: each message counted once, however many rows watch its topic.
    EXPECT_EQ(monitor.Received(), 8);
    monitor.Stop();
    EXPECT_EQ(monitor.Status(), Monitor_Status::Stopped);
    EXPECT_TRUE(monitor.Status_Text().startsWith(QStringLiteral("Disconnected after ")))
        << monitor.Status_Text().toStdString();
    EXPECT_TRUE(monitor.Status_Text().endsWith(QStringLiteral(" s; messages received: 8")))
        << monitor.Status_Text().toStdString();
}

TEST_F(Live_Monitor_Broker, SurvivesTheBrokerStoppingAndStartingAgain)
{
    Topic_Rows rows;
    rows.Add_Publish(1, QStringLiteral("kt/state"), QStringLiteral("0"));
    Live_Monitor monitor(Strings);
    // With a first pause of 50 ms and a longest of 200 ms, the recorded pauses below double (50,
    // 100, 200) and then stay at 200.
    monitor.Set_Pauses(50, 200);
    monitor.Set_Rows(rows.Publish, rows.Subscribe);
    QList<int> pauses;
    // Each time the status becomes Waiting, the pause before the next attempt is recorded.
    QObject::connect(&monitor, &Live_Monitor::Status_Changed, &monitor, [&] {
        if (monitor.Status() == Monitor_Status::Waiting)
            pauses.append(monitor.Next_Pause_Ms());
    });
    monitor.Start(Plain(Broker.Port, "kt-monitor"));
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Status() == Monitor_Status::Connected; }));

    // The broker keeps its port when stopped, so Restart below brings it back at the address the
    // monitor keeps retrying.
    Broker.Stop();
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Status() == Monitor_Status::Waiting; }));
    EXPECT_TRUE(monitor.Status_Text().startsWith(QStringLiteral("Connection lost (")))
        << monitor.Status_Text().toStdString();
    // While the broker is away the pauses grow up to the longest.
    ASSERT_TRUE(test::Wait_For([&] { return pauses.size() >= 4; }));
    EXPECT_EQ(pauses[0], 50);
    EXPECT_EQ(pauses[1], 100);
    EXPECT_EQ(pauses[2], 200);
    EXPECT_EQ(pauses[3], 200);
    // After a failed retry, the text changes from the lost connection to the reason it is not
    // connected.
    EXPECT_TRUE(monitor.Status_Text().startsWith(QStringLiteral("Not connected: ")))
        << monitor.Status_Text().toStdString();

    ASSERT_TRUE(Broker.Restart());
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Status() == Monitor_Status::Connected; }));
    // With a clean session, this message arrives only if the monitor subscribed again after
    // reconnecting.
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/state"), "back", true), QString());
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Rows()[0].Count >= 1; }));
    EXPECT_EQ(monitor.Rows()[0].Last.back().Payload, "back");

    // Stopped while the broker is away again: why it is not connected, and that it was before.
    Broker.Stop();
    ASSERT_TRUE(test::Wait_For([&] { return monitor.Status() == Monitor_Status::Waiting; }));
    monitor.Stop();
    EXPECT_EQ(monitor.Status(), Monitor_Status::Stopped);
    EXPECT_TRUE(monitor.Status_Text().startsWith(QStringLiteral("Not connected: the broker closed the connection: ")))
        << monitor.Status_Text().toStdString();
    EXPECT_TRUE(monitor.Status_Text().contains(QStringLiteral(" (connected before for ")))
        << monitor.Status_Text().toStdString();
    EXPECT_TRUE(monitor.Status_Text().endsWith(QStringLiteral(" s; messages received: 1)")))
        << monitor.Status_Text().toStdString();
}

// The command-line tools on a saved configuration.
struct Cli_Result {
    // Stays -1 when the tool does not finish within 30 seconds.
    int exit_code = -1;
    QString out;
    QString err;
};

// Runs the tool from the build's binary folder. Output is decoded as UTF-8 because the tool prints
// characters such as ✔ and —.
Cli_Result Run_Cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KT_BIN_DIR "/kt40518-cli"), args);
    Cli_Result r;
    if (!p.waitForFinished(30000))
        return r;
    r.exit_code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST_F(Live_Monitor_Broker, CommandLineTestBrokerAndMonitor)
{
    // The tools read a folder holding ParGen.xml and the topic document, and both are written
    // there below.
    test::Temp_Folder conf;
    Par_Gen_Values values = Par_Gen_New_Configuration();
    values.MQTT_Server_URL = Loopback;
    values.MQTT_Server_Port = QString::number(Broker.Port);
    values.MQTT_Client_ID = QStringLiteral("kt-cli");
    // The password is set so the test can check that it never appears in the output.
    values.MQTT_Password = QStringLiteral("never-shown");
    values.MQTT_Username = QStringLiteral("anyone");
    ASSERT_EQ(Write_Par_Gen(conf.File(QStringLiteral("ParGen.xml")), values), QString());
    Topic_Rows rows;
    rows.Add_Publish(1, QStringLiteral("kt/cli"), QStringLiteral("0"));
    ASSERT_EQ(Save_Topic_Document(conf.File(Topic_Document_Name), rows.Publish, rows.Subscribe), QString());

    const Cli_Result ok =
        Run_Cli({QStringLiteral("test-broker"), conf.Path(), QStringLiteral("--timeout"), QStringLiteral("2")});
    EXPECT_EQ(ok.exit_code, 0) << ok.out.toStdString() << ok.err.toStdString();
    const QStringList lines = ok.out.split(u'\n', Qt::SkipEmptyParts);
    // Six non-empty lines are expected, but only some of them are checked by content.
    ASSERT_EQ(lines.size(), 6) << ok.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("✔ Parameters for the device — "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" — the compile takes them"))) << lines[0].toStdString();
    // A numeric address needs no lookup, so that step is reported as skipped.
    EXPECT_EQ(lines[1], QStringLiteral("– Name resolution of 127.0.0.1 — skipped: 127.0.0.1 is a numeric address"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("✔ MQTT CONNECT as \"kt-cli\" — "))) << lines[3].toStdString();
    EXPECT_EQ(lines[5], Strings[Test_Connected]);
    EXPECT_FALSE(ok.out.contains(QStringLiteral("never-shown")));

    // A retained message lets "monitor --count 1" receive something as soon as it subscribes, and
    // then exit.
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/cli"), "on", true), QString());
    const Cli_Result monitor = Run_Cli({QStringLiteral("monitor"), conf.Path(), QStringLiteral("--count"),
                                        QStringLiteral("1"), QStringLiteral("--seconds"), QStringLiteral("20")});
    EXPECT_EQ(monitor.exit_code, 0) << monitor.err.toStdString();
    // Messages go to standard output as the topic, a retained mark and the quoted display. Status
    // lines go to standard error.
    EXPECT_TRUE(monitor.out.endsWith(QStringLiteral(" kt/cli [retained] \"on\"\n"))) << monitor.out.toStdString();
    EXPECT_TRUE(monitor.err.contains(Strings[Status_Connected].arg(Loopback, QString::number(Broker.Port))));
    EXPECT_TRUE(monitor.err.endsWith(QStringLiteral(" s; messages received: 1\n"))) << monitor.err.toStdString();

    // Stopped by Ctrl-C, the watch still ends with its last line.
    {
        QProcess watch;
        watch.start(QStringLiteral(KT_BIN_DIR "/kt40518-cli"),
                    {QStringLiteral("monitor"), conf.Path(), QStringLiteral("--seconds"), QStringLiteral("30")});
        ASSERT_TRUE(watch.waitForStarted(10000));
        QByteArray err;
        const QByteArray connected = Strings[Status_Connected].arg(Loopback, QString::number(Broker.Port)).toUtf8();
        // Reads standard error until the connected line appears. waitForReadyRead returns false
        // after ten seconds of silence, which ends the loop.
        while (!err.contains(connected) && watch.waitForReadyRead(10000))
            err += watch.readAllStandardError();
        ASSERT_TRUE(err.contains(connected)) << err.toStdString();
        ASSERT_GT(watch.processId(), 0);
        ::kill(static_cast<pid_t>(watch.processId()), SIGINT);
        ASSERT_TRUE(watch.waitForFinished(10000));
        err += watch.readAllStandardError();
        EXPECT_EQ(watch.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(watch.exitCode(), 0);
        EXPECT_TRUE(err.endsWith(" s; messages received: 1\n")) << err.toStdString();
    }

    // A long payload is cut with the count of what is hidden, unless --full is given.
    const QByteArray long_payload = QByteArray(5000, 'x') + "\n\x01"
                                                            "end";
    ASSERT_EQ(Publish(Broker.Port, QStringLiteral("kt/cli"), long_payload, true), QString());
    const Cli_Result cut = Run_Cli({QStringLiteral("monitor"), conf.Path(), QStringLiteral("--count"),
                                    QStringLiteral("1"), QStringLiteral("--seconds"), QStringLiteral("20")});
    // 4096 bytes are shown, so 5005 - 4096 = 909 are reported as hidden.
    EXPECT_TRUE(cut.out.endsWith(QStringLiteral(" kt/cli [retained] \"") + QString(4096, u'x') +
                                 QStringLiteral("\" … 909 more bytes\n")))
        << cut.out.right(80).toStdString();
    const Cli_Result full =
        Run_Cli({QStringLiteral("monitor"), conf.Path(), QStringLiteral("--count"), QStringLiteral("1"),
                 QStringLiteral("--seconds"), QStringLiteral("20"), QStringLiteral("--full")});
    // With --full, all 5005 bytes are shown, and the line end and 01 are escaped, so the output
    // stays one line.
    EXPECT_TRUE(full.out.endsWith(QStringLiteral(" kt/cli [retained] \"") + QString(5000, u'x') +
                                  QStringLiteral("\\n\\x01end\"\n")))
        << full.out.right(80).toStdString();
    EXPECT_EQ(full.out.count(u'\n'), 1);

    // Nothing listens on a free port, so the connection is refused and the tool exits with 1.
    values.MQTT_Server_Port = QString::number(test::Free_Port());
    ASSERT_EQ(Write_Par_Gen(conf.File(QStringLiteral("ParGen.xml")), values), QString());
    const Cli_Result refused = Run_Cli({QStringLiteral("test-broker"), conf.Path()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("(connection refused)"))) << refused.out.toStdString();
    // With no broker reachable for 0.3 s, the monitor exits with 1 and prints nothing to standard
    // output.
    const Cli_Result quiet =
        Run_Cli({QStringLiteral("monitor"), conf.Path(), QStringLiteral("--seconds"), QStringLiteral("0.3")});
    EXPECT_EQ(quiet.exit_code, 1);
    EXPECT_TRUE(quiet.out.isEmpty());

    // Each of these argument lists must be rejected with exit code 2, kept apart from the exit
    // code 1 of a failed run.
    for (const QStringList& usage :
         {QStringList{QStringLiteral("test-broker")},
          QStringList{QStringLiteral("test-broker"), conf.Path(), QStringLiteral("--timeout")},
          QStringList{QStringLiteral("monitor"), conf.Path(), QStringLiteral("--count"), QStringLiteral("x")},
          QStringList{QStringLiteral("monitor"), conf.Path(), QStringLiteral("--timeout"), QStringLiteral("0")},
          QStringList{QStringLiteral("monitor"), conf.Path(), QStringLiteral("--bogus")}})
        EXPECT_EQ(Run_Cli(usage).exit_code, 2) << usage.join(u' ').toStdString();
    // A folder without a saved configuration is a failed run, with exit code 1, not a usage error.
    test::Temp_Folder empty;
    EXPECT_EQ(Run_Cli({QStringLiteral("test-broker"), empty.Path()}).exit_code, 1);
}

} // namespace
} // namespace kt
