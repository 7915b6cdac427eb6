// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

#include "fleet/fleet_plan.h"

namespace kt {

struct Fleet_Options final {
    bool only_changed = false; // leave out the configurations whose images did not change
    int canary = 1;            // updated first; a failure among them stops the run
    int max_failures = 1;      // the run stops once this many updates failed
    // Send again a device whose last update was interrupted (not known whether it got the images);
    // otherwise it is shown as interrupted and left alone.
    bool retry_interrupted = false;
};

// How one device's update went, as the caller's update (an Update_Session) tells it.
struct Device_Update final {
    bool passed = false; // the updater ended with 0 and the post-flight passed
    QString outcome;     // how it ended, on one line
    QString post_flight; // what the post-flight saw, empty when it did not run
    qint64 duration_ms = 0;
    // The updater was started: something may have reached the device. False when the update was
    // refused before (the compile, the pre-flight, the address, the echo check).
    bool sent = true;
    // The program folder's job lock is held by another update (outcome names the holder): nothing
    // was sent and the run stops, without counting the device as failed.
    bool busy = false;
    // A Ctrl-C came during the update: the run stops after it, and a failure that may be the
    // interruption's is not counted against the device.
    bool interrupted = false;
    // The device's last update was interrupted (found when its turn came): nothing was sent, the
    // device is shown as interrupted and the run goes on.
    bool left_interrupted = false;
};

enum class Fleet_Status {
    To_Do, // planned; after a run: not reached (stopped or interrupted first)
    Passed,
    Failed,
    Skipped_Address,   // no address to update it at
    Skipped_Unchanged, // only the changed ones were asked for
    Done_Earlier,      // an earlier run that was stopped updated it already, with the same images
    Interrupted,       // its last update was interrupted: not sent again unless asked
    Stopped,           // its update was interrupted by a Ctrl-C and did not pass: not counted failed
};

// One line of the report, one per configuration of the fleet.
struct Fleet_Line final {
    QString name;
    QString address;
    bool canary = false;
    Fleet_Status status = Fleet_Status::To_Do;
    QString outcome;
    QString post_flight;
    qint64 duration_ms = -1; // -1: not updated in this run
};

struct Fleet_Run_Result final {
    enum class Stop { Completed, Canary_Failed, Max_Failures, Interrupted, Busy };
    Stop stop = Stop::Completed;
    QList<Fleet_Line> lines;
    int failures = 0;
    int sent = 0;           // devices whose updater was started
    QString progress_error; // the progress file could not be read or written
    QString busy_holder;    // with Stop::Busy: who holds the job file

    // Nothing was sent although devices were to be updated: none had an address, every update was
    // refused before its updater, or only interrupted ones were left.
    bool Nothing_Sent() const;
    bool Ok() const
    {
        return stop == Stop::Completed && failures == 0 && progress_error.isEmpty() && !Nothing_Sent() &&
               std::none_of(lines.cbegin(), lines.cend(),
                            [](const Fleet_Line& l) { return l.status == Fleet_Status::Interrupted; });
    }
};

// The progress of a run that has not completed, in the fleet folder: the devices updated so far.
inline const QString Fleet_Progress_File_Name = QStringLiteral(".fleet-progress.csv");
// The report of the last run, in the fleet folder.
inline const QString Fleet_Report_File_Name = QStringLiteral("fleet-report.csv");

// The devices that an earlier run, stopped before its end, updated with success; error set when
// the progress file exists but cannot be read.
QStringList Read_Fleet_Progress(const QString& folder, QString& error);

// The same with the digest of the images each passed with (Fleet_Device::images_digest; empty in
// a progress file written before it was recorded).
QHash<QString, QByteArray> Read_Fleet_Progress_Images(const QString& folder, QString& error);

// Checks the files a run writes in the fleet folder before anything is sent: the report and the
// progress file are each a regular file or absent, never a link, and the folder is writable. One
// line per refusal, naming its file.
QStringList Check_Fleet_Files(const QString& folder);

// The run in order, without sending anything: chosen (names; empty: every configuration) minus
// those without an address, those done earlier with the images they have now, those whose last
// update was interrupted (unless retry_interrupted) and, with only_changed, the unchanged ones; the
// first canary of those to do are marked.
QList<Fleet_Line> Plan_Fleet_Run(const Fleet_Plan& plan, const Fleet_Options& options, const QStringList& chosen,
                                 const QHash<QString, QByteArray>& done_earlier);

struct Fleet_Run_Calls final {
    // Updates one device; required.
    std::function<Device_Update(const Fleet_Device& device)> update;
    // Before and after each update: the lines as they stand and the index of the device.
    std::function<void(const QList<Fleet_Line>& lines, qsizetype index, bool finished)> progress;
    // Asked before each update: true ends the run there (the device being updated is finished
    // first: an updater is never abandoned).
    std::function<bool()> stop_requested;
};

// Runs the plan: the canaries first, then the rest one at a time (the updater's job file is one
// file, so updates never overlap). Stops when a canary fails, after max_failures failures, when
// another update holds the job file (busy), or when asked to (or interrupted during a device).
// Nothing is sent when the progress, report or folder checks refuse. Each finished device is written to the progress
// file at once, so that a run that stopped resumes by skipping the devices it updated; a run that completes with no
// failure clears it. The report file is written at the end.
Fleet_Run_Result Run_Fleet(const QString& folder, const Fleet_Plan& plan, const Fleet_Options& options,
                           const QStringList& chosen, const Fleet_Run_Calls& calls);

// "to do", "passed", "failed", "skipped: no address", "skipped: unchanged", "done earlier",
// "interrupted: not known whether the device got the images", "stopped: interrupted".
QString Fleet_Status_Name(Fleet_Status status);
QString Fleet_Stop_Text(Fleet_Run_Result::Stop stop);

// The report as CSV (name, address, canary, outcome, post_flight, duration_s, detail) and as a
// readable table.
QByteArray Fleet_Report_Csv(const QList<Fleet_Line>& lines);
QString Fleet_Report_Table(const QList<Fleet_Line>& lines);

} // namespace kt
