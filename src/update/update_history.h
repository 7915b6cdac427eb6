// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/program_launcher.h"
#include "update/update_job.h"

namespace kt {

// Every update handed to the updater is kept in the configuration's history folder, one folder
// per update named after its time in UTC ("2026-12-12T10-31-05Z", "-2", "-3" ... appended when
// the second is taken). An entry holds the configuration's shape: bin/bank1.bin, bin/bank2.bin,
// ParGen.xml and MQTT_Set_Topic.xml, beside the job file Ethernet_Update.xml as it was handed
// over and entry.xml with the address, the option and, once the updater ends, its outcome.
inline const QString History_Folder_Name = QStringLiteral("history");
inline const QString History_Entry_File_Name = QStringLiteral("entry.xml");

struct History_Entry final {
    enum class Result {
        Pending,     // handed to the updater; no outcome recorded (yet)
        Ended,       // the updater ended; exit_code when it told one
        Time_Limit,  // still running when the configurator stopped waiting
        Not_Started, // the updater could not be started
    };
    QString id;     // the folder name
    QString folder; // the entry's folder
    QDateTime time; // UTC
    QString ip_address;
    Update_Option option = Update_Option::Firmware_And_Configuration;
    bool read_back = true;
    QString sent_again_from; // id of the entry whose images were sent again, or empty
    Result result = Result::Pending;
    std::optional<int> exit_code;
    qint64 duration_ms = -1; // how long the configurator waited, -1 while pending
    // The address the device answers at after this update, as its images say (empty in entries
    // older than the post-flight, and when the images were not read).
    QString answers_at;
    // Whether the device came back after the updater ended with 0: Not_Run while pending, after a
    // failed updater and in entries older than the post-flight.
    enum class Post_Flight { Not_Run, Passed, Failed };
    Post_Flight post_flight = Post_Flight::Not_Run;
    QString post_flight_text; // what the post-flight saw: "answered at ... after 14 s; ..."

    // Derived when read, never written: the entry is pending while no updater of ours is alive for
    // it, so it is not known whether the device got the images.
    bool interrupted = false;

    // Whether the entry sent the two images (options 0 and 2).
    bool Sent_Configuration() const { return option != Update_Option::Firmware; }
    // Whether the device took the images and came back: the updater ended with 0 and the
    // post-flight passed or was not asked for.
    bool Passed() const { return result == Result::Ended && exit_code == 0 && post_flight != Post_Flight::Failed; }
    QString Bank1_Path() const;
    QString Bank2_Path() const;
};

struct Archive_Result final {
    QString error; // empty on success
    History_Entry entry;
};

QString History_Dir(const QString& conf_dir);

// Archives an update of the configuration in conf_dir: the images and documents the job names
// (taken from job.conf_dir, which is conf_dir itself or, for a resend, an entry of the history),
// the job file's bytes and the job's address and option. The entry is written in a hidden
// folder and renamed into place in one step, so after a crash it is either whole or absent;
// hidden folders left by an earlier crash are removed first. answers_at: the address the device
// will answer at afterwards, when known. sources, when given, are the bytes of some of those files
// (by their names in the entry: "ParGen.xml", "bin/bank1.bin" ...) as the update compiled them, so
// the entry holds exactly what the images were built from; the others are read. A history folder
// that is a link, not a folder or cannot be read is refused.
using Archive_Sources = QList<std::pair<QString, QByteArray>>;
Archive_Result Archive_Update(const QString& conf_dir, const Update_Job& job, const QByteArray& job_file,
                              const QDateTime& now, const QString& sent_again_from = {}, const QString& answers_at = {},
                              const Archive_Sources* sources = nullptr);

// Records the updater's outcome in the entry, replacing entry.xml in one step.
QString Record_Outcome(History_Entry& entry, const Program_Run& run);

// Records the post-flight's result in the entry, replacing entry.xml in one step.
QString Record_Post_Flight(History_Entry& entry, History_Entry::Post_Flight result, const QString& text);

// Reads the bytes of an entry.xml; nullopt when they are not one. id and folder stay empty.
std::optional<History_Entry> Parse_History_Entry(const QByteArray& bytes);

// Reads one entry folder; nullopt when it holds no readable entry.xml.
std::optional<History_Entry> Read_History_Entry(const QString& folder);

// Whether an updater of ours is alive for a pending entry now; see Read_History.
using Live_Update_Check = std::function<bool(const History_Entry& pending)>;

// The check through the job lock of the program folder job_dir: alive while the lock is held for
// the entry's configuration (by an update, a fleet run of the folder holding it, or an updater
// left running) and names that entry or none yet. The holder is asked once, at the first pending
// entry.
Live_Update_Check Job_Lock_Check(const QString& job_dir);

// A configuration's history as its readers (history, the History and Fleet windows, the report,
// the fleet plan) see it.
struct History_Listing final {
    QList<History_Entry> entries; // newest first
    // The history folder itself is refused (a link, not a folder, unreadable): nothing is listed.
    QString refusal;
    // The entries that are there but cannot be read ("Cannot read PATH: REASON"): a link, a pipe, an
    // oversize or broken entry.xml, a linked entry folder.
    QStringList unreadable;

    bool Ok() const { return refusal.isEmpty() && unreadable.isEmpty(); }
};

// Lists the entries of a configuration, newest first. A pending entry for which no updater of
// ours is alive (alive; empty: not asked, and no entry is marked) is marked interrupted.
History_Listing Read_History(const QString& conf_dir, const Live_Update_Check& alive = {});

// The entries of a configuration, newest first; what Read_History cannot read is left out.
QList<History_Entry> List_History(const QString& conf_dir);

// The newest entry that sent the two images to the updater (an updater that could not be started
// sent nothing), or nullopt: the images the device got last from this configuration. Its images are
// not looked at here; whoever compares with them names one that is missing or refused.
std::optional<History_Entry> Last_Sent_Configuration(const QList<History_Entry>& newest_first);

// The newest entry that sent the two images and whose post-flight passed: the images the device
// last came back with, or nullopt.
std::optional<History_Entry> Last_Passed_Post_Flight(const QList<History_Entry>& newest_first);

// The job that sends an entry's two images again: option "Configuration", the entry's folder in
// place of the configuration folder, so the job names the archived images.
Update_Job Resend_Job(const History_Entry& entry, const QString& ip_address, bool read_back, const QString& master_dir);

// Short English names, for the command line: "firmware+configuration", "pending", ...
QString Option_Name(Update_Option option);
QString Result_Name(History_Entry::Result result);
// Result_Name, or "interrupted" for an interrupted entry.
QString Shown_Result_Name(const History_Entry& entry);
QString Post_Flight_Name(History_Entry::Post_Flight result); // "passed", "failed", "not-run"

} // namespace kt
