// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "state/program_state.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "update/boot_window.h"
#include "update/update_job.h"
#include "update_config_files.h"
#include "modal_closer.h"
#include "update/history_window.h"
#include "update/update_history.h"
#include "update_fakes.h"

namespace kt {
namespace {

using test::Fake_Clock;
using test::Fake_Launcher;
using test::Message_Recorder;
using test::Script_Echo;

// A dialog over a temporary program folder, with fake echo, clock and launcher.
struct Boot_Fixture {
    // Echo is built from Clock in the initializer list, which works only because Clock is declared
    // before Echo below and so is constructed first. The script tells Echo how to reply to each
    // request; the cases below use "R" for an answer, "S" for silence, "F" for a check that cannot
    // run and "U" for an address that cannot be resolved.
    explicit Boot_Fixture(const QString& script) : Echo(Clock, script)
    {
        // Set_Exe_Dir must come first: the paths used below, Projects_Dir and Master_Dir, are read
        // as PROJECTS/... and MASTER/... inside the temporary folder, so they follow from this
        // call.
        State.Set_Exe_Dir(Exe.Path());
        State.Conf_Name = QStringLiteral("Plant");
        // Conf_Dir is built on Projects_Dir, so it ends up as PROJECTS/Plant in the temporary
        // folder, where later checks read bin/bank2.bin and the history folder.
        State.Conf_Dir = State.Projects_Dir + QStringLiteral("/Plant");
        // the files an update sends: the firmware and a configuration compiled from sound documents
        Exe.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        // Rewriting the configuration with other documents changes PROJECTS/Plant/bin/bank2.bin,
        // as the history test shows, so the images sent follow these documents.
        test::Write_Configuration(State.Conf_Dir, test::Sound_Par_Gen());
        // The dialog is created last, after every file it inspects exists. It holds State, Boxes
        // and pointers to the three services, and it is the last member, so it is destroyed before
        // everything it points to.
        Dialog = std::make_unique<TFBoot>(State, Boxes, nullptr, Update_Services{&Echo, &Clock, &Launcher});
    }
    // findChild searches all descendants by object name and returns null when nothing matches.
    // Callers dereference the result directly, so a renamed widget crashes the run rather than
    // failing one check.
    template <class T> T* Find(const char* name) { return Dialog->findChild<T*>(QString::fromLatin1(name)); }
    // Sets the texts directly, so no key handling runs. Typing a dot would move focus instead, as
    // DotKeyMovesOnAndIsNeverInserted shows.
    void Set_Address(const char* a, const char* b, const char* c, const char* d)
    {
        Find<QLineEdit>("E_IP1")->setText(QString::fromLatin1(a));
        Find<QLineEdit>("E_IP2")->setText(QString::fromLatin1(b));
        Find<QLineEdit>("E_IP3")->setText(QString::fromLatin1(c));
        Find<QLineEdit>("E_IP4")->setText(QString::fromLatin1(d));
    }
    // Box order 1 to 4 matches the order of the expected lists, so a whole address compares in one
    // EXPECT_EQ.
    QStringList Boxes_Texts()
    {
        return {Find<QLineEdit>("E_IP1")->text(), Find<QLineEdit>("E_IP2")->text(), Find<QLineEdit>("E_IP3")->text(),
                Find<QLineEdit>("E_IP4")->text()};
    }
    // The job file is written into the program folder, not the project folder. Whether it exists
    // shows whether an update got as far as starting the updater.
    QString Job_Path() const { return Exe.File(QStringLiteral("Ethernet_Update.xml")); }

    // Declared first, so the folder is destroyed last, after the dialog and state that use paths
    // inside it.
    test::Temp_Folder Exe;
    Program_State State;
    // Collects the kind and text of each message box instead of showing it, so checks can count
    // messages and read them.
    Message_Recorder Boxes;
    Fake_Clock Clock;
    Script_Echo Echo;
    Fake_Launcher Launcher;
    std::unique_ptr<TFBoot> Dialog;
};

TEST(BootWindow, TextsAndControls)
{
    // The script does not matter here: no check is started.
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    EXPECT_EQ(f.Dialog->windowTitle(), QStringLiteral("Update Device by Ethernet (UDP)"));
    EXPECT_EQ(f.Dialog->Form_Type, 1);
    EXPECT_EQ(f.Dialog->width(), 449);
    EXPECT_EQ(f.Find<QPushButton>("Btn_Update")->text(), QStringLiteral("Execute Update Firmware"));
    EXPECT_EQ(f.Find<QPushButton>("Btn_Cancel")->toolTip(), QStringLiteral("Exit without to do the Update"));
    EXPECT_EQ(f.Find<QLineEdit>("E_IP3")->toolTip(), QStringLiteral("Insert third byte of IP Address"));
    const QComboBox* options = f.Find<QComboBox>("CB_Update_Options");
    ASSERT_EQ(options->count(), 3);
    EXPECT_EQ(options->itemText(0), QStringLiteral("Firmware + Configuration"));
    EXPECT_EQ(options->itemText(2), QStringLiteral("Configuration"));
    EXPECT_EQ(f.Find<QCheckBox>("CB_Update_Option_Read_Back")->text(), QStringLiteral("Read Back"));
    // a language change refills the list with item 0 selected; the next show restores the choice
    f.State.Update_Option_Index = 2;
    // The text set here appears as item 1 of the list, so the option texts come from State.Strings
    // when Set_Lang refills it.
    f.State.Strings.Set(1016, QStringLiteral("Nur Firmware"));
    f.Dialog->Set_Lang();
    EXPECT_EQ(options->itemText(1), QStringLiteral("Nur Firmware"));
    EXPECT_EQ(options->currentIndex(), 0);
    // The stored choice comes back only on show, not during Set_Lang, so the dialog must be hidden
    // and shown again.
    f.Dialog->hide();
    f.Dialog->show();
    EXPECT_EQ(options->currentIndex(), 2);
}

// The cases pin down the parsing. Spaces around and inside the parts are dropped, leading zeros
// stay as written ("007"), and three parts, a part over 255, or an empty text are all refused.
TEST(BootWindow, AddressBoxesFromTheRememberedAddress)
{
    struct Case {
        const char* device_ip;
        QStringList boxes;
    };
    const Case cases[] = {
        {"192.168.2.205", {QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("2"), QStringLiteral("205")}},
        {" 10. 0.007.1 ", {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("007"), QStringLiteral("1")}},
        // rejected addresses leave the boxes as they were: "0" on the first show
        {"10.0.0", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
        {"10.0.0.256", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
        {"", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
    };
    // Each case builds a fresh fixture, so every dialog is on its first show and a refused address
    // leaves "0" in every box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_ip);
        Boot_Fixture f(QStringLiteral("R"));
        // Must be set before show, because show is what copies Device_IP into the boxes.
        f.State.Device_IP = QString::fromLatin1(c.device_ip);
        f.Dialog->show();
        EXPECT_EQ(f.Boxes_Texts(), c.boxes);
    }
}

TEST(BootWindow, DotKeyMovesOnAndIsNeverInserted)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    // Keyboard focus is tracked only for the active window. Without activation hasFocus stays
    // false and every focus check fails.
    QApplication::setActiveWindow(f.Dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.Dialog.get()));
    const char* names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    // The last box has no next box, so for k = 3 the expected focus stays on E_IP4 through
    // std::min(k + 1, 3).
    for (int k = 0; k < 4; ++k) {
        QLineEdit* box = f.Find<QLineEdit>(names[k]);
        box->setFocus();
        box->setText(QStringLiteral("1"));
        // With the cursor after the "1", the typed "2" appends and gives "12". The dot must then
        // move focus and leave the text as it is.
        box->setCursorPosition(1);
        QTest::keyClicks(box, QStringLiteral("2."));
        EXPECT_EQ(box->text(), QStringLiteral("12")) << names[k];
        QLineEdit* expected = f.Find<QLineEdit>(names[std::min(k + 1, 3)]);
        EXPECT_TRUE(expected->hasFocus()) << names[k];
    }
}

TEST(BootWindow, OutcomesOfTheCheck)
{
    struct Case {
        const char* what;
        const char* script;
        const char* first_box;
        const char* kind; // message kind, empty for none
        const char* text;
        bool updater_run;
    };
    const Case cases[] = {
        {"device answers", "R", "127", "", "", true},
        {"silent device", "S", "127", "warning", "Device Not Found!", false},
        {"first reply, then silence", "RS", "127", "warning", "Device Not Found!", false},
        {"empty box", "R", "", "error", "Error!!! Check the Ip Address", false},
        {"check not possible", "F", "127", "error", "The device could not be checked: sockets refused", false},
        // addresses that cannot be a device's: refused before any request
        {"this network", "R", "0", "error", "Error!!! Check the Ip Address", false},
        {"multicast", "R", "224", "error", "Error!!! Check the Ip Address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs in its own fixture with its own echo script. "RS" answers the first of
        // the two echoes in a check and then stays silent, which still counts as not found.
        Boot_Fixture f(QString::fromLatin1(c.script));
        // the real client answers "cannot be resolved" for a box left empty; the fake is told so
        if (QByteArray(c.first_box).isEmpty())
            f.Echo.Script = QStringLiteral("U");
        // A remembered address that differs from the typed one shows whether a failed check leaves
        // it untouched.
        f.State.Device_IP = QStringLiteral("10.9.8.7");
        f.Dialog->show();
        f.Set_Address(c.first_box, "0", "0", "1");
        // Option 2 without read back differs from the starting values (0 and checked). A
        // successful check can then be seen storing them, and a failed one leaving them.
        f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
        f.Find<QCheckBox>("CB_Update_Option_Read_Back")->setChecked(false);
        f.Find<QPushButton>("Btn_Update")->click();

        const QString host = QString::fromLatin1(c.first_box) + QStringLiteral(".0.0.1");
        // Only the first octets 0 and 224 are refused before any request. The empty box is asked
        // and answered with "cannot be resolved".
        const bool never_asked = QByteArray(c.first_box) == "0" || QByteArray(c.first_box) == "224";
        if (never_asked)
            EXPECT_TRUE(f.Echo.Hosts.isEmpty());
        else
            EXPECT_EQ(f.Echo.Hosts.value(0), host);
        if (QByteArray(c.kind).isEmpty()) {
            EXPECT_TRUE(f.Boxes.Messages.isEmpty()) << f.Boxes.Texts().join(u'|').toStdString();
        } else {
            ASSERT_EQ(f.Boxes.Messages.size(), 1);
            EXPECT_EQ(f.Boxes.Messages[0].kind, QString::fromLatin1(c.kind));
            EXPECT_EQ(f.Boxes.Messages[0].text, QString::fromLatin1(c.text));
        }
        // A launch and the job file appear together or not at all. No failed check leaves a job
        // file behind.
        EXPECT_EQ(f.Launcher.Started.size(), c.updater_run ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(f.Job_Path()), c.updater_run);
        if (c.updater_run) {
            EXPECT_EQ(f.Launcher.Started[0], Updater_Program_Path(f.State.Exe_Dir));
            EXPECT_EQ(f.State.Device_IP, host);
            EXPECT_EQ(f.State.Update_Option_Index, 2);
            EXPECT_FALSE(f.State.Update_Read_Back);
            // The job is rebuilt from the same address, option, read-back flag and folders. The
            // file must match Build_Update_Job byte for byte.
            Update_Job job{host, Update_Option::Configuration, false, f.State.Master_Dir, f.State.Conf_Dir};
            EXPECT_EQ(f.Exe.Read(QStringLiteral("Ethernet_Update.xml")), Build_Update_Job(job));
        } else {
            // a failed check changes nothing that is remembered
            EXPECT_EQ(f.State.Device_IP, QStringLiteral("10.9.8.7"));
            // These are the values the fixture's state starts with, since nothing else set them
            // before this case.
            EXPECT_EQ(f.State.Update_Option_Index, 0);
            EXPECT_TRUE(f.State.Update_Read_Back);
        }
        // The busy state must be cleared on every path, the failing ones included, or the next
        // press would be ignored.
        EXPECT_FALSE(f.Dialog->Is_Busy());
        EXPECT_TRUE(f.Dialog->isVisible()); // the dialog stays open either way
    }
}

TEST(BootWindow, RememberedStateWhenShownAgain)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    // This first run succeeds, so the address, option 1 and unchecked read back become the
    // remembered values.
    f.Set_Address("127", "0", "0", "9");
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(1);
    f.Find<QCheckBox>("CB_Update_Option_Read_Back")->setChecked(false);
    f.Find<QPushButton>("Btn_Update")->click();
    ASSERT_EQ(f.State.Device_IP, QStringLiteral("127.0.0.9"));
    f.Dialog->hide();

    // a failed check afterwards: the boxes show the typed text now, but reopening shows the
    // remembered address and options again
    f.Echo.Script = QStringLiteral("S");
    f.Echo.Calls = 0;
    f.Dialog->show();
    EXPECT_EQ(f.Boxes_Texts(),
              QStringList({QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("9")}));
    // Values that differ from the remembered ones, so the reopened dialog can be seen not to keep
    // them.
    f.Set_Address("127", "0", "0", "77");
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(0);
    f.Find<QCheckBox>("CB_Update_Option_Read_Back")->setChecked(true);
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_EQ(f.Boxes.Texts(), QStringList{QStringLiteral("Device Not Found!")});
    f.Dialog->hide();
    // Hiding and showing again is what restores the remembered address and options over the typed
    // text.
    f.Dialog->show();
    EXPECT_EQ(f.Boxes_Texts(),
              QStringList({QStringLiteral("127"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("9")}));
    EXPECT_EQ(f.Find<QComboBox>("CB_Update_Options")->currentIndex(), 1);
    EXPECT_FALSE(f.Find<QCheckBox>("CB_Update_Option_Read_Back")->isChecked());
}

TEST(BootWindow, SecondPressDuringTheCheckIsIgnored)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    f.Set_Address("127", "0", "0", "1");
    bool busy_seen = false;
    bool button_disabled = false;
    // During_Echo runs while the check waits for a reply, which is the only point where the busy
    // state can be observed from outside.
    f.Echo.During_Echo = [&] {
        busy_seen = f.Dialog->Is_Busy();
        button_disabled = !f.Find<QPushButton>("Btn_Update")->isEnabled();
        // The slot is called directly because the disabled button would not emit clicked. This
        // checks the busy guard inside the method itself.
        f.Dialog->Btn_UpdateClick(); // pressed again while checking
        f.Dialog->reject();          // and the dialog may not close meanwhile
    };
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_TRUE(busy_seen);
    EXPECT_TRUE(button_disabled);
    // A single check sends two echoes. A second check started by the extra press would raise this
    // to four.
    EXPECT_EQ(f.Echo.Calls, 2); // one check of two echoes, not two checks
    EXPECT_EQ(f.Launcher.Started.size(), 1);
    EXPECT_TRUE(f.Dialog->isVisible());
    EXPECT_TRUE(f.Find<QPushButton>("Btn_Update")->isEnabled());
}

TEST(BootWindow, BusyIndicatorWhileTheUpdaterRuns)
{
    struct Case {
        const char* what;
        // When false, the launcher refuses to start the updater, which should give Not_Started.
        bool startable;
        // Counts looks, not milliseconds: 250 looks reach look 201 before the updater ends, so the
        // seconds check also applies to the "ends" case. A value of -1 never ends.
        int ends_after;
        Program_Wait result;
    };
    const Case cases[] = {
        {"ends", true, 250, Program_Wait::Ended},
        {"outlives the limit", true, -1, Program_Wait::Time_Limit},
        {"cannot be started", false, 0, Program_Wait::Not_Started},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot_Fixture f(QStringLiteral("R"));
        f.Launcher.Startable = c.startable;
        f.Launcher.Ends_After = c.ends_after;
        bool job_written_first = false;
        // Records at launch time whether the job file already exists, so the job must be written
        // before the updater starts.
        f.Launcher.On_Start = [&] { job_written_first = QFileInfo::exists(f.Job_Path()); };
        QString modal;
        qint64 seconds_shown = -1;
        f.Launcher.During_Look = [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                modal = w->objectName();
                // Look 201 comes after 200 looks of 10 ms, so the busy window should show 2
                // elapsed seconds.
                if (f.Launcher.Looks == 201)
                    seconds_shown = w->property("Elapsed_Seconds").toLongLong();
            }
            // A reject during the wait must not close the dialog, which stays visible afterwards.
            f.Dialog->reject(); // no input reaches the dialog while it waits
        };
        f.Dialog->show();
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        EXPECT_TRUE(job_written_first);
        EXPECT_EQ(f.Dialog->Last_Wait(), c.result);
        // No wait result produces a message box, not even Not_Started. The outcome goes to the
        // outcome line instead, as OutcomeLineAndHistoryEntryOfEachRun shows.
        EXPECT_TRUE(f.Boxes.Messages.isEmpty());
        EXPECT_TRUE(f.Dialog->isVisible());
        if (c.startable) {
            EXPECT_EQ(modal, QStringLiteral("TFBusy"));
            EXPECT_EQ(seconds_shown, 2); // 200 looks of 10 ms
        }
        // afterwards the busy window is gone
        QWidget* busy = f.Dialog->findChild<QWidget*>(QStringLiteral("TFBusy"));
        EXPECT_TRUE(busy == nullptr || !busy->isVisible());
    }
}

TEST(BootWindow, PreflightStopsAnUpdateWithoutFirmwareBeforeAnyPacket)
{
    Boot_Fixture f(QStringLiteral("R"));
    // Removing the firmware image makes the preflight block option 0, which sends the firmware.
    QFile::remove(f.State.Master_Dir + QStringLiteral("/Sim40518.sim"));
    // Filling the boxes from a valid address means only the missing firmware can stop this press.
    f.State.Device_IP = QStringLiteral("127.0.0.1");
    f.Dialog->show();
    // option 0 sends the firmware: a cross, and nothing goes out
    f.Find<QPushButton>("Btn_Update")->click();
    ASSERT_EQ(f.Boxes.Messages.size(), 1);
    EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(f.Boxes.Messages[0].text.contains(u"Sim40518.sim is missing: the update cannot start"))
        << f.Boxes.Messages[0].text.toStdString();
    // No echo calls: the preflight runs and blocks before the device check.
    EXPECT_EQ(f.Echo.Calls, 0);
    EXPECT_TRUE(f.Launcher.Started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.Job_Path()));
    // A blocked update leaves no history entry.
    EXPECT_TRUE(List_History(f.State.Conf_Dir).isEmpty());

    // the lines are shown, and follow the option: "Configuration" needs no firmware
    QStringList shown;
    for (const QLabel* label : f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line")))
        shown.append(label->text());
    EXPECT_TRUE(shown.join(u'|').contains(u"Sim40518.sim is missing")) << shown.join(u'|').toStdString();
    // Changing the option recomputes the preflight at once, without a press. "Configuration" needs
    // no firmware, so nothing blocks.
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
    EXPECT_FALSE(f.Dialog->Last_Preflight().Blocks());
    // the new parameters move the device away from the address being updated
    EXPECT_TRUE(f.Dialog->Last_Preflight().lines.last().text.startsWith(
        u"After the update the device will answer at 192.168.0.10"));
    EXPECT_EQ(f.Dialog->Last_Preflight().lines.last().mark, Preflight_Line::Mark::Warning);
    // Editing the boxes also recomputes the preflight. The typed address now matches the
    // configured one, so the line says the address is kept.
    f.Set_Address("192", "168", "0", "10");
    EXPECT_EQ(f.Dialog->Last_Preflight().lines.last().text,
              QStringLiteral("The device keeps the address 192.168.0.10"));
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_EQ(f.Launcher.Started.size(), 1);
    // The dialog height follows its layout, so a different number of preflight lines resizes it.
    EXPECT_EQ(f.Dialog->height(), f.Dialog->layout()->totalHeightForWidth(f.Dialog->width()));
}

TEST(BootWindow, OutcomeLineAndHistoryEntryOfEachRun)
{
    struct Case {
        const char* what;
        int ends_after;
        std::optional<int> code;
        const char* line;
        History_Entry::Result result;
    };
    // Elapsed time counts whole seconds: 120 looks of 10 ms are 1.2 s and read as "1 s", and 300
    // looks read as "3 s".
    const Case cases[] = {
        {"exits 0", 300, 0, "The updater finished (exit code 0) after 3 s", History_Entry::Result::Ended},
        {"exits 3", 120, 3, "The updater failed with exit code 3 after 1 s", History_Entry::Result::Ended},
        {"never ends", -1, std::nullopt, "The updater is still running after 150 s; the configurator stopped waiting",
         History_Entry::Result::Time_Limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot_Fixture f(QStringLiteral("R"));
        f.Launcher.Ends_After = c.ends_after;
        f.Launcher.Exit_Code = c.code;
        f.Dialog->show();
        EXPECT_TRUE(f.Dialog->Outcome_Text().isEmpty());
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        EXPECT_EQ(f.Dialog->Outcome_Text(), QString::fromUtf8(c.line));
        EXPECT_TRUE(f.Find<QLabel>("L_Outcome")->isVisible());
        const QList<History_Entry> history = List_History(f.State.Conf_Dir);
        // Each update adds exactly one entry, whatever its result.
        ASSERT_EQ(history.size(), 1); // one entry per update
        EXPECT_EQ(history[0].result, c.result);
        EXPECT_EQ(history[0].exit_code, c.code);
        EXPECT_EQ(history[0].ip_address, QStringLiteral("127.0.0.1"));
        // Each entry's folder keeps a copy of the job that was sent, equal to the file in the
        // program folder.
        EXPECT_EQ(f.Exe.Read(QStringLiteral("PROJECTS/Plant/history/") + history[0].id +
                             QStringLiteral("/Ethernet_Update.xml")),
                  f.Exe.Read(QStringLiteral("Ethernet_Update.xml")));
        // a later show starts without the old outcome
        f.Dialog->hide();
        // Showing the dialog clears the outcome of the previous run.
        f.Dialog->show();
        EXPECT_TRUE(f.Dialog->Outcome_Text().isEmpty());
    }
}

// A history that cannot be written does not stop the update; the outcome line says so.
TEST(BootWindow, UpdateGoesOnWhenItCannotBeArchived)
{
    Boot_Fixture f(QStringLiteral("R"));
    // A file at the path where the history folder should be keeps the folder from being created,
    // so archiving fails.
    f.Exe.Write(QStringLiteral("PROJECTS/Plant/history"), QByteArray("a file where the folder belongs"));
    f.Dialog->show();
    f.Set_Address("127", "0", "0", "1");
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_EQ(f.Launcher.Started.size(), 1);
    const QStringList lines = f.Dialog->Outcome_Text().split(u'\n');
    // The second line reports the archive failure. Neither line becomes a message box.
    ASSERT_EQ(lines.size(), 2);
    // The launcher's default end is immediate, so the elapsed time reads 0 s.
    EXPECT_EQ(lines[0], QStringLiteral("The updater finished (exit code 0) after 0 s"));
    EXPECT_TRUE(lines[1].startsWith(u"The update could not be archived: ")) << lines[1].toStdString();
    EXPECT_TRUE(f.Boxes.Messages.isEmpty());
}

// Two updates with a port change between them; the History window names the change, and "Send
// again" of the first sends the first images without touching the current ones.
TEST(BootWindow, HistoryWindowAndSendAgain)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    f.Set_Address("127", "0", "0", "1");
    // Option 2 sends only the configuration images, so no firmware check affects this run.
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
    f.Find<QPushButton>("Btn_Update")->click();
    // The images as sent by the first update, kept to compare with what the resend archives.
    const QByteArray first_bank2 = f.Exe.Read(QStringLiteral("PROJECTS/Plant/bin/bank2.bin"));
    test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen(QStringLiteral("8883")));
    const QByteArray second_bank2 = f.Exe.Read(QStringLiteral("PROJECTS/Plant/bin/bank2.bin"));
    // Without a real difference in the images, the checks on the port change below would have
    // nothing to find.
    ASSERT_NE(first_bank2, second_bank2);
    f.Dialog->hide();
    // Showing again recomputes the preflight. Its Changes line compares the current images with
    // the last archived update.
    f.Dialog->show();
    QString changes;
    for (const Preflight_Line& line : f.Dialog->Last_Preflight().lines) {
        if (line.topic == Preflight_Line::Topic::Changes)
            changes = line.text;
    }
    EXPECT_TRUE(changes.contains(u"MQTT server port 1883 → 8883")) << changes.toStdString();
    f.Find<QPushButton>("Btn_Update")->click();
    // Entries are listed newest first: index 0 is the second update and index 1 the first.
    QList<History_Entry> history = List_History(f.State.Conf_Dir);
    ASSERT_EQ(history.size(), 2);

    {
        // The window lives only inside these braces and is destroyed before the History button
        // opens its own.
        TFHistory window(f.State, f.Dialog.get());
        window.show();
        const QTreeWidget* list = window.findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
        ASSERT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Configuration"));
        EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("exit code 0"));
        // the older entry against the newer one names the port change; against the current images too
        window.findChild<QTreeWidget*>(QStringLiteral("ACG_History"))->setCurrentItem(list->topLevelItem(1));
        EXPECT_TRUE(window.Differences_Text().contains(u"MQTT server port 1883 → 8883"))
            << window.Differences_Text().toStdString();
        window.findChild<QComboBox*>(QStringLiteral("CB_Compare"))->setCurrentIndex(1);
        EXPECT_TRUE(window.Differences_Text().contains(u"MQTT server port 1883 → 8883"));
        window.findChild<QComboBox*>(QStringLiteral("CB_Compare"))->setCurrentIndex(2); // itself
        EXPECT_FALSE(window.Differences_Text().contains(u"→"));
        EXPECT_TRUE(window.Differences_Text().contains(u"No differences"));
    }

    // "Send again" of the first entry, from the dialog's History button
    test::When_Modal_Opens([](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
        list->setCurrentItem(list->topLevelItem(1));
        modal->findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click();
    });
    f.Find<QPushButton>("Btn_History")->click();
    // Two earlier updates plus the resend.
    ASSERT_EQ(f.Launcher.Started.size(), 3);
    const History_Entry first = history[1]; // a copy: the list is read again below
    // The expected job is rebuilt from the old entry with the current address and the flag set to
    // true, and it must match the written job exactly.
    const Update_Job resend = Resend_Job(first, QStringLiteral("127.0.0.1"), true, f.State.Master_Dir);
    EXPECT_EQ(f.Exe.Read(QStringLiteral("Ethernet_Update.xml")), Build_Update_Job(resend));
    // The job points at bank2.bin in the first entry's history folder, written with the platform's
    // separators, not at the current bin folder.
    EXPECT_TRUE(f.Exe.Read(QStringLiteral("Ethernet_Update.xml"))
                    .contains(QDir::toNativeSeparators(first.folder + QStringLiteral("/bin/bank2.bin")).toUtf8()));
    EXPECT_EQ(f.Exe.Read(QStringLiteral("PROJECTS/Plant/bin/bank2.bin")), second_bank2); // untouched
    history = List_History(f.State.Conf_Dir);
    ASSERT_EQ(history.size(), 3);
    // The resend is archived as a new newest entry that records the id it was sent from.
    EXPECT_EQ(history[0].sent_again_from, first.id);
    QFile sent(history[0].Bank2_Path());
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    // The archived bank2.bin of the resend equals the first update's images, not the current ones.
    EXPECT_EQ(sent.readAll(), first_bank2);
}

} // namespace
} // namespace kt
