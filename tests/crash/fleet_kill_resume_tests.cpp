// SPDX-License-Identifier: MIT
// Kills a fleet update with SIGKILL at a seeded moment, often while the stand-in updater runs,
// then resumes it: every device is sent at most once unless the interrupted ones are asked for
// again, and two updaters never run at once (the killed run's updater keeps the job file until
// it ends, and the resume waits for it).
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "temp_folder.h"
#include "fleet/fleet_run.h"
#include "update/job_lock.h"
#include "update/update_history.h"
#include "update_config_files.h"

namespace kt {
namespace {

constexpr int Devices = 3;

struct Updater_Run {
    QString address;
    qint64 start_ms = -1;
    qint64 end_ms = -1; // -1: still running
};

class Fleet_Kill_Resume {
  public:
    Fleet_Kill_Resume()
    {
        for (const char* program : {"kt40518-cli-broker", "Ethernet_Update"}) {
            const QString target = Program.File(QString::fromLatin1(program));
            EXPECT_TRUE(QFile::copy(QStringLiteral(KT_BIN_DIR "/") + QString::fromLatin1(program), target));
        }
        QDir().mkpath(Records.Path());
        QByteArray sheet = "name,address\r\n";
        for (int i = 1; i <= Devices; ++i) {
            Par_Gen_Values v = test::Sound_Par_Gen();
            // the device answers where it is updated, so the post-flight passes on loopback
            v.Ethernet_IP = {QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QString::number(40 + i)};
            test::Write_Configuration(Fleet.File(Name(i)), v);
            sheet += Name(i).toUtf8() + ",127.0.0." + QByteArray::number(40 + i) + "\r\n";
        }
        Fleet.Write(QStringLiteral("sheet.csv"), sheet);
    }

    static QString Name(int i) { return QStringLiteral("dev-%1").arg(i); }

    void Start(QProcess& process, const QStringList& more) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KT40518_UPDATER_RECORD"), Records.Path());
        env.insert(QStringLiteral("KT40518_UPDATER_HOLD_MS"), QStringLiteral("700"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Program.File(QStringLiteral("kt40518-cli-broker")),
                      QStringList{QStringLiteral("fleet-update"), Fleet.Path(), QStringLiteral("--sheet"),
                                  Fleet.File(QStringLiteral("sheet.csv")), QStringLiteral("--yes"),
                                  QStringLiteral("--max-failures"), QStringLiteral("10"),
                                  QStringLiteral("--answer-within"), QStringLiteral("5")} +
                          more);
        EXPECT_TRUE(process.waitForStarted());
    }

    // Runs fleet-update to its end; while another update (the killed run's updater) holds the job
    // file it stops at once, and is run again after a pause.
    QByteArray Run_To_End(const QStringList& more = {}) const
    {
        QByteArray output;
        for (int attempt = 0; attempt < 60; ++attempt) {
            QProcess process;
            Start(process, more);
            EXPECT_TRUE(process.waitForFinished(120000));
            output = process.readAll();
            if (!output.contains("another update holds the job file"))
                return output;
            QThread::msleep(250);
        }
        ADD_FAILURE() << "the job file stayed held: " << output.toStdString();
        return output;
    }

    // Every run of the updater so far, once every updater has ended.
    QList<Updater_Run> Updater_Runs() const
    {
        QHash<QString, Updater_Run> by_pid;
        for (int wait = 0; wait < 200; ++wait) {
            by_pid.clear();
            bool running = false;
            for (const QString& name : QDir(Records.Path()).entryList(QDir::Files)) {
                const QList<QByteArray> fields = Records.Read(name).trimmed().split(' ');
                Updater_Run& run = by_pid[name.section(u'.', 0, 0)];
                run.address = QString::fromUtf8(fields.value(0));
                (name.endsWith(QStringLiteral(".start")) ? run.start_ms : run.end_ms) = fields.value(1).toLongLong();
            }
            for (const Updater_Run& run : std::as_const(by_pid))
                running = running || run.end_ms < 0;
            if (!running)
                break;
            QThread::msleep(100);
        }
        return by_pid.values();
    }

    test::Temp_Folder Program;
    test::Temp_Folder Fleet;
    test::Temp_Folder Records;
};

// How many times each address was sent, and whether two runs of the updater overlapped.
QHash<QString, int> Sends(const QList<Updater_Run>& runs)
{
    QHash<QString, int> sends;
    for (const Updater_Run& run : runs)
        ++sends[run.address];
    return sends;
}

void Expect_Never_Two_At_Once(QList<Updater_Run> runs)
{
    std::sort(runs.begin(), runs.end(),
              [](const Updater_Run& a, const Updater_Run& b) { return a.start_ms < b.start_ms; });
    for (qsizetype i = 0; i + 1 < runs.size(); ++i) {
        EXPECT_GE(runs[i].end_ms, 0) << runs[i].address.toStdString() << " never ended";
        EXPECT_LE(runs[i].end_ms, runs[i + 1].start_ms)
            << runs[i].address.toStdString() << " and " << runs[i + 1].address.toStdString() << " ran at once";
    }
}

TEST(FleetKillResume, SentAtMostOnceUnlessRetriedNeverTwoAtOnce)
{
    std::mt19937 random(40518);
    std::uniform_int_distribution<int> kill_after(100, 3000);
    int rounds_with_interrupted = 0;
    for (int round = 0; round < 10; ++round) {
        const int delay = kill_after(random);
        SCOPED_TRACE(testing::Message() << "round " << round << ", killed after " << delay << " ms");
        Fleet_Kill_Resume f;
        {
            QProcess killed;
            f.Start(killed, {});
            if (killed.waitForFinished(delay)) {
                // it completed first: a run after it would be a new run, not a resume
                const QHash<QString, int> sends = Sends(f.Updater_Runs());
                EXPECT_EQ(sends.size(), Devices);
                for (const int n : sends)
                    EXPECT_EQ(n, 1);
                continue;
            }
            killed.kill(); // SIGKILL: no handler runs, the updater (in its own group) lives on
            killed.waitForFinished();
        }
        // Killed after it had updated every device and cleared its progress: nothing to resume.
        if (Sends(f.Updater_Runs()).size() == Devices && !f.Fleet.Read(Fleet_Progress_File_Name).contains("dev-")) {
            for (const int n : Sends(f.Updater_Runs()))
                EXPECT_EQ(n, 1);
            continue;
        }
        const QByteArray resumed = f.Run_To_End();
        QList<Updater_Run> runs = f.Updater_Runs();
        Expect_Never_Two_At_Once(runs);
        const QHash<QString, int> once = Sends(runs);
        for (auto it = once.cbegin(); it != once.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << it.key().toStdString() << " sent again\n" << resumed.toStdString();

        // Each device was sent exactly once, or it is shown as interrupted: its entry pending with no
        // update of ours alive for it.
        QStringList interrupted;
        for (int i = 1; i <= Devices; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(40 + i);
            const History_Listing history =
                Read_History(f.Fleet.File(Fleet_Kill_Resume::Name(i)), Job_Lock_Check(f.Program.Path()));
            ASSERT_TRUE(history.Ok());
            const bool is_interrupted = !history.entries.isEmpty() && history.entries.front().interrupted;
            if (is_interrupted) {
                interrupted.append(address);
                EXPECT_TRUE(
                    resumed.contains(Fleet_Kill_Resume::Name(i).toUtf8() + "  127.0.0." + QByteArray::number(40 + i)))
                    << resumed.toStdString();
            } else {
                EXPECT_EQ(once.value(address), 1) << address.toStdString() << "\n" << resumed.toStdString();
            }
        }
        if (interrupted.isEmpty())
            continue; // the resume completed: a run after it is a new run
        ++rounds_with_interrupted;
        EXPECT_TRUE(resumed.contains("interrupted: not known whether the device got the images"))
            << resumed.toStdString();

        // Asked for, the interrupted ones are sent once more, and only they.
        const QByteArray retried = f.Run_To_End({QStringLiteral("--retry-interrupted")});
        runs = f.Updater_Runs();
        Expect_Never_Two_At_Once(runs);
        const QHash<QString, int> after = Sends(runs);
        for (int i = 1; i <= Devices; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(40 + i);
            EXPECT_EQ(after.value(address), interrupted.contains(address) ? 2 : 1) << address.toStdString() << "\n"
                                                                                   << retried.toStdString();
        }
    }
    // The seeded moments land in an updater more than once: the case this test is for.
    EXPECT_GE(rounds_with_interrupted, 2);
}

} // namespace
} // namespace kt
