// SPDX-License-Identifier: MIT
// How a configuration's history is read back: entries that cannot be read are named, an entry
// left pending by an update that no longer runs is interrupted, and a linked history folder is
// refused, in the library and in kt40518-cli history.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cli_runner.h"
#include "storage/bounded_file.h"
#include "temp_folder.h"
#include "update/job_lock.h"
#include "update/update_history.h"
#include "update_config_files.h"

namespace kt {
namespace {

// One entry of conf, made at hour:00 on 2026-12-12, its updater ending with exit_code (none:
// still pending).
History_Entry Make_Entry(const QString& conf, int hour, std::optional<int> exit_code,
                         const QString& address = QStringLiteral("10.0.0.7"))
{
    const Update_Job job{address, Update_Option::Configuration, true, QStringLiteral("/nowhere"), conf};
    Archive_Result a =
        Archive_Update(conf, job, QByteArray("job"), QDateTime(QDate(2026, 12, 12), QTime(hour, 0), QTimeZone::utc()));
    EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    if (exit_code) {
        EXPECT_TRUE(Record_Outcome(a.entry, {Program_Wait::Ended, exit_code, 1500}).isEmpty());
    }
    return a.entry;
}

// Each kind of entry that cannot be read is named, by the library and by history (exit 1), and the
// readable entries are still listed; a sound history lists them all with exit 0.
TEST(HistoryReading, UnreadableEntriesAreNamed)
{
    struct Case {
        const char* what;
        std::function<QString(test::Temp_Folder&, const QString& history)> spoil; // the path to be named
    };
    const Case cases[] = {
        {"nothing spoilt", [](test::Temp_Folder&, const QString&) { return QString(); }},
        {"entry.xml is a link",
         [](test::Temp_Folder& f, const QString& history) {
             f.Write(QStringLiteral("outside.xml"), "<History_Entry/>");
             const QString entry = QDir(history).filePath(QStringLiteral("2026-12-12T09-00-00Z/entry.xml"));
             QFile::remove(entry);
             QFile::link(f.File(QStringLiteral("outside.xml")), entry);
             return entry;
         }},
#ifndef _WIN32
        {"entry.xml is a FIFO",
         [](test::Temp_Folder&, const QString& history) {
             const QString entry = QDir(history).filePath(QStringLiteral("2026-12-12T09-00-00Z/entry.xml"));
             QFile::remove(entry);
             EXPECT_EQ(::mkfifo(QFile::encodeName(entry).constData(), 0600), 0);
             return entry;
         }},
#endif
        {"entry.xml beyond the size limit",
         [](test::Temp_Folder&, const QString& history) {
             const QString entry = QDir(history).filePath(QStringLiteral("2026-12-12T09-00-00Z/entry.xml"));
             QFile file(entry);
             EXPECT_TRUE(file.open(QIODevice::ReadWrite));
             EXPECT_TRUE(file.resize(Max_Input_File_Size + 1)); // sparse: nothing is written
             return entry;
         }},
        {"entry.xml is no entry",
         [](test::Temp_Folder&, const QString& history) {
             const QString entry = QDir(history).filePath(QStringLiteral("2026-12-12T09-00-00Z/entry.xml"));
             QFile file(entry);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("<History_Entry><Time>");
             return entry;
         }},
        {"an entry folder is a link",
         [](test::Temp_Folder& f, const QString& history) {
             QDir().mkpath(f.File(QStringLiteral("elsewhere")));
             const QString link = QDir(history).filePath(QStringLiteral("2026-12-12T08-00-00Z"));
             QFile::link(f.File(QStringLiteral("elsewhere")), link);
             return link;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Folder dir;
        const QString conf = dir.File(QStringLiteral("P"));
        test::Write_Configuration(conf, test::Sound_Par_Gen());
        Make_Entry(conf, 9, 0);
        Make_Entry(conf, 10, 0);
        const QString named = c.spoil(dir, History_Dir(conf));

        const History_Listing listing = Read_History(conf);
        EXPECT_TRUE(listing.refusal.isEmpty());
        const test::Run_Result r = test::Run_Cli({QStringLiteral("history"), conf});
        if (named.isEmpty()) {
            EXPECT_TRUE(listing.Ok());
            EXPECT_EQ(listing.entries.size(), 2);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
            continue;
        }
        ASSERT_EQ(listing.unreadable.size(), 1);
        EXPECT_TRUE(listing.unreadable[0].contains(QDir::toNativeSeparators(named)))
            << listing.unreadable[0].toStdString();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QDir::toNativeSeparators(named))) << r.err.toStdString();
        // the readable entry is still listed, and no line claims that nothing was sent
        EXPECT_TRUE(r.out.contains("2026-12-12T10:00:00Z")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("No update")) << r.out.toStdString();
    }
}

// A history folder that is a link is refused, named, by the library and by history.
TEST(HistoryReading, LinkedHistoryFolderIsRefused)
{
    test::Temp_Folder dir;
    const QString conf = dir.File(QStringLiteral("P"));
    const QString other = dir.File(QStringLiteral("Q"));
    test::Write_Configuration(conf, test::Sound_Par_Gen());
    test::Write_Configuration(other, test::Sound_Par_Gen());
    Make_Entry(other, 9, 0);
    ASSERT_TRUE(QFile::link(History_Dir(other), History_Dir(conf)));

    const History_Listing listing = Read_History(conf);
    EXPECT_TRUE(listing.entries.isEmpty());
    EXPECT_TRUE(listing.refusal.contains(QDir::toNativeSeparators(History_Dir(conf)))) << listing.refusal.toStdString();
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json);
        QStringList args{QStringLiteral("history"), conf};
        if (json)
            args.insert(1, QStringLiteral("--json"));
        const test::Run_Result r = test::Run_Cli(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QDir::toNativeSeparators(History_Dir(conf))))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

// A pending entry is interrupted unless the job lock is held for it: by its configuration with
// that entry, or with no entry named yet. Another configuration's, or another entry's, lock does
// not keep it pending.
TEST(HistoryReading, PendingIsInterruptedUnlessTheLockHoldsIt)
{
    test::Temp_Folder dir;
    const QString conf = dir.File(QStringLiteral("fleet/P"));
    test::Write_Configuration(conf, test::Sound_Par_Gen());
    Make_Entry(conf, 9, 0);
    const History_Entry pending = Make_Entry(conf, 10, std::nullopt);
    const QString job_dir = dir.File(QStringLiteral("program"));
    QDir().mkpath(job_dir);

    struct Case {
        const char* what;
        const char* holder_configuration; // below dir; nullptr: nobody holds the lock
        bool name_the_entry;
        const char* other_entry;
        bool interrupted;
    };
    const Case cases[] = {
        {"nobody holds the lock", nullptr, false, nullptr, true},
        {"held for this entry", "fleet/P", true, nullptr, false},
        {"held for this configuration, entry not yet named", "fleet/P", false, nullptr, false},
        {"held by a fleet run of the folder holding it", "fleet", true, nullptr, false},
        {"held for another configuration", "fleet/Q", false, nullptr, true},
        {"held for another entry of this configuration", "fleet/P", false, "2026-12-12T11-00-00Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Job_Lock> lock;
        if (c.holder_configuration) {
            Job_Holder me;
            me.configuration = QDir::toNativeSeparators(dir.File(QString::fromLatin1(c.holder_configuration)));
            me.pid = 4242;
            me.entry_id = c.name_the_entry ? pending.id : QString::fromLatin1(c.other_entry);
            std::optional<Job_Holder> holder;
            QString error;
            lock = Job_Lock::Try_Take(job_dir, me, &holder, &error);
            ASSERT_TRUE(lock) << error.toStdString();
        }
        const History_Listing listing = Read_History(conf, Job_Lock_Check(job_dir));
        ASSERT_EQ(listing.entries.size(), 2);
        EXPECT_EQ(listing.entries[0].interrupted, c.interrupted);
        EXPECT_EQ(Shown_Result_Name(listing.entries[0]),
                  c.interrupted ? QStringLiteral("interrupted") : QStringLiteral("pending"));
        // an entry that ended is never interrupted, and nothing is written by reading
        EXPECT_FALSE(listing.entries[1].interrupted);
        EXPECT_EQ(Read_History(conf).entries[0].result, History_Entry::Result::Pending);
        EXPECT_FALSE(Read_History(conf).entries[0].interrupted);
    }
}

// kt40518-cli history: an interrupted entry says so in text and JSON; the post-flight the entry
// records is listed; an address holding an escape is listed, escaped.
TEST(HistoryReading, CommandTellsInterruptedPostFlightAndEscapes)
{
    test::Temp_Folder dir;
    const QString conf = dir.File(QStringLiteral("P"));
    test::Write_Configuration(conf, test::Sound_Par_Gen());
    History_Entry passed = Make_Entry(conf, 8, 0);
    ASSERT_TRUE(
        Record_Post_Flight(passed, History_Entry::Post_Flight::Passed, QStringLiteral("answered at 10.0.0.7 after 3 s"))
            .isEmpty());
    Make_Entry(conf, 9, 0, QStringLiteral("10.0.0.7\x1b[2J\x07"));
    Make_Entry(conf, 10, std::nullopt);

    test::Run_Result r = test::Run_Cli({QStringLiteral("history"), conf});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_EQ(lines[0], QByteArray("2026-12-12T10:00:00Z  10.0.0.7  configuration  interrupted: not known whether the "
                                   "device got the images"));
    EXPECT_FALSE(r.out.contains('\x1b'));
    EXPECT_TRUE(lines[1].startsWith("2026-12-12T09:00:00Z  10.0.0.7\\x1b[2J\\x07  configuration  ended"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith("ended (exit code 0) after 1.5 s, post-flight passed")) << lines[2].toStdString();

    r = test::Run_Cli({QStringLiteral("history"), QStringLiteral("--json"), conf});
    EXPECT_EQ(r.exit_code, 0);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(list.size(), 3) << r.out.toStdString();
    EXPECT_EQ(list[0].toObject().value(u"result").toString(), QStringLiteral("interrupted"));
    EXPECT_EQ(list[0].toObject().value(u"detail").toString(),
              QStringLiteral("not known whether the device got the images"));
    EXPECT_EQ(list[1].toObject().value(u"address").toString(), QStringLiteral("10.0.0.7\x1b[2J\x07"));
    EXPECT_EQ(list[2].toObject().value(u"post_flight").toString(), QStringLiteral("passed"));
    EXPECT_EQ(list[2].toObject().value(u"post_flight_text").toString(),
              QStringLiteral("answered at 10.0.0.7 after 3 s"));
    EXPECT_EQ(list[1].toObject().value(u"post_flight").toString(), QStringLiteral("not-run"));
}

} // namespace
} // namespace kt
