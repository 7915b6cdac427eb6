// SPDX-License-Identifier: MIT
// The stand-in updater: reads Ethernet_Update.xml from the folder the configurator writes it to (its
// own folder, or the user's data folder when installed), checks the job and shows
// what the real updater would do with it, without talking to any device. Exit code 0 for a sound
// job, 1 otherwise.
#include <QApplication>
#include <QDir>

#include <cstdio>

#include "state/program_folders.h"
#include "update/job_check.h"
#include "update/update_job.h"
#include "updater_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The configurator that starts it beside itself decides the job folder by the same rule.
    const kt::Program_Folders folders = kt::Decide_Program_Folders(QCoreApplication::applicationDirPath());
    const QString job_path =
        QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folders.Job_Dir)).filePath(kt::Update_Job_File_Name));
    const kt::Job_Check_Result job = kt::Check_Update_Job_File(job_path);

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
    return job.ok ? 0 : 1;
}
