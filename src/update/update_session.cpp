// SPDX-License-Identifier: MIT
#include "update/update_session.h"

#include "text/string_table.h"

namespace kt {

namespace {

QString Seconds_Text(qint64 ms)
{
    return QString::number((ms + 500) / 1000);
}

} // namespace

Update_Session::Update_Session(const String_Table& strings, Echo_Client& echo, Clock& clock, Process_Launcher& launcher,
                               Callbacks callbacks)
    : Strings(strings), Echo(echo), Time(clock), Launcher(launcher), Calls(std::move(callbacks))
{
}

void Update_Session::Enter(Update_Stage stage)
{
    Current = stage;
    if (Calls.stage)
        Calls.stage(stage);
}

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
    return Run_Preflight(input, Strings, request.loader);
}

Update_Result Update_Session::Run(const Update_Request& request)
{
    Update_Result result;
    // Nothing is sent while a pre-flight line carries a cross.
    result.preflight = Preflight(request);
    if (Calls.preflight)
        Calls.preflight(result.preflight);
    if (result.preflight.Blocks()) {
        result.stop = Update_Result::Stop::Preflight;
        result.message = result.preflight.First_Error();
        return result;
    }

    Enter(Update_Stage::Checking);
    result.ping = Send_Ping(request.host, Echo, Time, Calls.idle);
    Enter(Update_Stage::Idle);
    switch (Judge_Ping(result.ping)) {
    case Ping_Verdict::Reachable:
        break;
    case Ping_Verdict::Not_Found:
        result.stop = Update_Result::Stop::Not_Found;
        result.message = Strings[1036];
        return result;
    case Ping_Verdict::System_Error:
        result.stop = Update_Result::Stop::Echo_Error;
        result.message = Strings[1039].arg(result.ping.error_text);
        return result;
    case Ping_Verdict::Address_Error:
        result.stop = Update_Result::Stop::Address_Error;
        result.message = Strings[1037];
        return result;
    }

    Update_Job& job = result.job;
    if (request.resend) {
        job = Resend_Job(*request.resend, request.host, request.read_back, request.master_dir);
    } else {
        job.ip_address = request.host;
        job.option = request.option;
        job.read_back = request.read_back;
        job.master_dir = request.master_dir;
        job.conf_dir = request.conf_dir;
    }
    result.job_file = Build_Update_Job(job);
    if (const QString error = Compile_XML_Parameter_New_Boot(request.job_dir, job); !error.isEmpty()) {
        result.stop = Update_Result::Stop::Job_File;
        result.message = error;
        return result;
    }
    // The update is kept in the configuration's history before the updater takes it.
    if (!request.conf_dir.isEmpty()) {
        const QDateTime now = Calls.now ? Calls.now() : QDateTime::currentDateTimeUtc();
        Archive_Result archived = Archive_Update(request.conf_dir, job, result.job_file, now,
                                                 request.resend ? request.resend->id : QString());
        if (archived.error.isEmpty())
            result.archived = archived.entry;
        else
            result.archive_error = archived.error;
    }

    Enter(Update_Stage::Waiting);
    result.run = Run_Program(Updater_Program_Path(request.updater_dir), Launcher, Time, Calls.waiting);
    if (result.archived) {
        if (QString error = Record_Outcome(*result.archived, result.run);
            !error.isEmpty() && result.archive_error.isEmpty())
            result.archive_error = error;
    }
    result.outcome = Outcome_Text(result.run, result.archive_error, request.updater_dir, Strings);
    Enter(Update_Stage::Idle);
    return result;
}

QString Update_Session::Outcome_Text(const Program_Run& run, const QString& archive_error, const QString& updater_dir,
                                     const String_Table& strings)
{
    QString text;
    switch (run.wait) {
    case Program_Wait::Not_Started:
        text = strings[1083].arg(Updater_Program_Path(updater_dir));
        break;
    case Program_Wait::Time_Limit:
        text = strings[1082].arg(Seconds_Text(run.waited_ms));
        break;
    case Program_Wait::Ended:
        if (!run.exit_code)
            text = strings[1084].arg(Seconds_Text(run.waited_ms));
        else if (*run.exit_code == 0)
            text = strings[1080].arg(Seconds_Text(run.waited_ms));
        else
            text = strings[1081].arg(QString::number(*run.exit_code), Seconds_Text(run.waited_ms));
        break;
    }
    if (!archive_error.isEmpty())
        text += u'\n' + strings[1087].arg(archive_error);
    return text;
}

} // namespace kt
