// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include "platform/clock.h"
#include "platform/echo_client.h"
#include "update/preflight.h"
#include "platform/program_launcher.h"
#include "update/reachability.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {

class String_Table;

// What one update sends and where: the address as typed, the option, the folders.
struct Update_Request final {
    QString host; // the four octet texts joined with "."
    Update_Option option = Update_Option::Firmware_And_Configuration;
    bool read_back = true;
    QString master_dir;  // holds the firmware
    QString conf_dir;    // the configuration; empty: none is open (nothing is archived)
    QString job_dir;     // where the updater's job file is written
    QString updater_dir; // holds the updater program
    // The history entry whose images are sent again instead of the configuration's own.
    std::optional<History_Entry> resend;
    // Certificates in the pre-flight's changes are named by these fingerprints.
    Fingerprint_Reader fingerprints;
    // Loads the documents for the pre-flight; none: Load_Configuration.
    Configuration_Loader loader;
};

// Where an update stands; the caller shows it.
enum class Update_Stage {
    Idle,
    Checking, // the echo check of the address runs
    Waiting,  // the updater runs
};

// How an update ended.
struct Update_Result final {
    enum class Stop {
        None,          // the updater was started (or could not be): run and outcome tell how it went
        Preflight,     // a pre-flight line carries a cross
        Not_Found,     // the device did not answer (a warning)
        Address_Error, // the address cannot be a device's
        Echo_Error,    // the echo check itself could not be made
        Job_File,      // the job file could not be written
    };
    Stop stop = Stop::None;
    // The message for the caller to show when stopped: a warning for Not_Found, an error otherwise.
    QString message;
    Preflight_Report preflight;
    Ping_Outcome ping;
    Update_Job job;
    QByteArray job_file; // the bytes written for the updater
    std::optional<History_Entry> archived;
    QString archive_error; // why the history entry could not be made or completed
    Program_Run run;
    // The line that tells how the updater ended, with the archive's problem on a line of its own.
    QString outcome;

    // Whether the device answered at the address: the address and option are then worth keeping.
    bool Reached_Device() const { return stop == Stop::None || stop == Stop::Job_File; }
};

// The steps of one device update, without a window: pre-flight, the echo check of the address,
// the job file, the entry in the configuration's history, the updater and its outcome. The update
// dialog drives it; a command-line or fleet update can drive it the same way.
class Update_Session final {
  public:
    struct Callbacks final {
        std::function<void(Update_Stage)> stage;                // the stage changed
        std::function<void(const Preflight_Report&)> preflight; // the pre-flight of this run, before anything is sent
        std::function<void()> idle;                             // during the echo check, to keep windows painted
        std::function<void(qint64 waited_ms)> waiting;          // while the updater runs
        std::function<QDateTime()> now;                         // the time of the history entry; none: the system's
    };

    Update_Session(const String_Table& strings, Echo_Client& echo, Clock& clock, Process_Launcher& launcher,
                   Callbacks callbacks = {});

    // The pre-flight for a request as it stands.
    Preflight_Report Preflight(const Update_Request& request) const;

    // Runs every step in order; stops at the first that refuses.
    Update_Result Run(const Update_Request& request);

    Update_Stage Stage() const { return Current; }
    bool Busy() const { return Current != Update_Stage::Idle; }

    // The outcome line of a run of the updater found at updater_dir.
    static QString Outcome_Text(const Program_Run& run, const QString& archive_error, const QString& updater_dir,
                                const String_Table& strings);

  private:
    void Enter(Update_Stage stage);

    const String_Table& Strings;
    Echo_Client& Echo;
    Clock& Time;
    Process_Launcher& Launcher;
    Callbacks Calls;
    Update_Stage Current = Update_Stage::Idle;
};

} // namespace kt
