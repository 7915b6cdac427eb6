// SPDX-License-Identifier: MIT
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "state/program_state.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "update/boot_window.h"
#include "update/update_job.h"
#include "update_fakes.h"

namespace kt {
namespace {

using test::Fake_Clock;
using test::Fake_Launcher;
using test::Message_Recorder;
using test::Script_Echo;

// A dialog over a temporary program folder, with fake echo, clock and launcher.
struct Boot_Fixture {
    explicit Boot_Fixture(const QString& script) : Echo(Clock, script)
    {
        State.Set_Exe_Dir(Exe.Path());
        State.Conf_Name = QStringLiteral("Plant");
        State.Conf_Dir = State.Projects_Dir + QStringLiteral("/Plant");
        Dialog = std::make_unique<TFBoot>(State, Boxes, nullptr, Update_Services{&Echo, &Clock, &Launcher});
    }
    template <class T> T* Find(const char* name) { return Dialog->findChild<T*>(QString::fromLatin1(name)); }
    void Set_Address(const char* a, const char* b, const char* c, const char* d)
    {
        Find<QLineEdit>("E_IP1")->setText(QString::fromLatin1(a));
        Find<QLineEdit>("E_IP2")->setText(QString::fromLatin1(b));
        Find<QLineEdit>("E_IP3")->setText(QString::fromLatin1(c));
        Find<QLineEdit>("E_IP4")->setText(QString::fromLatin1(d));
    }
    QStringList Boxes_Texts()
    {
        return {Find<QLineEdit>("E_IP1")->text(), Find<QLineEdit>("E_IP2")->text(), Find<QLineEdit>("E_IP3")->text(),
                Find<QLineEdit>("E_IP4")->text()};
    }
    QString Job_Path() const { return Exe.File(QStringLiteral("Ethernet_Update.xml")); }

    test::Temp_Folder Exe;
    Program_State State;
    Message_Recorder Boxes;
    Fake_Clock Clock;
    Script_Echo Echo;
    Fake_Launcher Launcher;
    std::unique_ptr<TFBoot> Dialog;
};

TEST(BootWindow, TextsAndControls)
{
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
    f.State.Strings.Set(1016, QStringLiteral("Nur Firmware"));
    f.Dialog->Set_Lang();
    EXPECT_EQ(options->itemText(1), QStringLiteral("Nur Firmware"));
    EXPECT_EQ(options->currentIndex(), 0);
    f.Dialog->hide();
    f.Dialog->show();
    EXPECT_EQ(options->currentIndex(), 2);
}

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device_ip);
        Boot_Fixture f(QStringLiteral("R"));
        f.State.Device_IP = QString::fromLatin1(c.device_ip);
        f.Dialog->show();
        EXPECT_EQ(f.Boxes_Texts(), c.boxes);
    }
}

TEST(BootWindow, DotKeyMovesOnAndIsNeverInserted)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    QApplication::setActiveWindow(f.Dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.Dialog.get()));
    const char* names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    for (int k = 0; k < 4; ++k) {
        QLineEdit* box = f.Find<QLineEdit>(names[k]);
        box->setFocus();
        box->setText(QStringLiteral("1"));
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
        Boot_Fixture f(QString::fromLatin1(c.script));
        // the real client answers "cannot be resolved" for a box left empty; the fake is told so
        if (QByteArray(c.first_box).isEmpty())
            f.Echo.Script = QStringLiteral("U");
        f.State.Device_IP = QStringLiteral("10.9.8.7");
        f.Dialog->show();
        f.Set_Address(c.first_box, "0", "0", "1");
        f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
        f.Find<QCheckBox>("CB_Update_Option_Read_Back")->setChecked(false);
        f.Find<QPushButton>("Btn_Update")->click();

        const QString host = QString::fromLatin1(c.first_box) + QStringLiteral(".0.0.1");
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
        EXPECT_EQ(f.Launcher.Started.size(), c.updater_run ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(f.Job_Path()), c.updater_run);
        if (c.updater_run) {
            EXPECT_EQ(f.Launcher.Started[0], Updater_Program_Path(f.State.Exe_Dir));
            EXPECT_EQ(f.State.Device_IP, host);
            EXPECT_EQ(f.State.Update_Option_Index, 2);
            EXPECT_FALSE(f.State.Update_Read_Back);
            Update_Job job{host, Update_Option::Configuration, false, f.State.Master_Dir, f.State.Conf_Dir};
            EXPECT_EQ(f.Exe.Read(QStringLiteral("Ethernet_Update.xml")), Build_Update_Job(job));
        } else {
            // a failed check changes nothing that is remembered
            EXPECT_EQ(f.State.Device_IP, QStringLiteral("10.9.8.7"));
            EXPECT_EQ(f.State.Update_Option_Index, 0);
            EXPECT_TRUE(f.State.Update_Read_Back);
        }
        EXPECT_FALSE(f.Dialog->Is_Busy());
        EXPECT_TRUE(f.Dialog->isVisible()); // the dialog stays open either way
    }
}

TEST(BootWindow, RememberedStateWhenShownAgain)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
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
    f.Set_Address("127", "0", "0", "77");
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(0);
    f.Find<QCheckBox>("CB_Update_Option_Read_Back")->setChecked(true);
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_EQ(f.Boxes.Texts(), QStringList{QStringLiteral("Device Not Found!")});
    f.Dialog->hide();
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
    f.Echo.During_Echo = [&] {
        busy_seen = f.Dialog->Is_Busy();
        button_disabled = !f.Find<QPushButton>("Btn_Update")->isEnabled();
        f.Dialog->Btn_UpdateClick(); // pressed again while checking
        f.Dialog->reject();          // and the dialog may not close meanwhile
    };
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_TRUE(busy_seen);
    EXPECT_TRUE(button_disabled);
    EXPECT_EQ(f.Echo.Calls, 2); // one check of two echoes, not two checks
    EXPECT_EQ(f.Launcher.Started.size(), 1);
    EXPECT_TRUE(f.Dialog->isVisible());
    EXPECT_TRUE(f.Find<QPushButton>("Btn_Update")->isEnabled());
}

TEST(BootWindow, BusyIndicatorWhileTheUpdaterRuns)
{
    struct Case {
        const char* what;
        bool startable;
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
        f.Launcher.On_Start = [&] { job_written_first = QFileInfo::exists(f.Job_Path()); };
        QString modal;
        qint64 seconds_shown = -1;
        f.Launcher.During_Look = [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                modal = w->objectName();
                if (f.Launcher.Looks == 201)
                    seconds_shown = w->property("Elapsed_Seconds").toLongLong();
            }
            f.Dialog->reject(); // no input reaches the dialog while it waits
        };
        f.Dialog->show();
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        EXPECT_TRUE(job_written_first);
        EXPECT_EQ(f.Dialog->Last_Wait(), c.result);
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

} // namespace
} // namespace kt
