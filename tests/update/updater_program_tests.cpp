// SPDX-License-Identifier: MIT
// The stand-in updater as a program: copied into a temporary program folder, it reads the job
// file beside itself and exits 0 only for a sound job.
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "platform/programs.h"
#include "temp_folder.h"
#include "test_platform.h"
#include "update/update_job.h"
#include "update_test_files.h"

namespace kt {
namespace {

// Returns the program's exit code, or -100 if the copy fails, -200 on timeout and -300 on a crash;
// none of these equals 0 or 1, so any such failure fails the case.
int Run_Stand_In(const test::Temp_Folder& folder, QByteArray* out = nullptr)
{
    const QString program = folder.File(Updater_Program_Name());
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(program);
    if (!QFile::copy(test::Built_Program(QStringLiteral("Ethernet_Update")), program))
        return -100;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the copy start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The copy finds Qt's plugins where they lie beside the built programs.
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(KT_BIN_DIR));
    p.setProcessEnvironment(env);
    p.start(program, {});
    // Waits up to 60 seconds; on timeout it kills the process and waits again so it is reaped
    // before returning.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -200;
    }
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -300;
}

TEST(StandInUpdater, ExitCodeFollowsTheJob)
{
    // Each case starts from a sound job; spoil then breaks one thing, and exit_code is the code
    // expected afterwards.
    struct Case {
        const char* what;
        std::function<void(test::Temp_Folder&, Update_Job&)> spoil;
        int exit_code;
    };
    const Case cases[] = {
        {"sound job", [](test::Temp_Folder&, Update_Job&) {}, 0},
        {"no job file",
         [](test::Temp_Folder& f, Update_Job&) { QFile::remove(f.File(QStringLiteral("Ethernet_Update.xml"))); }, 1},
        {"bank1 checksum wrong",
         [](test::Temp_Folder& f, Update_Job&) {
             QByteArray image = test::Bank1_Image();
             // Zeroing the first byte changes the image after the job was compiled, so bank1 no
             // longer matches its checksum.
             image[0] = 0;
             f.Write(QStringLiteral("P/bin/bank1.bin"), image);
         },
         1},
        {"bank2 missing",
         [](test::Temp_Folder& f, Update_Job&) { QFile::remove(f.File(QStringLiteral("P/bin/bank2.bin"))); }, 1},
        {"element missing",
         [](test::Temp_Folder& f, Update_Job&) {
             QByteArray xml = f.Read(QStringLiteral("Ethernet_Update.xml"));
             xml.replace("<Address_Protection>0x07800</Address_Protection>", "");
             f.Write(QStringLiteral("Ethernet_Update.xml"), xml);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::Temp_Folder folder;
        Update_Job job = test::Write_Sound_Job_Files(folder, Update_Option::Firmware_And_Configuration, true);
        // The job must compile without error first, so any failure comes only from the spoil step.
        ASSERT_EQ(Compile_XML_Parameter_New_Boot(folder.Path(), job), QString());
        c.spoil(folder, job);
        QByteArray out;
        EXPECT_EQ(Run_Stand_In(folder, &out), c.exit_code) << out.toStdString();
        // Every case, including failing ones, must report that nothing reaches a device.
        EXPECT_TRUE(out.contains("nothing is transferred to a device")) << out.toStdString();
    }
}

} // namespace
} // namespace kt
