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
#include "update/job_lock.h"
#include "update/update_history.h"
#include "update/update_job.h"

namespace kt {

class String_Table;

// How long the post-flight waits for the device's first echo reply after the updater ended, the
// pause between its echo requests, and how long it then waits for the first message.
constexpr qint64 Post_Flight_Echo_Limit_Ms = 120000;
constexpr int Post_Flight_Echo_Pause_Ms = 1000;
constexpr qint64 Post_Flight_Message_Limit_Ms = 60000;

// Watches the broker for the device's first message on one of its publish topics. It subscribes
// only, never publishes. The session polls it from its waiting loop.
class Message_Watch {
  public:
    enum class Link { Connecting, Connected, Unreachable };
    virtual ~Message_Watch() = default;
    // Starts watching the publish topics of the configuration in conf_dir; false with why when
    // there is nothing to watch (no publish topics, documents that cannot be read).
    virtual bool Start(const QString& conf_dir, QString& why) = 0;
    // Lets the link do its work; called about every 10 ms.
    virtual void Poll() = 0;
    virtual Link State() const = 0;
    // Why the broker cannot be reached, once State() is Unreachable.
    virtual QString Unreachable_Reason() const = 0;
    // The topic of the first message that arrived since Start; empty while none did.
    virtual QString First_Topic() const = 0;
    virtual void Stop() = 0;
};

// What the update does after the updater ended with 0.
struct Post_Flight_Request final {
    bool enabled = true;
    qint64 echo_limit_ms = Post_Flight_Echo_Limit_Ms;
    // Wait for the first message through this watch (none: the broker is not watched).
    Message_Watch* watch = nullptr;
    qint64 message_limit_ms = Post_Flight_Message_Limit_Ms;
};

// What the post-flight saw.
struct Post_Flight_Result final {
    enum class Echo { Not_Run, Answered, Silent, Error };
    enum class Message { Not_Watched, Arrived, None, Unreachable, Cannot_Watch };
    bool ran = false;
    QString address; // where the device was echoed
    Echo echo = Echo::Not_Run;
    qint64 answered_after_ms = 0;
    QString echo_error;
    Message message = Message::Not_Watched;
    QString topic;               // of the first message
    qint64 message_after_ms = 0; // from the first answer to the first message
    QString watch_note;          // why the broker was not watched or not reached
    QString text;                // the result in words, for the outcome line and the history

    bool Passed() const { return ran && echo == Echo::Answered && message != Message::None; }
};

// Where the post-flight stands, for progress.
struct Post_Flight_Progress final {
    enum class Phase { Echo, Message };
    Phase phase = Phase::Echo;
    QString address;
    qint64 waited_ms = 0;
    qint64 limit_ms = 0;
};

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
    Post_Flight_Request post_flight;
    // The job file's lock when the caller took it already (to wait for it, or to show the
    // pre-flight of freshly compiled images before asking); none: the run takes it itself and
    // gives it back when the updater has ended.
    Job_Lock* lock = nullptr;
    // Who sends, for the lock's record: the configuration (or fleet) folder; empty: conf_dir.
    QString sender;
    // Leave alone a configuration whose newest history entry is still pending once the lock is
    // held: the update that made it no longer runs, so it is not known whether the device got its
    // images (a fleet's resume sends such a device again only when asked).
    bool leave_interrupted = false;
};

// Whether an update of request compiles the configuration's documents before it is sent: the
// options that send the configuration do, a resend of a history entry (its archived images) and
// the firmware alone do not.
bool Compiles_Before_Send(const Update_Request& request);

// The job lock's record for request, taken now by this process.
Job_Holder Holder_For(const Update_Request& request);

// Where an update stands; the caller shows it.
enum class Update_Stage {
    Idle,
    Checking,    // the echo check of the address runs
    Waiting,     // the updater runs
    Post_Flight, // the device is watched coming back
};

// How an update ended.
struct Update_Result final {
    enum class Stop {
        None,             // the updater was started (or could not be): run and outcome tell how it went
        Preflight,        // a pre-flight line carries a cross
        Not_Found,        // the device did not answer (a warning)
        Address_Error,    // the address cannot be a device's
        Echo_Error,       // the echo check itself could not be made
        Job_File,         // the job file could not be written
        Busy,             // another update holds the job file (holder tells who)
        Lock_Error,       // the job file's lock could not be used
        Compile,          // the compile refused the documents; nothing was sent
        Not_Recorded,     // the history entry could not be made; nothing was sent
        Interrupted,      // interrupted before the updater started; nothing was sent
        Left_Interrupted, // the newest entry was interrupted and leave_interrupted asked: nothing was sent
    };
    Stop stop = Stop::None;
    // The message for the caller to show when stopped: a warning for Not_Found, an error otherwise.
    QString message;
    Preflight_Report preflight;
    std::optional<Job_Holder> holder; // who holds the job file, when Busy
    Ping_Outcome ping;
    Update_Job job;
    QByteArray job_file; // the bytes written for the updater
    std::optional<History_Entry> archived;
    QString archive_error; // why the history entry could not be made or completed
    Program_Run run;
    Post_Flight_Result post_flight;
    // The line that tells how the updater ended and what the post-flight saw, with the archive's
    // problem on a line of its own.
    QString outcome;

    // The updater ended with 0 and the device came back.
    bool Passed() const
    {
        return stop == Stop::None && run.wait == Program_Wait::Ended && run.exit_code == 0 && post_flight.Passed();
    }

    // Whether the device answered at the address: the address and option are then worth keeping.
    bool Reached_Device() const { return stop == Stop::None || stop == Stop::Job_File || stop == Stop::Not_Recorded; }
};

// The steps of one device update, without a window: pre-flight, the echo check of the address,
// the job file, the entry in the configuration's history, the updater and its outcome, and the
// post-flight that watches the device come back. The update
// dialog drives it; a command-line or fleet update can drive it the same way.
class Update_Session final {
  public:
    struct Callbacks final {
        std::function<void(Update_Stage)> stage;                // the stage changed
        std::function<void(const Preflight_Report&)> preflight; // the pre-flight of this run, before anything is sent
        std::function<void()> idle;                             // during the echo check, to keep windows painted
        std::function<void(qint64 waited_ms)> waiting;          // while the updater runs
        std::function<QDateTime()> now;                         // the time of the history entry; none: the system's
        std::function<void(const Post_Flight_Progress&)> post_flight; // while the post-flight waits
        // Whether the user asked to stop (a Ctrl-C): honoured until the updater starts; once it runs,
        // the update is completed as usual (the updater waited for, the post-flight, the record).
        std::function<bool()> interrupted;
    };

    Update_Session(const String_Table& strings, Echo_Client& echo, Clock& clock, Process_Launcher& launcher,
                   Callbacks callbacks = {});

    // The pre-flight for a request as it stands.
    Preflight_Report Preflight(const Update_Request& request) const;

    // Compiles the documents of request's configuration into its bin folder, when the request
    // compiles before it is sent (Compiles_Before_Send); the error text naming the file otherwise,
    // empty when compiled or nothing is to be compiled. sources, when given, receive the documents'
    // bytes and the images as compiled, for the history entry.
    QString Compile(const Update_Request& request, Archive_Sources* sources = nullptr) const;

    // Runs every step in order; stops at the first that refuses: the job lock, the compile, the
    // pre-flight, the echo check, the history entry, the job file, then the updater and the
    // post-flight. Nothing is sent without its history entry.
    Update_Result Run(const Update_Request& request);

    Update_Stage Stage() const { return Current; }
    bool Busy() const { return Current != Update_Stage::Idle; }

    // The outcome line of a run of the updater found at updater_dir.
    static QString Outcome_Text(const Program_Run& run, const QString& archive_error, const QString& updater_dir,
                                const String_Table& strings);

    // The post-flight's result in words: "answered at 10.0.0.7 after 14 s; first message on
    // plant/line1/temp after 3 s", or what failed.
    static QString Post_Flight_Text(const Post_Flight_Result& result, const String_Table& strings);

    // Where the device answers after an update: the Ethernet address its images hold, or the
    // address being updated when the images were not judged.
    static QString Answer_Address(const Preflight_Report& preflight, const QString& host);

  private:
    void Enter(Update_Stage stage);
    // The phases of Run, each filling result and returning false where the update stops.
    bool Stop_If_Interrupted(Update_Result& result) const;
    Job_Lock* Take_Lock(const Update_Request& request, std::unique_ptr<Job_Lock>& own_lock,
                        Update_Result& result) const;
    bool Leaves_Interrupted(const Update_Request& request, Update_Result& result) const;
    bool Check_Before_Send(const Update_Request& request, Archive_Sources& sources, Update_Result& result);
    bool Record_And_Write_Job(const Update_Request& request, const Archive_Sources& sources, Job_Lock& lock,
                              const QString& answer_address, Update_Result& result);
    void Run_Updater(const Update_Request& request, Job_Lock& lock, Update_Result& result);
    void Finish(const Update_Request& request, const QString& answer_address, Update_Result& result);
    Post_Flight_Result Run_Post_Flight(const Update_Request& request, const QString& address);

    const String_Table& Strings;
    Echo_Client& Echo;
    Clock& Time;
    Process_Launcher& Launcher;
    Callbacks Calls;
    Update_Stage Current = Update_Stage::Idle;
};

} // namespace kt
