// SPDX-License-Identifier: MIT
#include "update/update_session.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

#include "compiler/compile_pipeline.h"
#include "compiler/configuration.h"
#include "topics/topic_document.h"

#include "text/string_table.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Rounds milliseconds to whole seconds, with halves going up. For example, 1499 ms gives "1" and
// 1500 ms gives "2", and -1 gives "0" because the integer division truncates.
QString Seconds_Text(qint64 ms)
{
    return QString::number((ms + 500) / 1000);
}

QString Address_Text(const std::array<std::uint8_t, 4>& octets)
{
    return QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
}

} // namespace

// The session keeps references to strings, echo, clock and launcher, so these must outlive it; the
// callbacks are moved in and any of them may be left empty.
Update_Session::Update_Session(const String_Table& strings, Echo_Client& echo, Clock& clock, Process_Launcher& launcher,
                               Callbacks callbacks)
    : Strings(strings), Echo(echo), Time(clock), Launcher(launcher), Calls(std::move(callbacks))
{
}

// Every stage change passes through here, so the stage callback, when it is set, sees each
// transition in order.
void Update_Session::Enter(Update_Stage stage)
{
    Current = stage;
    if (Calls.stage)
        Calls.stage(stage);
}

// A resend is checked as a configuration-only update whose sources are the archived folder.
// last_sent still comes from conf_dir's history whenever a conf_dir is given.
Preflight_Report Update_Session::Preflight(const Update_Request& request) const
{
    Preflight_Input input;
    input.option = request.resend ? Update_Option::Configuration : request.option;
    input.target_ip = request.host;
    input.master_dir = request.master_dir;
    input.source_dir = request.resend ? request.resend->folder : request.conf_dir;
    if (!request.conf_dir.isEmpty())
        input.last_sent = Last_Sent_Configuration(List_History(request.conf_dir));
    input.fingerprints = request.fingerprints;
    input.archived = request.resend.has_value();
    return Run_Preflight(input, Strings, request.loader);
}

bool Compiles_Before_Send(const Update_Request& request)
{
    // Only a fresh send that has a configuration folder and includes configuration compiles. A
    // resend reuses archived images, and a firmware-only send has no images to build.
    return !request.resend && !request.conf_dir.isEmpty() && request.option != Update_Option::Firmware;
}

// The configuration named is the sender text when one is set, otherwise the resend folder,
// otherwise conf_dir. The time is in UTC and the pid is this process's.
Job_Holder Holder_For(const Update_Request& request)
{
    Job_Holder me;
    me.configuration = QDir::toNativeSeparators(!request.sender.isEmpty() ? request.sender
                                                : request.resend          ? request.resend->folder
                                                                          : request.conf_dir);
    me.address = request.host;
    me.since = QDateTime::currentDateTimeUtc();
    me.pid = QCoreApplication::applicationPid();
    return me;
}

// Returns an empty string both when no compile is due and when the compile succeeds; otherwise it
// returns the compiler's error text. sources is filled only after a successful compile.
QString Update_Session::Compile(const Update_Request& request, Archive_Sources* sources) const
{
    if (!Compiles_Before_Send(request))
        return {};
    const QDir conf(QDir::fromNativeSeparators(request.conf_dir));
    const Loaded_Configuration configuration(conf.filePath(QStringLiteral("ParGen.xml")),
                                             conf.filePath(Topic_Document_Name));
    const Compile_Outcome outcome = Compile_Configuration(configuration, request.conf_dir, Strings);
    if (!outcome.ok)
        return outcome.error;
    if (sources) {
        // The entry keeps the very bytes the images were built from, not a later reading.
        sources->clear();
        // The documents are added only when their bytes were loaded, while both images are always
        // added.
        if (configuration.Par_Gen().bytes)
            sources->append({QStringLiteral("ParGen.xml"), *configuration.Par_Gen().bytes});
        if (configuration.Topics().bytes)
            sources->append({Topic_Document_Name, *configuration.Topics().bytes});
        sources->append({QStringLiteral("bin/bank1.bin"), configuration.Built().images.bank1});
        sources->append({QStringLiteral("bin/bank2.bin"), configuration.Built().images.bank2});
    }
    return {};
}

bool Update_Session::Stop_If_Interrupted(Update_Result& result) const
{
    // With no interrupted callback, the session never stops for interruption.
    if (!Calls.interrupted || !Calls.interrupted())
        return false;
    result.stop = Update_Result::Stop::Interrupted;
    result.message = Strings[text::Update_Interrupted];
    return true;
}

// One update at a time: the lock is held from before the compile until the updater has ended.
Job_Lock* Update_Session::Take_Lock(const Update_Request& request, std::unique_ptr<Job_Lock>& own_lock,
                                    Update_Result& result) const
{
    // A lock handed in by the caller is used as it is and is not owned here, so own_lock stays
    // empty.
    if (request.lock)
        return request.lock;
    QString error;
    own_lock = Job_Lock::Try_Take(request.job_dir, Holder_For(request), &result.holder, &error);
    if (own_lock)
        return own_lock.get();
    // A known holder means another update is running, which gives Busy with the holder's text; no
    // holder means taking the lock failed, which gives Lock_Error with the error text.
    if (result.holder) {
        result.stop = Update_Result::Stop::Busy;
        result.message = Strings[text::Update_Busy].arg(Job_Holder_Text(*result.holder, Strings));
    } else {
        result.stop = Update_Result::Stop::Lock_Error;
        result.message = Strings[text::Update_Lock_Failed].arg(error);
    }
    return nullptr;
}

// Judged under the lock: a pending entry now belongs to no running update of ours.
bool Update_Session::Leaves_Interrupted(const Update_Request& request, Update_Result& result) const
{
    // Applies only to a fresh send with a configuration folder when the caller asked for it.
    if (!request.leave_interrupted || request.resend || request.conf_dir.isEmpty())
        return false;
    const QList<History_Entry> history = List_History(request.conf_dir);
    // Stops only when the first listed entry is still Pending; an empty history or any other
    // result lets the update go on.
    if (history.isEmpty() || history.front().result != History_Entry::Result::Pending)
        return false;
    result.stop = Update_Result::Stop::Left_Interrupted;
    result.message = Strings[text::History_Interrupted];
    return true;
}

// The compile, the pre-flight and the ping, in that order; nothing is sent after any of them
// refuses.
bool Update_Session::Check_Before_Send(const Update_Request& request, Archive_Sources& sources, Update_Result& result)
{
    // The images sent are compiled from the documents as they are now.
    if (const QString error = Compile(request, &sources); !error.isEmpty()) {
        // A compile failure stops before the pre-flight and the ping.
        result.stop = Update_Result::Stop::Compile;
        result.message = Strings[text::Update_Compile_Refused].arg(error);
        return false;
    }
    // Nothing is sent while a pre-flight line carries a cross.
    result.preflight = Preflight(request);
    // The callback sees the report even when the report then blocks the send.
    if (Calls.preflight)
        Calls.preflight(result.preflight);
    if (result.preflight.Blocks()) {
        result.stop = Update_Result::Stop::Preflight;
        result.message = result.preflight.First_Error();
        return false;
    }
    // Interruption is checked after the pre-flight and again after the ping, so an interruption
    // during either stops before anything is recorded or written.
    if (Stop_If_Interrupted(result))
        return false;

    // The Checking stage covers only the ping, and the stage returns to Idle whatever the verdict
    // is.
    Enter(Update_Stage::Checking);
    result.ping = Send_Ping(request.host, Echo, Time, Calls.idle);
    Enter(Update_Stage::Idle);
    // Each verdict other than Reachable sets its own stop kind and message. Reachable can still
    // refuse the send if an interruption came in during the ping.
    switch (Judge_Ping(result.ping)) {
    case Ping_Verdict::Reachable:
        return !Stop_If_Interrupted(result);
    case Ping_Verdict::Not_Found:
        result.stop = Update_Result::Stop::Not_Found;
        result.message = Strings[text::Update_Device_Not_Found];
        break;
    case Ping_Verdict::System_Error:
        result.stop = Update_Result::Stop::Echo_Error;
        result.message = Strings[text::Update_Device_Not_Checked].arg(result.ping.error_text);
        break;
    case Ping_Verdict::Address_Error:
        result.stop = Update_Result::Stop::Address_Error;
        result.message = Strings[text::Update_Check_Address];
        break;
    }
    return false;
}

// The update is kept in the configuration's history before the job file is written: an update
// that cannot be recorded is not sent.
bool Update_Session::Record_And_Write_Job(const Update_Request& request, const Archive_Sources& sources, Job_Lock& lock,
                                          const QString& answer_address, Update_Result& result)
{
    // The job is filled in result itself, so the caller sees it even when a later step fails.
    Update_Job& job = result.job;
    if (request.resend) {
        // Resend_Job builds the job from the archived entry, but with this request's host,
        // read_back and master_dir.
        job = Resend_Job(*request.resend, request.host, request.read_back, request.master_dir);
    } else {
        job.ip_address = request.host;
        job.option = request.option;
        job.read_back = request.read_back;
        job.master_dir = request.master_dir;
        job.conf_dir = request.conf_dir;
    }
    // These bytes come from the same job that the job file below is written from, and they are
    // what the archive keeps.
    result.job_file = Build_Update_Job(job);
    if (!request.conf_dir.isEmpty()) {
        // The now callback, when set, supplies the entry's time; otherwise the current UTC time is
        // used.
        const QDateTime now = Calls.now ? Calls.now() : QDateTime::currentDateTimeUtc();
        // Passes the resend id, which is empty for a fresh send, and passes sources only when a
        // compile ran, because otherwise sources holds nothing.
        Archive_Result archived =
            Archive_Update(request.conf_dir, job, result.job_file, now, request.resend ? request.resend->id : QString(),
                           answer_address, Compiles_Before_Send(request) ? &sources : nullptr);
        if (!archived.error.isEmpty()) {
            result.stop = Update_Result::Stop::Not_Recorded;
            result.archive_error = archived.error;
            result.message = Strings[text::Update_Not_Recorded].arg(archived.error);
            return false;
        }
        result.archived = archived.entry;
        // The lock's holder is updated with the target and the entry id, so a holder read from the
        // lock names this update's entry.
        Job_Holder me = lock.Holder();
        me.address = request.host;
        me.entry_id = archived.entry.id;
        lock.Update_Holder(me);
    }
    // The job file is written only after the archive succeeded, or when there is no conf_dir to
    // archive into.
    if (const QString error = Compile_XML_Parameter_New_Boot(request.job_dir, job); !error.isEmpty()) {
        result.stop = Update_Result::Stop::Job_File;
        result.message = error;
        // The entry tells that the updater never ran.
        if (result.archived)
            Record_Outcome(*result.archived, Program_Run{});
        return false;
    }
    return true;
}

// The updater works in the job folder, in a process group of its own (a Ctrl-C at the terminal
// never reaches it), and inherits the lock, which it then holds until it ends even when it is left
// running after the time limit.
void Update_Session::Run_Updater(const Update_Request& request, Job_Lock& lock, Update_Result& result)
{
    // The Waiting stage is entered before the launch and lasts until Finish or the caller changes
    // it.
    Enter(Update_Stage::Waiting);
    Launch_Settings launch;
    launch.working_dir = request.job_dir;
    // Passing the lock's descriptor lets the updater inherit the lock.
    launch.inherit_descriptor = lock.Inheritable_Descriptor();
    launch.own_process_group = true;
    result.run =
        Run_Program(Updater_Program_Path(request.updater_dir), launch, Launcher, Time, Calls.waiting, [&](qint64 pid) {
            // A pid of 0 records nothing on the lock.
            if (pid != 0)
                lock.Record_Updater(pid, QDateTime::currentDateTimeUtc());
        });
    // Only the first archive error is kept; a later one does not overwrite it.
    if (result.archived) {
        if (QString error = Record_Outcome(*result.archived, result.run);
            !error.isEmpty() && result.archive_error.isEmpty())
            result.archive_error = error;
    }
}

// The device is watched coming back only when the updater says it succeeded; once the updater
// ran, an interruption changes nothing of that: the update's record is completed as usual.
void Update_Session::Finish(const Update_Request& request, const QString& answer_address, Update_Result& result)
{
    // The post-flight runs only when it is enabled and the updater ended with exit code 0. A time
    // limit, a missing exit code or any other code skips it.
    if (request.post_flight.enabled && result.run.wait == Program_Wait::Ended && result.run.exit_code == 0) {
        Enter(Update_Stage::Post_Flight);
        result.post_flight = Run_Post_Flight(request, answer_address);
        if (result.archived) {
            if (QString error = Record_Post_Flight(*result.archived,
                                                   result.post_flight.Passed() ? History_Entry::Post_Flight::Passed
                                                                               : History_Entry::Post_Flight::Failed,
                                                   result.post_flight.text);
                !error.isEmpty() && result.archive_error.isEmpty())
                result.archive_error = error;
        }
    }
    // The archive error is passed as empty here because it is appended once, below.
    result.outcome = Outcome_Text(result.run, {}, request.updater_dir, Strings);
    if (result.post_flight.ran)
        result.outcome += u'\n' + Strings[text::Postflight_Line].arg(result.post_flight.text);
    if (!result.archive_error.isEmpty())
        result.outcome += u'\n' + Strings[text::Update_Not_Archived].arg(result.archive_error);
    Enter(Update_Stage::Idle);
}

// Runs the steps in a fixed order: interruption check, lock, left-interrupted check, compile,
// pre-flight and ping, record and job file, updater, then finish. Each refusal returns early with
// result's stop and message set.
Update_Result Update_Session::Run(const Update_Request& request)
{
    Update_Result result;
    if (Stop_If_Interrupted(result))
        return result;
    std::unique_ptr<Job_Lock> own_lock;
    // own_lock owns only a lock taken here; it is destroyed on every early return, which releases
    // the lock.
    Job_Lock* lock = Take_Lock(request, own_lock, result);
    if (!lock || Leaves_Interrupted(request, result))
        return result;
    Archive_Sources sources;
    if (!Check_Before_Send(request, sources, result))
        return result;
    // The answer address is computed once and used both for the archive entry and for the
    // post-flight.
    const QString answer_address = Answer_Address(result.preflight, request.host);
    if (!Record_And_Write_Job(request, sources, *lock, answer_address, result))
        return result;
    Run_Updater(request, *lock, result);
    // The job file is free again once the updater has ended (one left running keeps it).
    own_lock.reset();
    Finish(request, answer_address, result);
    return result;
}

QString Update_Session::Answer_Address(const Preflight_Report& preflight, const QString& host)
{
    // Uses the pre-flight's Ethernet address when it found one, otherwise the host as requested.
    return preflight.addresses ? Address_Text(preflight.addresses->ethernet) : host;
}

// The method has two phases. First it sends echoes until an answer, an error or echo_limit_ms.
// Then, only if a watch is running and the echo was answered, it waits for the first message until
// message_limit_ms. Progress goes to the post_flight callback.
Post_Flight_Result Update_Session::Run_Post_Flight(const Update_Request& request, const QString& address)
{
    Post_Flight_Result out;
    out.ran = true;
    out.address = address;
    const Post_Flight_Request& asked = request.post_flight;

    // The watch starts before the first echo, so a message the device sends at once is not missed.
    Message_Watch* watch = nullptr;
    if (asked.watch) {
        QString why;
        // A watch that fails to start is noted as Cannot_Watch, but the echo phase still runs.
        if (asked.watch->Start(request.resend ? request.resend->folder : request.conf_dir, why)) {
            watch = asked.watch;
        } else {
            out.message = Post_Flight_Result::Message::Cannot_Watch;
            out.watch_note = why;
        }
    }
    // A value of -1 means no message has been seen yet; otherwise it holds the time of the first
    // poll that saw a topic.
    qint64 arrived_ms = -1;
    const auto poll = [&] {
        if (!watch)
            return;
        watch->Poll();
        if (arrived_ms < 0 && !watch->First_Topic().isEmpty())
            arrived_ms = Time.Now_Ms();
    };
    // Echo waits call idle, so the watch is also polled during the echo phase and an early message
    // is caught.
    const auto idle = [&] {
        poll();
        if (Calls.idle)
            Calls.idle();
    };
    const auto progress = [&](Post_Flight_Progress::Phase phase, qint64 waited, qint64 limit) {
        if (Calls.post_flight)
            Calls.post_flight({phase, address, waited, limit});
    };

    const qint64 start = Time.Now_Ms();
    const QByteArray payload = Make_Echo_Payload(address);
    for (;;) {
        const Echo_Result echo = Echo.Echo(address, payload, Echo_Timeout_Ms, idle);
        const qint64 waited = Time.Now_Ms() - start;
        // An answer with zero bytes does not count, and the loop tries again.
        if (echo.status == Echo_Result::Status::Answered && echo.bytes > 0) {
            out.echo = Post_Flight_Result::Echo::Answered;
            out.answered_after_ms = waited;
            break;
        }
        if (echo.status == Echo_Result::Status::Unresolvable || echo.status == Echo_Result::Status::Failed) {
            out.echo = Post_Flight_Result::Echo::Error;
            out.echo_error = echo.error;
            break;
        }
        if (waited >= asked.echo_limit_ms) {
            out.echo = Post_Flight_Result::Echo::Silent;
            // Silent records the limit itself rather than the slightly larger time actually
            // waited.
            out.answered_after_ms = asked.echo_limit_ms;
            break;
        }
        progress(Post_Flight_Progress::Phase::Echo, waited, asked.echo_limit_ms);
        // The pause ends at whichever comes first, the usual pause or the echo limit. For example,
        // with start 0, a limit of 60000 and now at 59000, it waits until at most 60000, and then
        // one last echo is sent before Silent.
        const qint64 next = std::min(Time.Now_Ms() + Post_Flight_Echo_Pause_Ms, start + asked.echo_limit_ms);
        // Sleeps in Ping_Pause_Ms steps and calls idle after each step, so the watch and the
        // caller's event handling keep running.
        while (Time.Now_Ms() < next) {
            Time.Sleep_Ms(Ping_Pause_Ms);
            idle();
        }
    }

    if (watch && out.echo == Post_Flight_Result::Echo::Answered) {
        const qint64 answered = Time.Now_Ms();
        for (;;) {
            poll();
            // The message wait is timed from the echo answer, not from the start of the
            // post-flight.
            const qint64 waited = Time.Now_Ms() - answered;
            if (arrived_ms >= 0) {
                out.message = Post_Flight_Result::Message::Arrived;
                out.topic = watch->First_Topic();
                // A message seen during the echo phase predates the answer, so its delay is
                // clamped to 0.
                out.message_after_ms = std::max<qint64>(0, arrived_ms - answered);
                break;
            }
            if (watch->State() == Message_Watch::Link::Unreachable) {
                out.message = Post_Flight_Result::Message::Unreachable;
                out.watch_note = watch->Unreachable_Reason();
                break;
            }
            // At the limit, a connected watch means no message was sent (None); a watch still not
            // connected counts as Unreachable.
            if (waited >= asked.message_limit_ms) {
                if (watch->State() == Message_Watch::Link::Connected) {
                    out.message = Post_Flight_Result::Message::None;
                    out.message_after_ms = asked.message_limit_ms;
                } else {
                    out.message = Post_Flight_Result::Message::Unreachable;
                    out.watch_note = watch->Unreachable_Reason();
                }
                break;
            }
            progress(Post_Flight_Progress::Phase::Message, waited, asked.message_limit_ms);
            Time.Sleep_Ms(Ping_Pause_Ms);
            if (Calls.idle)
                Calls.idle();
        }
    }
    // The watch is stopped on every path once it was started.
    if (watch)
        watch->Stop();
    out.text = Post_Flight_Text(out, Strings);
    return out;
}

// The echo result decides first. Silent and Error return only the echo line, and Not_Run returns
// empty text. Answered goes on to add the message part after "; ".
QString Update_Session::Post_Flight_Text(const Post_Flight_Result& r, const String_Table& strings)
{
    QString text;
    switch (r.echo) {
    case Post_Flight_Result::Echo::Answered:
        text = strings[text::Postflight_Answered].arg(r.address, Seconds_Text(r.answered_after_ms));
        break;
    case Post_Flight_Result::Echo::Silent:
        return strings[text::Postflight_Not_Answered].arg(r.address, Seconds_Text(r.answered_after_ms));
    case Post_Flight_Result::Echo::Error:
        return strings[text::Postflight_Echo_Error].arg(r.address, r.echo_error);
    case Post_Flight_Result::Echo::Not_Run:
        return {};
    }
    switch (r.message) {
    // A post-flight that did not watch adds nothing after the echo line.
    case Post_Flight_Result::Message::Not_Watched:
        break;
    case Post_Flight_Result::Message::Arrived:
        text += QStringLiteral("; ") +
                strings[text::Postflight_First_Message].arg(r.topic, Seconds_Text(r.message_after_ms));
        break;
    case Post_Flight_Result::Message::None:
        text += QStringLiteral("; ") + strings[text::Postflight_No_Message].arg(Seconds_Text(r.message_after_ms));
        break;
    case Post_Flight_Result::Message::Unreachable:
        text += QStringLiteral("; ") + strings[text::Postflight_Broker_Unreachable].arg(r.watch_note);
        break;
    case Post_Flight_Result::Message::Cannot_Watch:
        text += QStringLiteral("; ") + strings[text::Postflight_Not_Watched].arg(r.watch_note);
        break;
    }
    return text;
}

// Words the updater run by wait state. An ended run reads as finished for exit code 0, failed with
// the code for any other code, and "no exit code" when there is none. All durations are rounded to
// whole seconds by Seconds_Text.
QString Update_Session::Outcome_Text(const Program_Run& run, const QString& archive_error, const QString& updater_dir,
                                     const String_Table& strings)
{
    QString text;
    switch (run.wait) {
    case Program_Wait::Not_Started:
        text = strings[text::Updater_Not_Started].arg(Updater_Program_Path(updater_dir));
        break;
    case Program_Wait::Time_Limit:
        text = strings[text::Updater_Still_Running].arg(Seconds_Text(run.waited_ms));
        break;
    case Program_Wait::Ended:
        if (!run.exit_code)
            text = strings[text::Updater_No_Exit_Code].arg(Seconds_Text(run.waited_ms));
        else if (*run.exit_code == 0)
            text = strings[text::Updater_Finished].arg(Seconds_Text(run.waited_ms));
        else
            text = strings[text::Updater_Failed].arg(QString::number(*run.exit_code), Seconds_Text(run.waited_ms));
        break;
    }
    if (!archive_error.isEmpty())
        text += u'\n' + strings[text::Update_Not_Archived].arg(archive_error);
    return text;
}

} // namespace kt
