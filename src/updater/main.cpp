// SPDX-License-Identifier: MIT
// The stand-in updater: reads Ethernet_Update.xml from the folder the configurator writes it to (its
// own folder, or the user's data folder when installed), checks the job and shows
// what the real updater would do with it, without talking to any device. Exit code 0 for a sound
// job, 1 otherwise.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

#include "languages/language_file.h"
#include "state/program_folders.h"
#include "state/program_state.h"
#include "state/settings_file.h"
#include "storage/atomic_save.h"
#include "update/job_check.h"
#include "update/update_job.h"
#include "updater_window.h"

namespace {

// For tests of what runs the updater: with KT40518_UPDATER_RECORD naming a folder, each run leaves
// there "PID.start" when it begins and "PID.end" when it ends, each holding the job's address and
// the time in milliseconds since the epoch, so that a test sees every run and whether two overlap.
void Record_Call(const char* what, const QString& address)
{
    const QString folder = qEnvironmentVariable("KT40518_UPDATER_RECORD");
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(
        QStringLiteral("%1.%2").arg(QCoreApplication::applicationPid()).arg(QLatin1StringView(what)));
    const QByteArray line = address.toUtf8() + ' ' + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n';
    if (const QString error = kt::Atomic_Save(path, line); !error.isEmpty())
        std::fprintf(stderr, "record: %s\n", qPrintable(error));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The configurator that starts it beside itself decides the job folder by the same rule.
    const kt::Program_Folders folders = kt::Decide_Program_Folders(QCoreApplication::applicationDirPath());
    // The window speaks the configurator's language, which its settings name.
    kt::Program_State state;
    state.Set_Folders(folders);
    kt::Load_Setting(state);
    kt::Init_Language(state.Strings, state.Language_Dirs(), state.Language_Name);
    kt::Set_Current_Texts(state.Strings);
    const QString job_path =
        QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folders.Job_Dir)).filePath(kt::Update_Job_File_Name));
    const kt::Job_Check_Result job = kt::Check_Update_Job_File(job_path, state.Strings);
    Record_Call("start", job.ip_address);

    std::fprintf(stdout, "Stand-in updater: nothing is transferred to a device.\n");
    for (const kt::Job_Operation_Summary& op : job.operations)
        std::fprintf(stdout, "operation: %s %s at %s\n", qPrintable(op.what), qPrintable(op.file_name),
                     qPrintable(op.start_address));
    for (const QString& problem : job.problems)
        std::fprintf(stderr, "fault: %s\n", qPrintable(problem));
    std::fflush(stdout);

    const bool quick = QGuiApplication::platformName() == QStringLiteral("offscreen");
    kt::TFUpdater window(job_path, job, quick);
    window.show();
    window.Start();
    app.exec();
    // KT40518_UPDATER_HOLD_MS keeps it running that much longer, as a real transfer would.
    if (const int hold = qEnvironmentVariableIntValue("KT40518_UPDATER_HOLD_MS"); hold > 0)
        QThread::msleep(static_cast<unsigned long>(std::min(hold, 60000)));
    Record_Call("end", job.ip_address);
    return job.ok ? 0 : 1;
}
