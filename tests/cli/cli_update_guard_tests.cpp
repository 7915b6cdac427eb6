// SPDX-License-Identifier: MIT
// kt40518-cli update as a whole, guarding what it sends: one update at a time through the job
// file's lock (two commands started together never swap their jobs; a holder killed with SIGKILL
// frees the lock; a busy job file is named, waited for or refused), and a Ctrl-C on the terminal or
// a SIGINT to the command's process group never reaches the updater. The devices are loopback
// addresses (127.0.0.31, 127.0.0.32); the updater is a stand-in script that notes what it read.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_folder.h"
#include "update/job_lock.h"
#include "update/update_history.h"
#include "update_config_files.h"
#include "wait_until.h"

namespace kt {
namespace {

// The stand-in updater: it reads the job file from its current folder (the job folder), notes its
// process, folder, the address and the images the job names, waits as long as hold.txt says, and
// notes that it ended.
const char Updater_Script[] = R"sh(#!/bin/sh
ip=$(sed -n 's:.*<IP_Address_Dev>\(.*\)</IP_Address_Dev>.*:\1:p' Ethernet_Update.xml | head -1)
images=$(grep -o '[^<>"]*/bank[12]\.bin' Ethernet_Update.xml | tr '\n' ' ')
echo "start $$ $(pwd) $ip $images" >> updater.log
sleep "$(cat hold.txt 2>/dev/null || echo 0)"
echo "end $$" >> updater.log
exit 0
)sh";

class Update_Guard : public testing::Test {
  protected:
    void SetUp() override
    {
        for (const char* program : {"kt40518-cli", "kt40518-cli-broker"}) {
            const QString from = QStringLiteral(KT_BIN_DIR "/") + QString::fromLatin1(program);
            if (QFileInfo::exists(from)) {
                ASSERT_TRUE(QFile::copy(from, Program.File(QString::fromLatin1(program))));
            }
        }
        Program.Write(QStringLiteral("Ethernet_Update"), QByteArray(Updater_Script));
        QFile::setPermissions(Program.File(QStringLiteral("Ethernet_Update")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Program.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        for (const int octet : {31, 32}) {
            Par_Gen_Values v = test::Sound_Par_Gen();
            v.Ethernet_IP = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QString::number(octet)};
            test::Write_Configuration(Conf(octet), v);
        }
        Hold(QByteArray("0.2"));
    }

    QString Conf(int octet) const { return Confs.File(QStringLiteral("line-%1").arg(octet)); }
    static QString Address(int octet) { return QStringLiteral("127.0.0.%1").arg(octet); }
    void Hold(const QByteArray& seconds) const { Program.Write(QStringLiteral("hold.txt"), seconds); }
    QString Cli() const { return Program.File(QStringLiteral("kt40518-cli")); }
    QStringList Args(int octet, const QStringList& more = {}) const
    {
        return QStringList{QStringLiteral("update"),
                           Conf(octet),
                           QStringLiteral("--address"),
                           Address(octet),
                           QStringLiteral("--option"),
                           QStringLiteral("2"),
                           QStringLiteral("--answer-within"),
                           QStringLiteral("5"),
                           QStringLiteral("--yes")} +
               more;
    }
    QStringList Log() const
    {
        return QString::fromUtf8(Program.Read(QStringLiteral("updater.log"))).split(u'\n', Qt::SkipEmptyParts);
    }

    test::Temp_Folder Program;
    test::Temp_Folder Confs;
};

struct Finished {
    int exit_code = -1;
    QString out, err;
};

Finished Wait_For(QProcess& p)
{
    Finished f;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "kt40518-cli did not finish normally";
        p.kill();
        p.waitForFinished();
        return f;
    }
    f.exit_code = p.exitCode();
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

// Two updates started together, many seeded rounds: each updater reads its own job (its address
// with its own configuration's images), never two updaters at once, and each history entry holds
// the job that was sent.
TEST_F(Update_Guard, TwoUpdatesStartedTogetherNeverSwapTheirJobs)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    constexpr int Rounds = 6;
    for (int round = 0; round < Rounds; ++round) {
        QProcess first, second;
        first.start(Cli(), Args(31, {QStringLiteral("--wait"), QStringLiteral("60")}));
        QThread::msleep(random.bounded(60));
        second.start(Cli(), Args(32, {QStringLiteral("--wait"), QStringLiteral("60")}));
        const Finished a = Wait_For(first);
        const Finished b = Wait_For(second);
        ASSERT_EQ(a.exit_code, 0) << a.out.toStdString() << a.err.toStdString();
        ASSERT_EQ(b.exit_code, 0) << b.out.toStdString() << b.err.toStdString();
        EXPECT_TRUE(a.out.contains(u"outcome: passed"));
        EXPECT_TRUE(b.out.contains(u"outcome: passed"));
    }

    // The log alternates start and end: never two updaters at once.
    const QStringList log = Log();
    ASSERT_EQ(log.size(), 4 * Rounds) << log.join(u'\n').toStdString();
    QMap<QString, int> per_address;
    for (qsizetype i = 0; i < log.size(); i += 2) {
        const QStringList start = log[i].split(u' ', Qt::SkipEmptyParts);
        ASSERT_GE(start.size(), 6) << log[i].toStdString();
        EXPECT_EQ(start[0], QStringLiteral("start"));
        EXPECT_EQ(log[i + 1], QStringLiteral("end ") + start[1]) << "two updaters at once";
        EXPECT_EQ(QDir(start[2]).canonicalPath(), QDir(Program.Path()).canonicalPath()) << "its working folder";
        const int octet = start[3] == Address(31) ? 31 : 32;
        ++per_address[start[3]];
        for (const QString& image : start.mid(4))
            EXPECT_TRUE(image.startsWith(QDir::toNativeSeparators(Conf(octet)) + u'/'))
                << start[3].toStdString() << " got " << image.toStdString();
    }
    EXPECT_EQ(per_address.value(Address(31)), Rounds);
    EXPECT_EQ(per_address.value(Address(32)), Rounds);
    for (const int octet : {31, 32}) {
        const QList<History_Entry> history = List_History(Conf(octet));
        ASSERT_EQ(history.size(), Rounds);
        for (const History_Entry& e : history) {
            EXPECT_EQ(e.ip_address, Address(octet));
            EXPECT_EQ(e.exit_code, 0);
        }
    }
    EXPECT_FALSE(Job_Lock_Holder(Program.Path()));
}

// While another update holds the job file: without --wait the command refuses at once naming the
// holder; with --wait it says once that it waits, and for whom, then refuses when the time is up.
// Either way nothing is written, archived or started.
TEST_F(Update_Guard, ABusyJobFileIsNamedAndNothingIsSent)
{
    Job_Holder other;
    other.configuration = QStringLiteral("/plant/Line 9");
    other.address = QStringLiteral("127.0.0.99");
    other.pid = 4242;
    std::optional<Job_Holder> busy;
    QString error;
    const std::unique_ptr<Job_Lock> held = Job_Lock::Try_Take(Program.Path(), other, &busy, &error);
    ASSERT_TRUE(held) << error.toStdString();

    struct Case {
        const char* what;
        QStringList more;
        bool waits;
    };
    const Case cases[] = {
        {"at once", {}, false},
        {"after waiting", {QStringLiteral("--wait"), QStringLiteral("1")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        p.start(Cli(), Args(31, c.more));
        const Finished r = Wait_For(p);
        EXPECT_EQ(r.exit_code, 1);
        for (const char* part : {"/plant/Line 9", "127.0.0.99", "process 4242"})
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(part))) << r.err.toStdString();
        EXPECT_EQ(r.err.count(u"waiting at most"), c.waits ? 1 : 0) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Program.File(QStringLiteral("Ethernet_Update.xml"))));
        EXPECT_FALSE(QFileInfo::exists(Program.File(QStringLiteral("updater.log"))));
        EXPECT_TRUE(List_History(Conf(31)).isEmpty());
    }
}

// A fleet run meets another update holding the job file: without --wait it stops naming the
// holder and sends nothing; with --wait each device waits for the holder and is then sent.
TEST_F(Update_Guard, AFleetRunWaitsForTheHolderOnlyWhenAsked)
{
    Job_Holder other;
    other.configuration = QStringLiteral("/plant/Line 9");
    other.address = QStringLiteral("127.0.0.99");
    other.pid = 4242;
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "with --wait" : "at once");
        std::optional<Job_Holder> busy;
        QString error;
        std::unique_ptr<Job_Lock> held = Job_Lock::Try_Take(Program.Path(), other, &busy, &error);
        ASSERT_TRUE(held) << error.toStdString();
        Program.Write(QStringLiteral("sheet.csv"),
                      QByteArray("name,address\r\nline-31,127.0.0.31\r\nline-32,127.0.0.32\r\n"));
        QStringList args{QStringLiteral("fleet-update"),
                         Confs.Path(),
                         QStringLiteral("--sheet"),
                         Program.File(QStringLiteral("sheet.csv")),
                         QStringLiteral("--answer-within"),
                         QStringLiteral("5"),
                         QStringLiteral("--yes")};
        if (wait)
            args << QStringLiteral("--wait") << QStringLiteral("30");
        QProcess p;
        p.start(Cli(), args);
        ASSERT_TRUE(p.waitForStarted());
        QByteArray told;
        if (wait) {
            // the run is waiting for the holder when it lets go
            QDeadlineTimer until(20000);
            while (!until.hasExpired() && !told.contains("waiting at most")) {
                p.waitForReadyRead(100);
                told += p.readAllStandardError();
            }
            held.reset();
        }
        Finished r = Wait_For(p);
        r.err.prepend(QString::fromUtf8(told));
        held.reset();
        if (wait) {
            EXPECT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("/plant/Line 9"))) << r.err.toStdString();
            const QStringList starts = Log().filter(QStringLiteral("start "));
            ASSERT_EQ(starts.size(), 2) << r.out.toStdString();
            EXPECT_TRUE(starts[0].contains(QStringLiteral(" 127.0.0.31 ")) &&
                        starts[1].contains(QStringLiteral(" 127.0.0.32 ")))
                << starts.join(u'\n').toStdString();
        } else {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("/plant/Line 9"))) << r.out.toStdString();
            EXPECT_TRUE(Log().isEmpty());
        }
    }
}

// A holder killed with SIGKILL frees the lock at once; a command killed while its updater runs
// leaves the lock to the updater, which holds it until it ends.
TEST_F(Update_Guard, AKilledHolderFreesTheLock)
{
    // A process that took the lock and is then killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Job_Holder me;
        me.pid = ::getpid();
        std::optional<Job_Holder> busy;
        QString error;
        const std::unique_ptr<Job_Lock> lock = Job_Lock::Try_Take(Program.Path(), me, &busy, &error);
        if (!lock)
            ::_exit(3);
        ::pause();
        ::_exit(0);
    }
    // The lock is held a moment before its record names the holder: waited for until it does.
    ASSERT_TRUE(test::Wait_Until([&] {
        const std::optional<Job_Holder> holder = Job_Lock_Holder(Program.Path());
        return holder && holder->pid == child;
    }));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(Job_Lock_Holder(Program.Path()));

    // The command killed while its updater runs: the updater keeps the job file until it ends.
    Hold(QByteArray("1.5"));
    QProcess p;
    p.start(Cli(), Args(31));
    ASSERT_TRUE(test::Wait_Until([&] { return Log().size() == 1; }, std::chrono::seconds(30)));
    p.kill();
    p.waitForFinished();
    EXPECT_TRUE(Job_Lock_Holder(Program.Path()).has_value()) << "the updater still runs";
    std::optional<Job_Holder> busy;
    QString error;
    EXPECT_FALSE(Job_Lock::Try_Take(Program.Path(), {}, &busy, &error));
    ASSERT_TRUE(test::Wait_Until([&] { return Log().size() == 2; }, std::chrono::seconds(30)));
    ASSERT_TRUE(test::Wait_Until([&] { return !Job_Lock_Holder(Program.Path()).has_value(); }));
    EXPECT_TRUE(Job_Lock::Try_Take(Program.Path(), {}, &busy, &error));
}

// What a terminal's output holds once the command has ended, read from the pseudo-terminal.
struct Terminal_Run {
    QString output;
    int status = -1;
};

// Runs the command on a pseudo-terminal of its own; once ready says so (given the output so far),
// interrupt is called with the terminal's descriptor and the command's process id, as often as
// asked.
Terminal_Run Run_On_Terminal(const QString& program, const QStringList& args,
                             const std::function<bool(const QByteArray& output)>& ready,
                             const std::function<void(int terminal, pid_t pid)>& interrupt, int times)
{
    Terminal_Run run;
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args)
        words.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    QByteArray output;
    const auto drain = [&](int wait_ms) {
        pollfd p{terminal, POLLIN, 0};
        while (::poll(&p, 1, wait_ms) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            output.append(buffer, n);
            wait_ms = 0;
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    while (!ready(output) && timer.elapsed() < 30000)
        drain(20);
    for (int i = 0; i < times; ++i) {
        interrupt(terminal, pid);
        QThread::msleep(300);
        drain(0);
    }
    bool reaped = false;
    while (!reaped && timer.elapsed() < 60000 && drain(100))
        reaped = ::waitpid(pid, &run.status, WNOHANG) == pid;
    drain(0);
    if (!reaped)
        ::waitpid(pid, &run.status, 0);
    ::close(terminal);
    run.output = QString::fromUtf8(output);
    return run;
}

// A Ctrl-C typed on the terminal, and a SIGINT to the command's whole process group, while the
// updater runs: the updater is not reached and finishes, the command says that it waits for it
// (again at every further one), and the update is completed as usual: its post-flight, its
// outcome in the history entry.
TEST_F(Update_Guard, InterruptsWhileTheUpdaterRunsNeverReachIt)
{
    struct Case {
        const char* what;
        std::function<void(int terminal, pid_t pid)> interrupt;
    };
    const Case cases[] = {
        {"^C on the terminal", [](int terminal, pid_t) { ASSERT_EQ(::write(terminal, "\x03", 1), 1); }},
        {"SIGINT to the process group", [](int, pid_t pid) { ::kill(-::getpgid(pid), SIGINT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(Program.File(QStringLiteral("updater.log")));
        QDir(QDir(Conf(31)).filePath(QStringLiteral("history"))).removeRecursively();
        Hold(QByteArray("2"));
        const Terminal_Run run = Run_On_Terminal(
            Cli(), Args(31), [&](const QByteArray&) { return !Log().isEmpty(); }, c.interrupt, 2);
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output.toStdString();
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(u"outcome: passed")) << "the update was completed as usual";
        EXPECT_EQ(run.output.count(u"the updater is still running and is not stopped"), 2) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(u"interrupted: waited for the updater; its outcome is recorded"))
            << run.output.toStdString();
        const QStringList log = Log();
        ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log[1].startsWith(u"end ")) << "the updater finished";
        const QList<History_Entry> history = List_History(Conf(31));
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history.front().exit_code, 0);
        EXPECT_EQ(history.front().post_flight, History_Entry::Post_Flight::Passed);
    }
}

// A Ctrl-C before the updater starts (here while the command waits for the job file) stops with
// nothing sent.
TEST_F(Update_Guard, ACtrlCBeforeTheUpdaterSendsNothing)
{
    Job_Holder other;
    other.pid = 4242;
    std::optional<Job_Holder> busy;
    QString error;
    const std::unique_ptr<Job_Lock> held = Job_Lock::Try_Take(Program.Path(), other, &busy, &error);
    ASSERT_TRUE(held) << error.toStdString();
    const Terminal_Run run = Run_On_Terminal(
        Cli(), Args(31, {QStringLiteral("--wait"), QStringLiteral("30")}),
        [](const QByteArray& output) { return output.contains("waiting at most"); },
        [](int terminal, pid_t) { ASSERT_EQ(::write(terminal, "\x03", 1), 1); }, 1);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output.toStdString();
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_TRUE(run.output.contains(u"waiting at most 30 s")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(u"nothing was sent")) << run.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Program.File(QStringLiteral("Ethernet_Update.xml"))));
    EXPECT_TRUE(Log().isEmpty());
    EXPECT_TRUE(List_History(Conf(31)).isEmpty());
}

} // namespace
} // namespace kt
