// SPDX-License-Identifier: MIT
#pragma once

// What update and fleet-update share: the program's folders, their options, the request of one
// device, the question before sending.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "state/program_folders.h"
#include "update/job_lock.h"
#include "update/update_session.h"
#include "platform/programs.h"

namespace kt {
class String_Table;
}

namespace kt::cli {

struct Device_Update_Setup final {
    Program_Folders folders;
    Update_Option option = Update_Option::Firmware_And_Configuration;
    bool watch_broker = false;
    qint64 echo_limit_ms = Post_Flight_Echo_Limit_Ms;
    qint64 message_limit_ms = Post_Flight_Message_Limit_Ms;
    bool yes = false;
    // How long to wait for the job file when another update holds it (--wait S); none: refuse at once.
    std::optional<qint64> wait_ms;
};

// The configurator's folders: those of the programs beside this one, or of the installed
// configurator when this program lives in the package's private program folder.
Program_Folders Configurator_Folders();

// Takes the option at args[i] when it is one of the shared ones (--option N, --watch-broker,
// --answer-within S, --message-within S, --wait S, --yes), moving i past its value. Returns Exit_Usage after
// reporting a bad value, 0 when taken, -1 when args[i] is not one of them.
int Take_Update_Option(const QStringList& args, qsizetype& i, Device_Update_Setup& setup);

Update_Request Device_Request(const Device_Update_Setup& setup, const QString& conf_dir, const QString& host,
                              Message_Watch* watch);

// One pre-flight line as the command prints it: "pre-flight: ok|warning|error: text".
QString Preflight_Line_Text(const Preflight_Line& line);

// Asks on the terminal; true only for an answer of y or yes.
bool Ask_On_Terminal(const QString& question);

// Takes the job file's lock for me: at once, or, with setup.wait_ms, waiting for the holder to end
// (saying once on standard error that it waits and for whom). nullptr after reporting why: the
// holder when it is busy, the lock file's problem, or an interruption while waiting.
std::unique_ptr<Job_Lock> Take_Job_Lock(const Device_Update_Setup& setup, const Job_Holder& me,
                                        const String_Table& strings);

// What makes a Ctrl-C (SIGINT, SIGTERM) safe during device updates: installed once before the
// first, it makes every Ctrl-C only counted. Before the updater starts the update stops with
// nothing sent (calls.interrupted); while it runs, the updater (in a process group of its own) is
// never stopped: every Ctrl-C says that it still runs and that we wait for it, at most the rest of
// its time limit (calls.waiting, which keeps calling the waiting it had), and the update is then
// completed as usual (post-flight and record; calls.post_flight says so at a Ctrl-C then).
// Interrupt_Requested() is true after the first, so a fleet run stops after the device being
// updated.
void Catch_Update_Interrupts();
void Add_Interrupt_Handling(Update_Session::Callbacks& calls);

// The line an interrupted update ends with, empty when none came.
QString Interrupted_Line();

} // namespace kt::cli
