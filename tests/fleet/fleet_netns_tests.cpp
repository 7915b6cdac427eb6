// SPDX-License-Identifier: MIT
// kt40518-cli update and fleet-update, whole, against fake devices inside a network namespace of
// the test's own (run_in_netns.sh): devices that answer echo, silent ones, one that stops answering
// after its update; a stand-in updater whose exit code and behaviour the test chooses per device;
// a broker on 127.0.0.1 and a device that publishes after its update. These tests refuse to run
// anywhere else, so nothing ever leaves the machine.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "fleet/fleet_run.h"
#include "sheets/csv.h"
#include "temp_folder.h"
#include "test_broker.h"
#include "test_namespace.h"
#include "test_needs.h"
#include "update/update_history.h"
#include "update_config_files.h"

namespace kt {
namespace {

// The stand-in updater: reads the job's device address and does what devices.txt says for it
// ("ADDRESS EXIT_CODE [vanish | publish TOPIC PORT]"), noting each address it updated.
const char Updater_Script[] = R"(#!/bin/sh
here=$(dirname "$0")
ip=$(sed -n 's:.*<IP_Address_Dev>\(.*\)</IP_Address_Dev>.*:\1:p' "$here/Ethernet_Update.xml" | head -1)
echo "$ip" >> "$here/updated.log"
line=$(grep "^$ip " "$here/devices.txt")
set -- $line
code=${2:-1}
case "$3" in
  vanish) ip addr del "$ip/24" dev kt-va ;;
  publish) (sleep 1; mosquitto_pub -h 127.0.0.1 -p "$5" -t "$4" -m 21.5) </dev/null >/dev/null 2>&1 & ;;
esac
exit "$code"
)";

struct Device {
    int octet;
    bool answers;     // its address is up before the update
    const char* then; // the updater's exit code and what the device does: "0 publish", "0 vanish", "3", "0"
    bool in_sheet;
    bool delivered; // a history entry says it took these very images
};

class Fleet_Netns : public testing::Test {
  protected:
    void SetUp() override
    {
        if (!test::Inside_Test_Namespace())
            KT_SKIP_FOR_NEED(test::Need::Network_Namespace) << "runs only inside the namespace of run_in_netns.sh";
        ASSERT_TRUE(Broker.Start(Broker_Dir.Path(), QStringLiteral("allow_anonymous true")))
            << Broker.Log().toStdString();
        for (const char* program : {"kt40518-cli", "kt40518-cli-broker"}) {
            const QString target = Program.File(QString::fromLatin1(program));
            ASSERT_TRUE(QFile::copy(QStringLiteral(KT_BIN_DIR "/") + QString::fromLatin1(program), target));
        }
        Program.Write(QStringLiteral("Ethernet_Update"), QByteArray(Updater_Script));
        QFile::setPermissions(Program.File(QStringLiteral("Ethernet_Update")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Program.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
    }
    void TearDown() override
    {
        // (the address of a device that vanished is gone already)
        for (const QString& address : Added)
            Ip({QStringLiteral("addr"), QStringLiteral("del"), address + QStringLiteral("/24"), QStringLiteral("dev"),
                QStringLiteral("kt-va")});
    }

    static void Ip(const QStringList& args)
    {
        QProcess ip;
        ip.setStandardErrorFile(QProcess::nullDevice());
        ip.start(QStringLiteral("ip"), args);
        ip.waitForFinished();
    }
    static QString Address(int octet) { return QStringLiteral("10.200.77.%1").arg(octet); }
    static QString Name(int octet) { return QStringLiteral("dev-%1").arg(octet); }

    void Make_Fleet(const QList<Device>& devices)
    {
        QByteArray sheet = "name,address\r\n";
        QByteArray behaviour;
        for (const Device& d : devices) {
            Par_Gen_Values v = test::Sound_Par_Gen(QString::number(Broker.Port));
            v.MQTT_Server_URL = QStringLiteral("127.0.0.1");
            v.MQTT_Client_ID = Name(d.octet);
            v.Ethernet_IP = {QStringLiteral("10"), QStringLiteral("200"), QStringLiteral("77"),
                             QString::number(d.octet)};
            const QString conf = Fleet.File(Name(d.octet));
            test::Write_Configuration(conf, v, {10});
            if (d.delivered) {
                const Update_Job job{Address(d.octet), Update_Option::Firmware_And_Configuration, true, {}, conf};
                Archive_Result a =
                    Archive_Update(conf, job, {}, QDateTime::currentDateTimeUtc().addDays(-1), {}, Address(d.octet));
                ASSERT_TRUE(a.error.isEmpty());
                ASSERT_TRUE(Record_Outcome(a.entry, {Program_Wait::Ended, 0, 1000}).isEmpty());
            }
            if (d.in_sheet)
                sheet += Name(d.octet).toUtf8() + ',' + Address(d.octet).toUtf8() + "\r\n";
            QByteArray then(d.then);
            if (then.endsWith("publish"))
                then += " plant/pub/1 " + QByteArray::number(Broker.Port);
            behaviour += Address(d.octet).toUtf8() + ' ' + then + '\n';
            if (d.answers)
                Bring_Up(d.octet);
        }
        Fleet.Write(QStringLiteral("sheet.csv"), sheet);
        Program.Write(QStringLiteral("devices.txt"), behaviour);
    }
    void Bring_Up(int octet)
    {
        Ip({QStringLiteral("addr"), QStringLiteral("add"), Address(octet) + QStringLiteral("/24"),
            QStringLiteral("dev"), QStringLiteral("kt-va")});
        Added.append(Address(octet));
    }

    test::Run_Result Cli(QStringList args)
    {
        QProcess process;
        process.start(Program.File(QStringLiteral("kt40518-cli")), args);
        test::Run_Result r;
        if (!process.waitForFinished(300000)) {
            ADD_FAILURE() << "kt40518-cli did not finish: " << args.join(u' ').toStdString();
            process.kill();
            process.waitForFinished();
            return r;
        }
        r.exit_code = process.exitCode();
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }
    QStringList Fleet_Args(const QStringList& more)
    {
        return QStringList{QStringLiteral("fleet-update"),     Fleet.Path(),
                           QStringLiteral("--sheet"),          Fleet.File(QStringLiteral("sheet.csv")),
                           QStringLiteral("--answer-within"),  QStringLiteral("3"),
                           QStringLiteral("--message-within"), QStringLiteral("3")} +
               more;
    }
    QStringList Updated() const
    {
        return QString::fromLatin1(Program.Read(QStringLiteral("updated.log"))).split(u'\n', Qt::SkipEmptyParts);
    }
    // The report as "name|outcome|post-flight" lines.
    QStringList Report() const
    {
        const Csv_Sheet csv = Read_Csv(Fleet.Read(Fleet_Report_File_Name));
        QStringList lines;
        for (qsizetype i = 1; i < csv.records.size(); ++i) {
            const QStringList& f = csv.records[i].fields;
            lines.append(f.value(0) + u'|' + f.value(2) + u'|' + f.value(3));
        }
        return lines;
    }

    test::Temp_Folder Program;
    test::Temp_Folder Fleet;
    test::Temp_Folder Broker_Dir;
    test::Test_Broker Broker;
    QStringList Added;
};

// A fleet with every kind of device, the changed ones updated canary first: the report says what
// happened to each, and only the devices that reached the updater were updated.
TEST_F(Fleet_Netns, ReportMatchesWhatHappened)
{
    Make_Fleet({
        {11, true, "0 publish", true, false}, // comes back and publishes
        {12, true, "0 publish", true, false},
        {13, true, "0 vanish", true, false},  // stops answering after its update
        {14, false, "0", true, false},        // silent from the start
        {15, true, "3", true, false},         // the updater fails
        {16, true, "0", true, false},         // comes back, never publishes
        {17, true, "0 publish", true, true},  // unchanged since its last update
        {18, true, "0 publish", false, false} // no address anywhere
    });
    const test::Run_Result dry = Cli(Fleet_Args({QStringLiteral("--only-changed"), QStringLiteral("--dry-run")}));
    EXPECT_EQ(dry.exit_code, 0) << dry.err.toStdString();
    EXPECT_TRUE(Updated().isEmpty()); // a dry run sends nothing
    const QString plan = QString::fromUtf8(dry.out);
    for (const char* row : {"dev-11  10.200.77.11 (sheet)", "dev-17  10.200.77.17 (sheet)", "dev-18  missing"})
        EXPECT_TRUE(plan.contains(QLatin1StringView(row))) << row << "\n" << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("update (canary)"))) << plan.toStdString();
    EXPECT_TRUE(plan.contains(QStringLiteral("dry run: 6 of 8 configurations would be updated"))) << plan.toStdString();
    // answers now: yes for 11, no for the silent 14
    for (const QString& line : plan.split(u'\n')) {
        if (line.startsWith(QStringLiteral("dev-14"))) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral(R"(first update\s+no\s)"))))
                << line.toStdString();
        }
        if (line.startsWith(QStringLiteral("dev-11"))) {
            EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral(R"(first update\s+yes\s)"))))
                << line.toStdString();
        }
    }

    const test::Run_Result run =
        Cli(Fleet_Args({QStringLiteral("--only-changed"), QStringLiteral("--max-failures"), QStringLiteral("10"),
                        QStringLiteral("--watch-broker"), QStringLiteral("--yes")}));
    EXPECT_EQ(run.exit_code, 1) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(Updated(), (QStringList{Address(11), Address(12), Address(13), Address(15), Address(16)}));
    const QStringList report = Report();
    ASSERT_EQ(report.size(), 8) << report.join(u'\n').toStdString();
    const QRegularExpression expected[] = {
        QRegularExpression(QStringLiteral(
            R"(^dev-11\|passed\|answered at 10\.200\.77\.11 after \d+ s; first message on plant/pub/1 after \d+ s$)")),
        QRegularExpression(QStringLiteral(
            R"(^dev-12\|passed\|answered at 10\.200\.77\.12 after \d+ s; first message on plant/pub/1 after \d+ s$)")),
        QRegularExpression(QStringLiteral(R"(^dev-13\|failed\|no answer at 10\.200\.77\.13 within 3 s$)")),
        QRegularExpression(QStringLiteral(R"(^dev-14\|failed\|$)")),
        QRegularExpression(QStringLiteral(R"(^dev-15\|failed\|$)")),
        QRegularExpression(QStringLiteral(
            R"(^dev-16\|failed\|answered at 10\.200\.77\.16 after \d+ s; no message on the publish topics within 3 s$)")),
        QRegularExpression(QStringLiteral(R"(^dev-17\|skipped: unchanged\|$)")),
        QRegularExpression(QStringLiteral(R"(^dev-18\|skipped: no address\|$)")),
    };
    for (qsizetype i = 0; i < report.size(); ++i)
        EXPECT_TRUE(expected[i].match(report[i]).hasMatch()) << report[i].toStdString();
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("Device Not Found!"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("The updater failed with exit code 3"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("completed; 4 failed"))) << out.toStdString();
    // the history of each updated device says how its post-flight went and where it answers
    const QList<History_Entry> h11 = List_History(Fleet.File(Name(11)));
    ASSERT_FALSE(h11.isEmpty());
    EXPECT_EQ(h11[0].post_flight, History_Entry::Post_Flight::Passed);
    EXPECT_EQ(h11[0].answers_at, Address(11));
    EXPECT_EQ(List_History(Fleet.File(Name(13)))[0].post_flight, History_Entry::Post_Flight::Failed);
    EXPECT_EQ(List_History(Fleet.File(Name(15)))[0].post_flight, History_Entry::Post_Flight::Not_Run);
    EXPECT_TRUE(List_History(Fleet.File(Name(14))).isEmpty());
}

// A failed canary stops the run; --max-failures stops it; a stopped run resumes by skipping the
// devices it updated.
TEST_F(Fleet_Netns, CanaryMaxFailuresAndResume)
{
    Make_Fleet({
        {21, true, "3", true, false},
        {22, true, "0", true, false},
        {23, true, "3", true, false},
        {24, false, "0", true, false},
        {25, true, "0", true, false},
    });
    const test::Run_Result canary = Cli(Fleet_Args({QStringLiteral("--yes")}));
    EXPECT_EQ(canary.exit_code, 1);
    EXPECT_EQ(Updated(), QStringList{Address(21)});
    EXPECT_TRUE(QString::fromUtf8(canary.out).contains(QStringLiteral("stopped: the canary failed")));
    EXPECT_EQ(Report(), (QStringList{QStringLiteral("dev-21|failed|"), QStringLiteral("dev-22|to do|"),
                                     QStringLiteral("dev-23|to do|"), QStringLiteral("dev-24|to do|"),
                                     QStringLiteral("dev-25|to do|")}));

    // the canary is now 22; 23 and the silent 24 make two failures
    QFile::remove(Program.File(QStringLiteral("updated.log")));
    const QStringList rest{QStringLiteral("--only"),         Name(22),
                           QStringLiteral("--only"),         Name(23),
                           QStringLiteral("--only"),         Name(24),
                           QStringLiteral("--only"),         Name(25),
                           QStringLiteral("--max-failures"), QStringLiteral("2"),
                           QStringLiteral("--yes")};
    const test::Run_Result stopped = Cli(Fleet_Args(rest));
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(Updated(), (QStringList{Address(22), Address(23)}));
    EXPECT_TRUE(QString::fromUtf8(stopped.out).contains(QStringLiteral("stopped: too many failures")));
    EXPECT_EQ(Report(), (QStringList{QStringLiteral("dev-22|passed|answered at 10.200.77.22 after 0 s"),
                                     QStringLiteral("dev-23|failed|"), QStringLiteral("dev-24|failed|"),
                                     QStringLiteral("dev-25|to do|")}));

    // resumed: 22 is done, the failures are tried again, 25 at last
    QFile::remove(Program.File(QStringLiteral("updated.log")));
    const test::Run_Result resumed = Cli(
        Fleet_Args({QStringLiteral("--only"), Name(25), QStringLiteral("--only"), Name(22), QStringLiteral("--yes")}));
    EXPECT_EQ(resumed.exit_code, 0) << resumed.out.toStdString();
    EXPECT_EQ(Updated(), QStringList{Address(25)});
    EXPECT_EQ(Report(), (QStringList{QStringLiteral("dev-25|passed|answered at 10.200.77.25 after 0 s"),
                                     QStringLiteral("dev-22|done earlier|")}));
}

// Interrupted while a device is updated, the run ends after that device; run again, it skips the
// devices it finished and updates each of the others once.
TEST_F(Fleet_Netns, InterruptAndResume)
{
    Make_Fleet({{31, true, "0", true, false},
                {32, true, "0", true, false},
                {33, true, "0", true, false},
                {34, true, "0", true, false}});
    QProcess process;
    process.start(Program.File(QStringLiteral("kt40518-cli")), Fleet_Args({QStringLiteral("--yes")}));
    ASSERT_TRUE(test::Wait_For([&] { return !Updated().isEmpty(); }, 60000));
    process.terminate(); // SIGTERM, as Ctrl-C's SIGINT: stop after the device being updated
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("stopped: interrupted")));
    const QStringList first = Updated();
    ASSERT_LT(first.size(), 4);
    // the devices that passed are in the progress; the one stopped by the interruption (its
    // post-flight cut short) is marked as being sent, for the resume to judge by its history
    QString error;
    const QStringList done = Read_Fleet_Progress(Fleet.Path(), error);
    EXPECT_LE(done.size(), first.size());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    const test::Run_Result resumed = Cli(Fleet_Args({QStringLiteral("--yes")}));
    EXPECT_EQ(resumed.exit_code, 0) << resumed.out.toStdString();
    QStringList all = Updated();
    EXPECT_EQ(all.size(), 4); // each device once
    all.removeDuplicates();
    EXPECT_EQ(all.size(), 4);
    int earlier = 0;
    for (const QString& line : Report())
        earlier += line.contains(QStringLiteral("|done earlier|"));
    EXPECT_EQ(earlier, first.size());
}

// The headless update: one line per step, a question it cannot ask without a terminal, exit 0 only
// when the updater ended with 0 and the post-flight passed.
TEST_F(Fleet_Netns, HeadlessUpdate)
{
    Make_Fleet(
        {{41, true, "0 publish", true, false}, {42, true, "0 vanish", true, false}, {43, true, "0", true, false}});
    const QStringList limits{QStringLiteral("--answer-within"), QStringLiteral("3"), QStringLiteral("--message-within"),
                             QStringLiteral("3")};
    const test::Run_Result refused =
        Cli(QStringList{QStringLiteral("update"), Fleet.File(Name(41)), QStringLiteral("--address"), Address(41)});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err.contains("standard input is not a terminal")) << refused.err.toStdString();
    const test::Run_Result fleet_refused = Cli(Fleet_Args({}));
    EXPECT_EQ(fleet_refused.exit_code, 1);
    EXPECT_TRUE(fleet_refused.err.contains("standard input is not a terminal")) << fleet_refused.err.toStdString();
    EXPECT_TRUE(Updated().isEmpty());

    const test::Run_Result ok =
        Cli(QStringList{QStringLiteral("update"), Fleet.File(Name(41)), QStringLiteral("--address"), Address(41),
                        QStringLiteral("--watch-broker"), QStringLiteral("--yes")} +
            limits);
    EXPECT_EQ(ok.exit_code, 0) << ok.out.toStdString() << ok.err.toStdString();
    QStringList steps;
    for (const QString& line : QString::fromUtf8(ok.out).split(u'\n', Qt::SkipEmptyParts))
        steps.append(line.section(u':', 0, 0));
    steps.removeDuplicates();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("pre-flight"), QStringLiteral("echo"), QStringLiteral("job file"),
                                  QStringLiteral("archive"), QStringLiteral("updater"), QStringLiteral("post-flight"),
                                  QStringLiteral("outcome")}))
        << ok.out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(post-flight: passed: answered at 10\.200\.77\.41 after \d+ s; )"
                                                  R"(first message on plant/pub/1 after \d+ s)"))
                    .match(QString::fromUtf8(ok.out))
                    .hasMatch())
        << ok.out.toStdString();

    // the watch connects under an identifier of its own, never the device's
    QString log;
    EXPECT_TRUE(test::Wait_For(
        [&] {
            log += Broker.Log();
            return log.contains(QStringLiteral(" as dev-41-pf"));
        },
        5000))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(" as dev-41 "))) << log.toStdString();

    // a retained message from before the update is old news, not the device coming back
    ASSERT_EQ(QProcess::execute(QStringLiteral("mosquitto_pub"),
                                {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                 QString::number(Broker.Port), QStringLiteral("-t"), QStringLiteral("plant/pub/1"),
                                 QStringLiteral("-r"), QStringLiteral("-m"), QStringLiteral("old")}),
              0);
    const test::Run_Result quiet =
        Cli(QStringList{QStringLiteral("update"), Fleet.File(Name(43)), QStringLiteral("--address"), Address(43),
                        QStringLiteral("--watch-broker"), QStringLiteral("--yes")} +
            limits);
    EXPECT_EQ(quiet.exit_code, 1);
    EXPECT_TRUE(quiet.out.contains("post-flight: failed: answered at 10.200.77.43 after 0 s; no message on the publish "
                                   "topics within 3 s"))
        << quiet.out.toStdString();

    const test::Run_Result gone = Cli(QStringList{QStringLiteral("update"), Fleet.File(Name(42)),
                                                  QStringLiteral("--address"), Address(42), QStringLiteral("--yes")} +
                                      limits);
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_TRUE(gone.out.contains("post-flight: failed: no answer at 10.200.77.42 within 3 s"))
        << gone.out.toStdString();
    EXPECT_TRUE(gone.out.contains("outcome: failed"));
    EXPECT_EQ(Updated(), (QStringList{Address(41), Address(43), Address(42)}));
}

} // namespace
} // namespace kt
