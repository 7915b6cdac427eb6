// SPDX-License-Identifier: MIT
// The steps of an update driven without any window: fake echo, fake launcher, fake clock.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "compiler/configuration.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "update/job_lock.h"
#include "update/update_history.h"
#include "update/update_job.h"
#include "update/update_session.h"
#include "update_config_files.h"
#include "update_fakes.h"

namespace kt {
namespace {

using Stop = Update_Result::Stop;

// A fresh temporary program folder for one run: a firmware file under MASTER, an exe folder used
// as both job and updater folder, and a configuration written into P. Each case builds its own, so
// one case's history, job file and lock never reach the next.
struct Session_Folder {
    Session_Folder()
    {
        // The master folder must hold this firmware file; the refusal test removes it to make the
        // pre-flight refuse.
        Dir.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        QDir().mkpath(Dir.File(QStringLiteral("exe")));
        test::Write_Configuration(Dir.File(QStringLiteral("P")), test::Sound_Par_Gen());
    }
    Update_Request Request(const QString& host = QStringLiteral("127.0.0.1")) const
    {
        Update_Request request;
        request.host = host;
        request.option = Update_Option::Firmware_And_Configuration;
        request.read_back = true;
        request.master_dir = Dir.File(QStringLiteral("MASTER"));
        request.conf_dir = Dir.File(QStringLiteral("P"));
        request.job_dir = Dir.File(QStringLiteral("exe"));
        request.updater_dir = Dir.File(QStringLiteral("exe"));
        return request;
    }
    test::Temp_Folder Dir;
    String_Table Strings;
};

TEST(UpdateSession, EachWayAnUpdateEnds)
{
    // One way a run ends: the echo script, how long the fake updater runs, and the stop, wait
    // state and outcome text expected. An empty outcome is expected when the updater never starts.
    struct Case {
        const char* what;
        const char* echo; // the echo script
        int ends_after;   // looks before the updater ends; -1: never
        std::optional<int> exit_code;
        Stop stop;
        Program_Wait wait;
        const char* outcome;
    };
    // With the script S the device stays silent, so the run stops as Not_Found before anything is
    // launched and the outcome stays empty. An ends_after of -1 keeps the updater running until
    // the session gives up with Time_Limit and no exit code.
    const Case cases[] = {
        {"success", "R", 300, 0, Stop::None, Program_Wait::Ended,
         "The updater finished (exit code 0) after 3 s\nPost-flight: answered at 192.168.0.10 after 0 s"},
        {"no answer", "S", 0, 0, Stop::Not_Found, Program_Wait::Not_Started, ""},
        {"updater fails", "R", 120, 3, Stop::None, Program_Wait::Ended,
         "The updater failed with exit code 3 after 1 s"},
        {"time-out", "R", -1, std::nullopt, Stop::None, Program_Wait::Time_Limit,
         "The updater is still running after 150 s; the configurator stopped waiting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session_Folder folder;
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QString::fromLatin1(c.echo));
        test::Fake_Launcher launcher;
        // Sets how many looks the fake launcher answers as still running, and the exit code it
        // reports once it ends.
        launcher.Ends_After = c.ends_after;
        launcher.Exit_Code = c.exit_code;
        QList<Update_Stage> stages;
        int preflights = 0;
        qint64 last_waited = -1;
        // The time callback returns this fixed moment, and the history entry must carry exactly
        // it.
        const QDateTime when = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
        // Callbacks are given by position: stage changes, the pre-flight report, the waited time
        // and the current time are caught, and the empty braces leave the other slots unset.
        Update_Session session(folder.Strings, echo, clock, launcher,
                               {[&](Update_Stage stage) { stages.append(stage); },
                                [&](const Preflight_Report&) { ++preflights; },
                                {},
                                [&](qint64 waited_ms) { last_waited = waited_ms; },
                                [&] { return when; },
                                {},
                                {}});
        const Update_Request request = folder.Request();
        const Update_Result result = session.Run(request);

        EXPECT_EQ(result.stop, c.stop);
        // The pre-flight report arrives exactly once in every case, even when the device is not
        // found.
        EXPECT_EQ(preflights, 1);
        EXPECT_FALSE(session.Busy());
        const QString job_path = QDir(request.job_dir).filePath(Update_Job_File_Name);
        const QList<History_Entry> history = List_History(request.conf_dir);
        // A device that never answers stops after Checking: nothing is launched, no job file is
        // written and no history entry is made, so the result does not count as reaching the
        // device.
        if (c.stop == Stop::Not_Found) {
            EXPECT_EQ(result.message, QStringLiteral("Device Not Found!"));
            EXPECT_EQ(stages, (QList<Update_Stage>{Update_Stage::Checking, Update_Stage::Idle}));
            EXPECT_TRUE(launcher.Started.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(job_path));
            EXPECT_TRUE(history.isEmpty());
            EXPECT_FALSE(result.Reached_Device());
            continue;
        }
        EXPECT_TRUE(result.message.isEmpty());
        EXPECT_TRUE(result.Reached_Device());
        // Checking drops back to Idle before Waiting begins, and every run that reached the
        // updater ends in Idle.
        QList<Update_Stage> expected_stages{Update_Stage::Checking, Update_Stage::Idle, Update_Stage::Waiting};
        if (c.exit_code == 0) // the post-flight follows an updater that ended with 0 only
            expected_stages.append(Update_Stage::Post_Flight);
        expected_stages.append(Update_Stage::Idle);
        EXPECT_EQ(stages, expected_stages);
        ASSERT_EQ(launcher.Started.size(), 1);
        EXPECT_EQ(launcher.Started[0], Updater_Program_Path(request.updater_dir));
        EXPECT_EQ(result.run.wait, c.wait);
        EXPECT_EQ(result.run.exit_code, c.exit_code);
        EXPECT_GE(last_waited, 0);
        EXPECT_EQ(result.outcome, QString::fromUtf8(c.outcome));
        // the job file names the address and the configuration's images, byte for byte as built
        const Update_Job expected{request.host, request.option, true, request.master_dir, request.conf_dir};
        // The expected job repeats the request's host, option and folders with read-back on; the
        // result carries the same bytes as the file written.
        EXPECT_EQ(folder.Dir.Read(QStringLiteral("exe/") + Update_Job_File_Name), Build_Update_Job(expected));
        EXPECT_EQ(result.job_file, Build_Update_Job(expected));
        // one entry in the history, at the given time, with the updater's outcome
        ASSERT_EQ(history.size(), 1);
        ASSERT_TRUE(result.archived.has_value());
        EXPECT_EQ(history[0].id, result.archived->id);
        EXPECT_EQ(history[0].time, when);
        EXPECT_EQ(history[0].exit_code, c.exit_code);
        // Only Ended and Time_Limit can reach here, since the Not_Started case left the loop
        // above.
        EXPECT_EQ(history[0].result,
                  c.wait == Program_Wait::Ended ? History_Entry::Result::Ended : History_Entry::Result::Time_Limit);
    }
}

TEST(UpdateSession, RefusalsBeforeTheUpdater)
{
    // Each row refuses before the updater and gives how many echoes are made first, which pins the
    // order of the checks. A missing firmware file and a broadcast address both refuse before any
    // echo; an echo that cannot be made refuses after one.
    struct Case {
        const char* what;
        const char* host;
        const char* echo;
        bool firmware;
        Stop stop;
        int echoes;
    };
    const Case cases[] = {
        {"firmware missing", "127.0.0.1", "R", false, Stop::Preflight, 0},
        {"broadcast address", "255.255.255.255", "R", true, Stop::Address_Error, 0},
        {"echo cannot be made", "127.0.0.1", "F", true, Stop::Echo_Error, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session_Folder folder;
        // Removing the firmware file is what turns the first row into a pre-flight refusal.
        if (!c.firmware)
            QFile::remove(folder.Dir.File(QStringLiteral("MASTER/Sim40518.sim")));
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QString::fromLatin1(c.echo));
        test::Fake_Launcher launcher;
        Update_Session session(folder.Strings, echo, clock, launcher);
        const Update_Result result = session.Run(folder.Request(QString::fromLatin1(c.host)));
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_FALSE(result.message.isEmpty());
        EXPECT_EQ(echo.Calls, c.echoes);
        EXPECT_TRUE(launcher.Started.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder.Dir.File(QStringLiteral("exe/") + Update_Job_File_Name)));
        // The history of P stays empty, so a refused run records nothing.
        EXPECT_TRUE(List_History(folder.Dir.File(QStringLiteral("P"))).isEmpty());
    }
}

// The pre-flight loads the documents once for all its lines, and another typed address changes
// the address line only, without reading anything again.
TEST(UpdateSession, AddressChangeRecomputesOnlyTheAddressLine)
{
    Session_Folder folder;
    int loads = 0;
    Update_Request request = folder.Request(QStringLiteral("10.0.0.7"));
    // A counting loader wraps Load_Configuration, so the test sees how often the documents are
    // read.
    request.loader = [&loads](const QString& par_gen, const QString& topics) {
        ++loads;
        return Load_Configuration(par_gen, topics);
    };
    test::Fake_Clock clock;
    test::Script_Echo echo(clock, QStringLiteral("R"));
    test::Fake_Launcher launcher;
    Update_Session session(folder.Strings, echo, clock, launcher);
    Preflight_Report report = session.Preflight(request);
    EXPECT_EQ(loads, 1);
    ASSERT_TRUE(report.addresses.has_value());
    const QList<Preflight_Line> before = report.lines;
    ASSERT_EQ(before.last().topic, Preflight_Line::Topic::Address);
    EXPECT_EQ(before.last().mark, Preflight_Line::Mark::Warning);

    // Set_Target rewrites the report in place for a new host; the load count stays at 1 and only
    // the last line's text changes.
    report.Set_Target(QStringLiteral("192.168.0.10"), folder.Strings);
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(report.lines.size(), before.size());
    // Every line but the last (the address line) must keep its text; the bound i + 1 < size leaves
    // that line out.
    for (qsizetype i = 0; i + 1 < before.size(); ++i)
        EXPECT_EQ(report.lines[i].text, before[i].text);
    EXPECT_EQ(report.lines.last().text, QStringLiteral("The device keeps the address 192.168.0.10"));
    // the same line as a full pre-flight for that address gives
    request.host = QStringLiteral("192.168.0.10");
    // A fresh pre-flight for that host must give the same address line Set_Target produced, so the
    // two paths cannot drift apart.
    EXPECT_EQ(session.Preflight(request).lines.last().text, report.lines.last().text);
    // an address that is not numeric has no line; the echo check reports it
    report.Set_Target(QStringLiteral("192.168.0."), folder.Strings);
    // For a host that is not numeric the address line is dropped, so the report is one line
    // shorter and ends with another topic.
    EXPECT_EQ(report.lines.size(), before.size() - 1);
    EXPECT_NE(report.lines.last().topic, Preflight_Line::Topic::Address);
}

// A broker watch that plays a part: how its start goes, the link it reports and after how many
// polls the device's first message arrives (-1: never).
class Fake_Watch final : public Message_Watch {
  public:
    // Records each start's folder and resets the poll count, so messages are timed from Start. A
    // non-empty Start_Refusal is handed back as the reason, and the start then fails.
    bool Start(const QString& conf_dir, QString& why) override
    {
        Started_With.append(conf_dir);
        Polls = 0;
        why = Start_Refusal;
        return Start_Refusal.isEmpty();
    }
    void Poll() override { ++Polls; }
    Link State() const override { return Link_State; }
    QString Unreachable_Reason() const override { return QStringLiteral("connection refused"); }
    QString First_Topic() const override
    {
        // Returns a topic only once Polls exceeds Arrives_After: with 0 the first Poll brings it,
        // with 180 the 181st, and with -1 none ever does.
        return Arrives_After >= 0 && Polls > Arrives_After ? QStringLiteral("plant/line1/temp") : QString();
    }
    // Counts stops, so a test can tell a stopped watch from one that was never stopped.
    void Stop() override { ++Stops; }

    QString Start_Refusal;
    // Connected by default; the Unreachable case expects Unreachable_Reason's words in the
    // post-flight text instead of a watched message.
    Link Link_State = Link::Connected;
    int Arrives_After = -1;
    int Polls = 0;
    int Stops = 0;
    QStringList Started_With;
};

// After the updater ends with 0 the session echoes the address the images give until the device
// answers or the limit passes, and with a watch waits for its first message; the outcome line and
// the history entry say how it went.
TEST(UpdateSession, PostFlightWatchesTheDeviceComeBack)
{
    using Link = Message_Watch::Link;
    // One post-flight scenario: the echo script, whether a watch is given and how it behaves, and
    // the text and verdict expected.
    struct Case {
        const char* what;
        const char* echo; // the first two replies are the check before the update
        bool watch;
        Link link;
        int arrives_after; // polls
        const char* refusal;
        bool passed;
        const char* text;
    };
    // The verdicts follow a rule. A broker that cannot be reached, or that has nothing to watch,
    // still passes because the device answered. A connected broker with no message within the
    // limit fails. A silent device fails on the echo alone, and its text says nothing of messages.
    const Case cases[] = {
        {"answers after two silent requests", "RRSSR", false, Link::Connected, -1, "", true,
         "answered at 192.168.0.10 after 3 s"},
        {"never answers again", "RRS", false, Link::Connected, -1, "", false, "no answer at 192.168.0.10 within 5 s"},
        {"echo cannot be made", "RRF", false, Link::Connected, -1, "", false,
         "the echo check at 192.168.0.10 could not be made: sockets refused"},
        {"first message", "R", true, Link::Connected, 180, "", true,
         "answered at 192.168.0.10 after 0 s; first message on plant/line1/temp after 2 s"},
        {"message before the answer", "RRSR", true, Link::Connected, 0, "", true,
         "answered at 192.168.0.10 after 1 s; first message on plant/line1/temp after 0 s"},
        {"connected, never publishes", "R", true, Link::Connected, -1, "", false,
         "answered at 192.168.0.10 after 0 s; no message on the publish topics within 2 s"},
        {"broker unreachable", "R", true, Link::Unreachable, -1, "", true,
         "answered at 192.168.0.10 after 0 s; the broker cannot be reached from this PC (connection refused); "
         "first message not watched"},
        {"nothing to watch", "R", true, Link::Connected, -1, "no publish topics", true,
         "answered at 192.168.0.10 after 0 s; first message not watched: no publish topics"},
        {"silent device is not watched for messages", "RRS", true, Link::Connected, 0, "", false,
         "no answer at 192.168.0.10 within 5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session_Folder folder;
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QString::fromLatin1(c.echo));
        test::Fake_Launcher launcher;
        Fake_Watch watch;
        watch.Link_State = c.link;
        watch.Arrives_After = c.arrives_after;
        watch.Start_Refusal = QString::fromLatin1(c.refusal);
        QList<Post_Flight_Progress> progress;
        Update_Session::Callbacks calls;
        calls.post_flight = [&](const Post_Flight_Progress& p) { progress.append(p); };
        Update_Session session(folder.Strings, echo, clock, launcher, calls);
        Update_Request request = folder.Request();
        // Short limits keep the fake waits small; 5000 ms shows as "within 5 s" and 2000 ms as
        // "within 2 s" in the texts above.
        request.post_flight.echo_limit_ms = 5000;
        request.post_flight.message_limit_ms = 2000;
        // With a null watch the post-flight checks the echo only.
        request.post_flight.watch = c.watch ? &watch : nullptr;
        const Update_Result result = session.Run(request);

        ASSERT_TRUE(result.post_flight.ran);
        EXPECT_EQ(result.post_flight.text, QString::fromLatin1(c.text));
        EXPECT_EQ(result.post_flight.Passed(), c.passed);
        EXPECT_EQ(result.Passed(), c.passed);
        EXPECT_EQ(result.outcome, QStringLiteral("The updater finished (exit code 0) after 0 s\nPost-flight: ") +
                                      QString::fromLatin1(c.text));
        // every post-flight echo goes to the address the images give, never to the one updated
        EXPECT_EQ(echo.Hosts.mid(2),
                  QStringList(QList<QString>(echo.Hosts.size() - 2, QStringLiteral("192.168.0.10"))));
        if (c.watch) {
            // Every watch case starts the watch once with the configuration folder, the
            // silent-device case included.
            EXPECT_EQ(watch.Started_With, QStringList{request.conf_dir});
            // A watch that refused to start is never stopped; one that started is stopped exactly
            // once.
            EXPECT_EQ(watch.Stops, c.refusal[0] ? 0 : 1);
        }
        // the limits are respected and progress is told while waiting
        EXPECT_LE(clock.Now - 1000, 5000 + 2000 + Echo_Timeout_Ms + 1000);
        // Progress is only required when the script holds a silent reply, that is, when there was
        // some waiting to report.
        if (QString::fromLatin1(c.echo).contains(u'S')) {
            EXPECT_FALSE(progress.isEmpty());
        }
        for (const Post_Flight_Progress& p : progress)
            EXPECT_LE(p.waited_ms, p.limit_ms);

        const QList<History_Entry> history = List_History(request.conf_dir);
        ASSERT_EQ(history.size(), 1);
        // The history keeps the address the images give, the one the post-flight echoed, and the
        // post-flight text word for word.
        EXPECT_EQ(history[0].answers_at, QStringLiteral("192.168.0.10"));
        EXPECT_EQ(history[0].post_flight,
                  c.passed ? History_Entry::Post_Flight::Passed : History_Entry::Post_Flight::Failed);
        EXPECT_EQ(history[0].post_flight_text, QString::fromLatin1(c.text));
    }
}

// No post-flight after an updater that failed, ran out of time or could not start, nor when it is
// switched off; such an update never counts as passed.
TEST(UpdateSession, NoPostFlightWithoutASuccessfulUpdater)
{
    // A run that must not reach the post-flight: whether the updater can start, how it ends, and
    // whether the post-flight is enabled.
    struct Case {
        const char* what;
        bool startable;
        int ends_after;
        std::optional<int> code;
        bool enabled;
    };
    // "cannot start" keeps exit code 0 so that only Startable prevents the post-flight, and
    // "switched off" ends with 0 so that only enabled does.
    const Case cases[] = {
        {"exit code 3", true, 0, 3, true},
        {"never ends", true, -1, std::nullopt, true},
        {"cannot start", false, 0, 0, true},
        {"switched off", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session_Folder folder;
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QStringLiteral("R"));
        test::Fake_Launcher launcher;
        launcher.Startable = c.startable;
        launcher.Ends_After = c.ends_after;
        launcher.Exit_Code = c.code;
        Fake_Watch watch;
        Update_Session session(folder.Strings, echo, clock, launcher);
        Update_Request request = folder.Request();
        request.post_flight.enabled = c.enabled;
        request.post_flight.watch = &watch;
        const Update_Result result = session.Run(request);
        EXPECT_FALSE(result.post_flight.ran);
        EXPECT_FALSE(result.Passed());
        EXPECT_EQ(echo.Calls, 2); // the check before the update only
        EXPECT_TRUE(watch.Started_With.isEmpty());
        EXPECT_FALSE(result.outcome.contains(QStringLiteral("Post-flight")));
        const QList<History_Entry> history = List_History(request.conf_dir);
        ASSERT_EQ(history.size(), 1);
        // The entry is still written, with the post-flight marked as not run.
        EXPECT_EQ(history[0].post_flight, History_Entry::Post_Flight::Not_Run);
    }
}

} // namespace
} // namespace kt

namespace kt {
namespace {

// Each step before the updater that refuses stops the update with its own reason, and nothing is
// sent: no job file, no updater, no history entry.
TEST(UpdateSessionGuard, EveryRefusalBeforeTheUpdaterSendsNothing)
{
    // A refusal the session must meet: prepare spoils the folder or takes the lock first,
    // interrupt makes the interrupted callback answer true, and message is a piece the refusal
    // text must contain.
    struct Case {
        const char* what;
        // Receives the lock holder by reference, so a lock taken here stays held through the run
        // and is released only when held goes out of scope at the end of the iteration.
        std::function<void(Session_Folder&, std::unique_ptr<Job_Lock>&)> prepare;
        bool interrupt;
        Stop stop;
        const char* message; // a part of the message
    };
    const auto conf = [](Session_Folder& f, const char* name) {
        return f.Dir.File(QStringLiteral("P/") + QString::fromLatin1(name));
    };
    const Case cases[] = {
        {"another update holds the job file",
         [](Session_Folder& f, std::unique_ptr<Job_Lock>& held) {
             // A holder that describes another update; the expected message names its
             // configuration and address, followed by "since ".
             Job_Holder other;
             other.configuration = QStringLiteral("/plant/Line 2");
             other.address = QStringLiteral("10.0.0.2");
             other.pid = 777;
             std::optional<Job_Holder> busy;
             QString error;
             // Takes the lock in exe before the session does; on failure, ASSERT_TRUE inside the
             // lambda ends only this void lambda.
             held = Job_Lock::Try_Take(f.Dir.File(QStringLiteral("exe")), other, &busy, &error);
             ASSERT_TRUE(held) << error.toStdString();
         },
         false, Stop::Busy, "/plant/Line 2, address 10.0.0.2, since "},
        {"the lock file is a link",
         [](Session_Folder& f, std::unique_ptr<Job_Lock>&) {
             // The lock file's path is made a symbolic link to a path that does not exist, and the
             // session must refuse to use it.
             ASSERT_TRUE(QFile::link(f.Dir.File(QStringLiteral("elsewhere")),
                                     f.Dir.File(QStringLiteral("exe/Ethernet_Update.lock"))));
         },
         false, Stop::Lock_Error, "it is a symbolic link"},
        {"the compile refuses ParGen.xml",
         [&](Session_Folder& f, std::unique_ptr<Job_Lock>&) {
             QFile file(conf(f, "ParGen.xml"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // An unclosed element makes the document unreadable, and the compile's refusal names
             // the file.
             file.write("<ParGen><not closed>");
         },
         false, Stop::Compile, "ParGen.xml"},
        {"a finding check calls an error",
         [](Session_Folder& f, std::unique_ptr<Job_Lock>&) {
             // A configuration with a value that the finding checks count as one error; the
             // message reports that count.
             test::Write_Configuration(f.Dir.File(QStringLiteral("P")), test::Sound_Par_Gen(QStringLiteral("99999")));
         },
         false, Stop::Preflight, "1 errors"},
        {"the history is a link",
         [&](Session_Folder& f, std::unique_ptr<Job_Lock>&) {
             QDir().mkpath(f.Dir.File(QStringLiteral("other-history")));
             // The history folder points through a link to other-history; a later check shows
             // nothing was written through it.
             ASSERT_TRUE(QFile::link(f.Dir.File(QStringLiteral("other-history")), conf(f, "history")));
         },
         false, Stop::Not_Recorded, "symbolic link"},
        {"the history is a file",
         [&](Session_Folder& f, std::unique_ptr<Job_Lock>&) {
             f.Dir.Write(QStringLiteral("P/history"), QByteArray("not a folder"));
         },
         false, Stop::Not_Recorded, "history"},
        {"interrupted before the updater", [](Session_Folder&, std::unique_ptr<Job_Lock>&) {}, true, Stop::Interrupted,
         "nothing was sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session_Folder folder;
        std::unique_ptr<Job_Lock> held;
        c.prepare(folder, held);
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QStringLiteral("R"));
        test::Fake_Launcher launcher;
        Update_Session::Callbacks calls;
        // Only the last row answers true, and it must stop the run before the updater with a
        // message that nothing was sent.
        calls.interrupted = [&] { return c.interrupt; };
        Update_Session session(folder.Strings, echo, clock, launcher, calls);
        const Update_Result result = session.Run(folder.Request());
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_TRUE(result.message.contains(QString::fromUtf8(c.message))) << result.message.toStdString();
        EXPECT_TRUE(launcher.Started.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder.Dir.File(QStringLiteral("exe/") + Update_Job_File_Name)));
        EXPECT_TRUE(QDir(folder.Dir.File(QStringLiteral("other-history"))).isEmpty());
        // List_History is read only where the history is not a link; in the link case the empty
        // other-history folder checked above stands in its place.
        if (!QFileInfo(folder.Dir.File(QStringLiteral("P/history"))).isSymLink()) {
            EXPECT_TRUE(List_History(folder.Dir.File(QStringLiteral("P"))).isEmpty());
        }
        // The lock remains only when the case itself holds it: the session leaves the other
        // update's lock in place and holds none of its own after a refusal.
        EXPECT_EQ(Job_Lock_Holder(folder.Dir.File(QStringLiteral("exe"))).has_value(), held != nullptr);
    }
}

// A fleet's send judges the device's last entry once it holds the lock: an entry still pending
// then belongs to an update that no longer runs, so the device is left alone unless a send is
// asked for all the same (a single update, or a retry).
TEST(UpdateSessionGuard, AnEntryLeftPendingIsLeftAloneWhenAsked)
{
    for (const bool leave : {true, false}) {
        SCOPED_TRACE(leave ? "left alone" : "sent all the same");
        Session_Folder folder;
        Update_Job earlier;
        earlier.ip_address = QStringLiteral("127.0.0.1");
        earlier.option = Update_Option::Configuration;
        earlier.conf_dir = folder.Dir.File(QStringLiteral("P"));
        earlier.master_dir = folder.Dir.File(QStringLiteral("MASTER"));
        // An entry archived with no outcome recorded stays pending.
        const Archive_Result pending = Archive_Update(earlier.conf_dir, earlier, Build_Update_Job(earlier),
                                                      QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC));
        ASSERT_TRUE(pending.error.isEmpty()) << pending.error.toStdString();
        test::Fake_Clock clock;
        test::Script_Echo echo(clock, QStringLiteral("R"));
        test::Fake_Launcher launcher;
        Update_Session session(folder.Strings, echo, clock, launcher);
        Update_Request request = folder.Request();
        request.leave_interrupted = leave;
        const Update_Result result = session.Run(request);
        // Leaving the device alone starts nothing and adds no entry; sending anyway adds a second
        // entry beside the pending one.
        if (leave) {
            EXPECT_EQ(result.stop, Stop::Left_Interrupted);
            EXPECT_TRUE(result.message.contains(QStringLiteral("not known whether the device got the images")));
            EXPECT_TRUE(launcher.Started.isEmpty());
            EXPECT_EQ(List_History(earlier.conf_dir).size(), 1);
        } else {
            EXPECT_EQ(result.stop, Stop::None);
            EXPECT_EQ(launcher.Started.size(), 1);
            EXPECT_EQ(List_History(earlier.conf_dir).size(), 2);
        }
        EXPECT_FALSE(Job_Lock_Holder(folder.Dir.File(QStringLiteral("exe"))).has_value());
    }
}

// The images sent are compiled from the documents as they are when the update starts, and the
// history entry holds those very documents and images; the updater runs in the job folder, in a
// process group of its own, holding the lock. A resend compiles nothing.
TEST(UpdateSessionGuard, CompilesBeforeSendingAndRecordsWhatWasCompiled)
{
    Session_Folder folder;
    const QString conf = folder.Dir.File(QStringLiteral("P"));
    // the documents change after the last compile: the images in bin are stale
    ASSERT_TRUE(
        Write_Par_Gen(QDir(conf).filePath(QStringLiteral("ParGen.xml")), test::Sound_Par_Gen(QStringLiteral("8883")))
            .isEmpty());
    // The image on disk before the run, compiled from the documents as they were before the write
    // above.
    const QByteArray stale = folder.Dir.Read(QStringLiteral("P/bin/bank2.bin"));

    test::Fake_Clock clock;
    test::Script_Echo echo(clock, QStringLiteral("R"));
    test::Fake_Launcher launcher;
    std::optional<Job_Holder> holder_while_running;
    // On_Start runs when the updater is launched, so it captures who holds the lock at that
    // moment.
    launcher.On_Start = [&] { holder_while_running = Job_Lock_Holder(folder.Dir.File(QStringLiteral("exe"))); };
    Update_Session session(folder.Strings, echo, clock, launcher);
    const Update_Result result = session.Run(folder.Request());
    ASSERT_EQ(result.stop, Stop::None) << result.message.toStdString();
    ASSERT_TRUE(result.archived);

    // A separate load of the documents as they are now gives the images the update should have
    // compiled.
    const Loaded_Configuration now(QDir(conf).filePath(QStringLiteral("ParGen.xml")),
                                   QDir(conf).filePath(Topic_Document_Name));
    const QByteArray fresh = now.Built().images.bank2;
    // The changed value lies in bank2, so a fresh compile must differ from the stale image.
    EXPECT_TRUE(fresh != stale) << "the port lives in the MQTT area";
    EXPECT_TRUE(folder.Dir.Read(QStringLiteral("P/bin/bank2.bin")) == fresh);
    const QDir entry(result.archived->folder);
    QFile sent(entry.filePath(QStringLiteral("bin/bank2.bin")));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sent.readAll() == fresh);
    QFile document(entry.filePath(QStringLiteral("ParGen.xml")));
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    // The archived ParGen.xml matches the document bytes that the separate load read.
    EXPECT_EQ(document.readAll(), *now.Par_Gen().bytes);

    // the lock was held while the updater ran, naming the entry sent; it is free afterwards
    ASSERT_TRUE(holder_while_running);
    // The holder recorded while the updater ran names the archived entry and the request's host.
    EXPECT_EQ(holder_while_running->entry_id, result.archived->id);
    EXPECT_EQ(holder_while_running->address, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(Job_Lock_Holder(folder.Dir.File(QStringLiteral("exe"))));

    // a resend of that entry sends its archived images: the configuration's bin is not rewritten
    ASSERT_TRUE(
        Write_Par_Gen(QDir(conf).filePath(QStringLiteral("ParGen.xml")), test::Sound_Par_Gen(QStringLiteral("1884")))
            .isEmpty());
    Update_Request resend = folder.Request();
    // Resending the archived entry after ParGen.xml changed again must leave bin as the first run
    // compiled it, which shows nothing was compiled.
    resend.resend = *result.archived;
    const Update_Result again = session.Run(resend);
    ASSERT_EQ(again.stop, Stop::None) << again.message.toStdString();
    EXPECT_TRUE(folder.Dir.Read(QStringLiteral("P/bin/bank2.bin")) == fresh);
}

} // namespace
} // namespace kt
