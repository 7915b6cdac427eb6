// SPDX-License-Identifier: MIT
// The Windows implementations of the platform calls, checked on Windows or under Wine: the echo to
// 127.0.0.1 over the system's ICMP service, the programs and folders questions, the hand-over with
// its exit code and the quoting of its arguments, the launcher's wait and exit code, and the
// folder chain. A plain program (no test framework needed in the Windows build): it prints one
// line per check and exits 0 when every check holds.
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "platform/clock.h"
#include "platform/echo_client.h"
#include "platform/program_launcher.h"
#include "platform/programs.h"
#include "storage/folders.h"

using namespace kt;

namespace {

int Failures = 0;

void Check(bool ok, const char* what, const QString& detail = {})
{
    std::printf("%s: %s %s\n", ok ? "ok  " : "FAIL", what, detail.toLocal8Bit().constData());
    if (!ok)
        ++Failures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("KT_PROBE_STARTED"))
        return 0; // started by the launcher, without arguments
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("child")) {
        // the hand-over's far side: the exit code tells how many arguments came, and the second
        // argument's text must survive the command line whole
        std::printf("child: %d arguments; second [%s]\n", argc - 2, argc > 3 ? argv[3] : "");
        return argc > 3 && QString::fromLocal8Bit(argv[3]) == QStringLiteral("a \"quoted\" word\\") ? 40 + argc - 2 : 1;
    }
    Icmp_Echo_Client client;
    const QString host = QStringLiteral("127.0.0.1");
    int idles = 0;
    Echo_Result r = client.Echo(host, Make_Echo_Payload(host), Echo_Timeout_Ms, [&] { ++idles; });
    Check(r.status == Echo_Result::Status::Answered && r.bytes == 8 + Echo_Payload_Size, "echo 127.0.0.1 answered",
          QStringLiteral("status %1 bytes %2 error %3").arg(int(r.status)).arg(r.bytes).arg(r.error));
    r = client.Echo(QStringLiteral("printer.local"), Make_Echo_Payload(host), Echo_Timeout_Ms, {});
    Check(r.status == Echo_Result::Status::Unresolvable, "a name is never resolved", r.error);
    r = client.Echo(QStringLiteral("255.255.255.255"), Make_Echo_Payload(host), Echo_Timeout_Ms, {});
    Check(r.status == Echo_Result::Status::Unresolvable, "broadcast refused", r.error);

    const QString self = QString::fromLocal8Bit(argv[0]);
    Check(Is_Executable_Program(self), "this program is a program", self);
    Check(!Is_Executable_Program(QDir::tempPath()), "a folder is not a program");
    Check(!Is_Executable_Program(QStringLiteral("C:\\no-such-program.exe")), "a missing file is not a program");
    Check(Is_Writable_Folder(QDir::tempPath()), "the temporary folder is writable", QDir::tempPath());
    Check(Updater_Program_Name() == QStringLiteral("Ethernet_Update.exe"), "the updater's name",
          Updater_Program_Name());
    Check(Updater_Program_Path(QStringLiteral("C:\\KT")) == QStringLiteral("C:\\KT\\Ethernet_Update.exe"),
          "the updater's path", Updater_Program_Path(QStringLiteral("C:\\KT")));

    const Program_Handover h = Hand_Over_To_Program(
        self, {QStringLiteral("child"), QStringLiteral("plain"), QStringLiteral("a \"quoted\" word\\"), QString()});
    Check(h.started && h.exit_code == 43, "hand-over returns the program's exit code",
          QStringLiteral("started %1 code %2 %3").arg(h.started).arg(h.exit_code).arg(h.error));
    const Program_Handover missing = Hand_Over_To_Program(QStringLiteral("C:\\no-such-program.exe"), {});
    Check(!missing.started && !missing.error.isEmpty(), "a missing program is not started", missing.error);

    Steady_Clock clock;
    System_Launcher launcher;
    qputenv("KT_PROBE_STARTED", "1");
    const Program_Run run = Run_Program(self, launcher, clock);
    Check(run.wait == Program_Wait::Ended && run.exit_code == 0, "the launcher waits and reports the exit code",
          QStringLiteral("wait %1 code %2").arg(int(run.wait)).arg(run.exit_code.value_or(-1)));
    Check(Run_Program(QStringLiteral("C:\\no-such-program.exe"), launcher, clock).wait == Program_Wait::Not_Started,
          "a missing updater is not started");

    const QString base = QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/kt-windows-probe"));
    Check(Make_Folder_Chain(base, base + QStringLiteral("\\a\\b\\c")) == 0, "a folder chain is made");
    Check(Make_Folder_Chain(base, QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/elsewhere"))) != 0,
          "a folder outside the base is refused");
    Check(Remove_Folder_Tree(base) == 0, "the folder tree is removed");
    Check(Remove_Folder_Tree(base) == 0, "an absent folder counts as removed");
    std::printf("%d failures\n", Failures);
    return Failures == 0 ? 0 : 1;
}
