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
#include <QRegularExpression>
#include <QSet>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/product_info.h"
#include "compiler/configuration.h"
#include "gui/common/palette_colors.h"
#include "gui/common/title_panel.h"
#include "state/program_state.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "gui/update/update_dialog.h"
#include "update/job_lock.h"
#include "update/update_job.h"
#include "update_config_files.h"
#include "modal_closer.h"
#include "gui/update/history_dialog.h"
#include "update/preflight.h"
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
    // Echo is given a reference to Clock in the initialiser list; this works because Clock is
    // declared before Echo, so it is already constructed. Dialog is declared last, so it is
    // destroyed first, while the state, recorder and fakes it points to still exist.
    explicit Boot_Fixture(const QString& script) : Echo(Clock, script)
    {
        // Set_Exe_Dir must come first: Conf_Dir is built from Projects_Dir on the next lines. The
        // tests later read "PROJECTS/Plant/..." and "MASTER/..." relative to Exe, so the program
        // folders resolve inside the temporary folder.
        State.Set_Exe_Dir(Exe.Path());
        State.Conf_Name = QStringLiteral("Plant");
        State.Conf_Dir = State.Projects_Dir + QStringLiteral("/Plant");
        // the files an update sends: the firmware and a configuration compiled from sound documents
        Exe.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        // Sound_Par_Gen with no argument gives the configuration whose server port the later tests
        // see as 1883; passing "8883" gives a second configuration that differs only in a way the
        // change lines can name.
        test::Write_Configuration(State.Conf_Dir, test::Sound_Par_Gen());
        // Every load of the configuration's documents is counted.
        const Configuration_Loader loader = [this](const QString& par_gen, const QString& topics) {
            ++Loads;
            return Load_Configuration(par_gen, topics);
        };
        // The parent is nullptr, so the unique_ptr alone owns the dialog. The services are passed
        // as raw pointers to fixture members, which outlive it because of the declaration order.
        Dialog = std::make_unique<Update_Dialog>(State, Boxes, nullptr, Update_Services{&Echo, &Clock, &Launcher});
        // The loader is set after construction, so any load the constructor itself might make is
        // not counted. A dialog built elsewhere without this call is not counted at all.
        Dialog->Set_Configuration_Loader(loader);
    }
    // Looks a child up by objectName. The result is nullptr when no child has that name, and the
    // tests dereference it directly, so renaming a control in the dialog makes these tests crash
    // rather than fail cleanly.
    template <class T> T* Find(const char* name) { return Dialog->findChild<T*>(QString::fromLatin1(name)); }
    // Each setText emits textChanged. The pre-flight's address line is therefore judged again
    // after every box, and the last box decides the final text, as
    // TypingAnAddressReadsNothingAgain checks.
    void Set_Address(const char* a, const char* b, const char* c, const char* d)
    {
        Find<QLineEdit>("E_IP1")->setText(QString::fromLatin1(a));
        Find<QLineEdit>("E_IP2")->setText(QString::fromLatin1(b));
        Find<QLineEdit>("E_IP3")->setText(QString::fromLatin1(c));
        Find<QLineEdit>("E_IP4")->setText(QString::fromLatin1(d));
    }
    // Returns the box texts in order E_IP1..E_IP4, so a test can compare all four at once against
    // a QStringList.
    QStringList Boxes_Texts()
    {
        return {Find<QLineEdit>("E_IP1")->text(), Find<QLineEdit>("E_IP2")->text(), Find<QLineEdit>("E_IP3")->text(),
                Find<QLineEdit>("E_IP4")->text()};
    }
    // The job file sits directly in the program folder. Whether it exists tells a test whether the
    // dialog got as far as preparing the updater.
    QString Job_Path() const { return Exe.File(QStringLiteral("Ethernet_Update.xml")); }

    test::Temp_Folder Exe;
    Program_State State;
    Message_Recorder Boxes;
    Fake_Clock Clock;
    Script_Echo Echo;
    Fake_Launcher Launcher;
    // Raised by every call of the loader installed in the constructor.
    int Loads = 0;
    std::unique_ptr<Update_Dialog> Dialog;
};

TEST(BootWindow, TextsAndControls)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    EXPECT_EQ(f.Dialog->windowTitle(), QStringLiteral("Update Device by Ethernet (UDP)"));
    // The width is checked as an exact pixel value, so any layout change that widens the dialog
    // fails here.
    EXPECT_EQ(f.Dialog->width(), 449);
    EXPECT_EQ(f.Find<QPushButton>("Btn_Update")->text(), QStringLiteral("Execute Update Firmware"));
    EXPECT_EQ(f.Find<QPushButton>("Btn_Cancel")->toolTip(), QStringLiteral("Exit without to do the Update"));
    EXPECT_EQ(f.Find<QLineEdit>("E_IP3")->toolTip(), QStringLiteral("Insert third byte of IP Address"));
    const QComboBox* options = f.Find<QComboBox>("CB_Update_Options");
    ASSERT_EQ(options->count(), 3);
    EXPECT_EQ(options->itemText(0), QStringLiteral("Firmware + Configuration"));
    EXPECT_EQ(options->itemText(2), QStringLiteral("Configuration"));
    EXPECT_EQ(f.Find<QCheckBox>("CB_Update_Option_Read_Back")->text(), QStringLiteral("Read Back"));
    // a language change refills the list and keeps the option chosen; the next show restores the
    // remembered one
    f.State.Update_Option_Index = 2;
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(1);
    f.State.Strings.Set(1016, QStringLiteral("Nur Firmware"));
    f.Dialog->Set_Lang();
    EXPECT_EQ(options->itemText(1), QStringLiteral("Nur Firmware"));
    EXPECT_EQ(options->currentIndex(), 1);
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
    // Case 2 shows that spaces around each part are dropped but leading zeros are kept ("007").
    // The last three are refused: only three parts, a part above 255, and nothing at all.
    const Case cases[] = {
        {"192.168.2.205", {QStringLiteral("192"), QStringLiteral("168"), QStringLiteral("2"), QStringLiteral("205")}},
        {" 10. 0.007.1 ", {QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("007"), QStringLiteral("1")}},
        // rejected addresses leave the boxes as they were: "0" on the first show
        {"10.0.0", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
        {"10.0.0.256", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
        {"", {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}},
    };
    // Each case gets a fresh fixture, because the expected "0" boxes hold only on a dialog's first
    // show.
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
    // hasFocus only reports true for a widget in the active window, so the test activates the
    // dialog and waits before typing.
    QApplication::setActiveWindow(f.Dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.Dialog.get()));
    const char* names[] = {"E_IP1", "E_IP2", "E_IP3", "E_IP4"};
    for (int k = 0; k < 4; ++k) {
        QLineEdit* box = f.Find<QLineEdit>(names[k]);
        box->setFocus();
        box->setText(QStringLiteral("1"));
        box->setCursorPosition(1);
        // Typing "2." after "1" must give "12": the dot is swallowed and only moves focus on.
        QTest::keyClicks(box, QStringLiteral("2."));
        EXPECT_EQ(box->text(), QStringLiteral("12")) << names[k];
        // std::min clamps the last box to itself, so a dot typed in E_IP4 must leave the focus
        // where it is.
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
    // The scripts follow the case names: "R" answers, "S" stays silent, "RS" answers the first
    // echo and then stays silent, and "F" makes the check itself fail. Only "0" and "224" in the
    // first box are turned away without asking the device.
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
        // A remembered address that differs from any typed one lets the failure cases prove that
        // nothing was stored.
        f.State.Device_IP = QStringLiteral("10.9.8.7");
        f.Dialog->show();
        f.Set_Address(c.first_box, "0", "0", "1");
        // Option 2 is "Configuration", and read back is switched off. A successful run must store
        // both values, and neither matches what a fresh state holds.
        f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
        f.Find<QCheckBox>("CB_Update_Option_Read_Back")->setChecked(false);
        f.Find<QPushButton>("Btn_Update")->click();

        const QString host = QString::fromLatin1(c.first_box) + QStringLiteral(".0.0.1");
        // These two first bytes are refused before any request, so the fake must have seen no host
        // at all.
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
        // A passed check both writes the job file and starts exactly one updater. A failed check
        // does neither.
        EXPECT_EQ(f.Launcher.Started.size(), c.updater_run ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(f.Job_Path()), c.updater_run);
        if (c.updater_run) {
            EXPECT_EQ(f.Launcher.Started[0], Updater_Program_Path(f.State.Exe_Dir));
            EXPECT_EQ(f.State.Device_IP, host);
            EXPECT_EQ(f.State.Update_Option_Index, 2);
            EXPECT_FALSE(f.State.Update_Read_Back);
            // The expected job is built with the same Build_Update_Job from the stored address,
            // option and folders, so the file on disk must match it byte for byte.
            Update_Job job{host, Update_Option::Configuration, false, f.State.Master_Dir, f.State.Conf_Dir};
            EXPECT_EQ(f.Exe.Read(QStringLiteral("Ethernet_Update.xml")), Build_Update_Job(job));
        } else {
            // a failed check changes nothing that is remembered
            EXPECT_EQ(f.State.Device_IP, QStringLiteral("10.9.8.7"));
            // 0 and true are what the fixture's state held before the click, since no case here
            // sets them first.
            EXPECT_EQ(f.State.Update_Option_Index, 0);
            EXPECT_TRUE(f.State.Update_Read_Back);
        }
        // The busy flag must be cleared on every path, success or failure.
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
    // ASSERT stops the test here: if the first update's address was not stored, the remembered
    // state checked below would mean nothing.
    ASSERT_EQ(f.State.Device_IP, QStringLiteral("127.0.0.9"));
    f.Dialog->hide();

    // a failed check afterwards: the boxes show the typed text now, but reopening shows the
    // remembered address and options again
    f.Echo.Script = QStringLiteral("S");
    // The call counter is reset so that the echoes of the second attempt start from the script's
    // first letter.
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

// The option the user picks is remembered for each configuration, also by the next dialog (the
// next start of the program); a configuration never updated starts from the option last chosen.
TEST(BootWindow, OptionRememberedForEachConfiguration)
{
    Boot_Fixture f(QStringLiteral("R"));
    auto* options = f.Find<QComboBox>("CB_Update_Options");
    // Hiding and then showing makes the dialog pick up the new Conf_Name. setCurrentIndex alone
    // does not emit activated, so the signal is emitted by hand to imitate a user's choice, which
    // is what gets remembered.
    const auto choose = [&](const char* conf, int option) {
        f.Dialog->hide();
        f.State.Conf_Name = QString::fromLatin1(conf);
        f.Dialog->show();
        options->setCurrentIndex(option);
        Q_EMIT options->activated(option);
    };
    const auto shown = [&](const char* conf) {
        f.Dialog->hide();
        f.State.Conf_Name = QString::fromLatin1(conf);
        f.Dialog->show();
        return options->currentIndex();
    };
    choose("Plant", 2);
    choose("Line 2 = spare", 1);
    EXPECT_EQ(shown("Plant"), 2);
    EXPECT_EQ(shown("Line 2 = spare"), 1);
    EXPECT_EQ(shown("Never updated"), 1); // the option last chosen
    // A new dialog of a new run of the program reads them back.
    f.State.Update_Option_Index = 0;
    f.Dialog =
        std::make_unique<Update_Dialog>(f.State, f.Boxes, nullptr, Update_Services{&f.Echo, &f.Clock, &f.Launcher});
    // The old pointer points into the destroyed dialog, so the box is looked up again.
    options = f.Find<QComboBox>("CB_Update_Options");
    EXPECT_EQ(shown("Plant"), 2);
    EXPECT_EQ(shown("Line 2 = spare"), 1);
    // The choices for each configuration outlived the old dialog, but the fallback now follows the
    // reset index.
    EXPECT_EQ(shown("Never updated"), 0);
}

TEST(BootWindow, SecondPressDuringTheCheckIsIgnored)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    f.Set_Address("127", "0", "0", "1");
    bool busy_seen = false;
    bool button_disabled = false;
    // The hook runs while the check is waiting for an echo. It reads the busy state and the button
    // there, then presses Update again and tries to close, all re-entrantly.
    f.Echo.During_Echo = [&] {
        busy_seen = f.Dialog->Is_Busy();
        button_disabled = !f.Find<QPushButton>("Btn_Update")->isEnabled();
        f.Dialog->Start_Update(); // pressed again while checking
        f.Dialog->reject();       // and the dialog may not close meanwhile
    };
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_TRUE(busy_seen);
    EXPECT_TRUE(button_disabled);
    EXPECT_EQ(f.Echo.Calls, 3); // one check of two echoes and the post-flight's one, not two checks
    // The nested Start_Update must not start a second updater, and the nested reject must not
    // close the dialog.
    EXPECT_EQ(f.Launcher.Started.size(), 1);
    EXPECT_TRUE(f.Dialog->isVisible());
    // The button is enabled again once the check and update are over.
    EXPECT_TRUE(f.Find<QPushButton>("Btn_Update")->isEnabled());
}

TEST(BootWindow, BusyIndicatorWhileTheUpdaterRuns)
{
    struct Case {
        const char* what;
        bool startable;
        // -1 means the updater never ends within the wait, and 0 goes with the case that cannot be
        // started.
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
        // On_Start checks the job file at the moment of launch, so the job must be written before
        // the updater starts, never after.
        f.Launcher.On_Start = [&] { job_written_first = QFileInfo::exists(f.Job_Path()); };
        QString modal;
        qint64 seconds_shown = -1;
        // Called on every poll of the waiting loop. It records the active modal's objectName and
        // reads Elapsed_Seconds once, at a fixed look, so the expected seconds follow from the
        // fake clock.
        f.Launcher.During_Look = [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                modal = w->objectName();
                if (f.Launcher.Looks == 201)
                    seconds_shown = w->property("Elapsed_Seconds").toLongLong();
            }
            // reject arrives on every look, yet the dialog must still be visible afterwards.
            f.Dialog->reject(); // no input reaches the dialog while it waits
        };
        f.Dialog->show();
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        EXPECT_TRUE(job_written_first);
        EXPECT_EQ(f.Dialog->Last_Wait(), c.result);
        // None of the three wait results, including an updater that could not start, shows a
        // message box here.
        EXPECT_TRUE(f.Boxes.Messages.isEmpty());
        EXPECT_TRUE(f.Dialog->isVisible());
        if (c.startable) {
            EXPECT_EQ(modal, QStringLiteral("TFBusy"));
            EXPECT_EQ(seconds_shown, 2); // 200 looks of 10 ms
        }
        // afterwards the busy window is gone
        QWidget* busy = f.Dialog->findChild<QWidget*>(QStringLiteral("TFBusy"));
        // The busy window may have been deleted or only hidden, and either one passes.
        EXPECT_TRUE(busy == nullptr || !busy->isVisible());
    }
}

TEST(BootWindow, PreflightMarksStayReadableOnALightAndADarkPalette)
{
    // QPalette(button, window) derives the other roles from these two colours. The text and base
    // roles are then set by hand so the dark palette is consistent.
    QPalette dark(QColor(53, 53, 56), QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", dark}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        // No firmware: a cross beside the ticks of the other lines.
        Boot_Fixture f(QStringLiteral("R"));
        // Removing the firmware turns its line into a cross while the other lines stay ticks, so
        // both kinds of mark are tested on each palette.
        QFile::remove(f.State.Master_Dir + QStringLiteral("/Sim40518.sim"));
        f.State.Device_IP = QStringLiteral("127.0.0.1");
        f.Dialog->setPalette(p.palette);
        f.Dialog->show();
        // The window colour is read after show, from the palette the dialog actually uses, because
        // that is the background the marks must stand out against.
        const QColor window = f.Dialog->palette().color(QPalette::Window);
        QSet<int> marks;
        const QList<QLabel*> lines = f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line"));
        const QList<QLabel*> line_marks = f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line_Mark"));
        ASSERT_EQ(line_marks.size(), lines.size()); // a mark before every line
        for (const QLabel* label : line_marks) {
            const std::optional<Status_Mark> mark = Shown_Status_Mark(label);
            ASSERT_TRUE(mark.has_value());
            marks.insert(int(*mark));
            // A drawn picture, no glyph of a font; its colour stands out from the window.
            EXPECT_TRUE(label->text().isEmpty());
            EXPECT_FALSE(label->pixmap().isNull());
            // The mark's colour comes from Status_Mark_Colour with the label's own palette, and
            // its contrast against the window must reach Graphic_Contrast.
            EXPECT_GE(Contrast_Ratio(Status_Mark_Colour(*mark, label->palette()), window), Graphic_Contrast);
        }
        EXPECT_GE(marks.size(), 2) << "a tick and a cross at least";
    }
}

TEST(BootWindow, PreflightStopsAnUpdateWithoutFirmwareBeforeAnyPacket)
{
    Boot_Fixture f(QStringLiteral("R"));
    QFile::remove(f.State.Master_Dir + QStringLiteral("/Sim40518.sim"));
    f.State.Device_IP = QStringLiteral("127.0.0.1");
    f.Dialog->show();
    // option 0 sends the firmware: a cross, and nothing goes out
    f.Find<QPushButton>("Btn_Update")->click();
    ASSERT_EQ(f.Boxes.Messages.size(), 1);
    // The missing firmware must stop the update with an error before the device is checked: no
    // echo, no launch, no job file and no history entry.
    EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(f.Boxes.Messages[0].text.contains(
        u"Sim40518.sim is missing: put the firmware file Sim40518.sim into the folder "))
        << f.Boxes.Messages[0].text.toStdString();
    EXPECT_EQ(f.Echo.Calls, 0);
    EXPECT_TRUE(f.Launcher.Started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.Job_Path()));
    EXPECT_TRUE(List_History(f.State.Conf_Dir).isEmpty());

    // the lines are shown, and follow the option: "Configuration" needs no firmware
    QStringList shown;
    for (const QLabel* label : f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line")))
        shown.append(label->text());
    // The blocking reason is also shown among the pre-flight lines, not only in the message box.
    EXPECT_TRUE(shown.join(u'|').contains(u"Sim40518.sim is missing")) << shown.join(u'|').toStdString();
    // Changing the option runs the pre-flight again. "Configuration" needs no firmware, so the
    // missing file no longer blocks.
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
    EXPECT_FALSE(f.Dialog->Last_Preflight().Blocks());
    // the new parameters move the device away from the address being updated
    EXPECT_TRUE(f.Dialog->Last_Preflight().lines.last().text.startsWith(
        u"After the update the device will answer at 192.168.0.10"));
    EXPECT_EQ(f.Dialog->Last_Preflight().lines.last().mark, Preflight_Line::Mark::Warning);
    // When the address typed is the configuration's own address, the warning becomes a plain
    // statement that the address is kept.
    f.Set_Address("192", "168", "0", "10");
    EXPECT_EQ(f.Dialog->Last_Preflight().lines.last().text,
              QStringLiteral("The device keeps the address 192.168.0.10"));
    // With option 2 and no blocking line, the update goes ahead even though the firmware file is
    // missing.
    f.Find<QPushButton>("Btn_Update")->click();
    EXPECT_EQ(f.Launcher.Started.size(), 1);
}

// Typing an address judges it against the images already read: the documents are not loaded again
// and the other lines stay; another option runs the whole pre-flight again.
TEST(BootWindow, TypingAnAddressReadsNothingAgain)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    // Showing reads the documents at least once, and that count becomes the baseline.
    const int loads_on_show = f.Loads;
    EXPECT_GE(loads_on_show, 1);
    const QList<Preflight_Line> before = f.Dialog->Last_Preflight().lines;
    QLineEdit* box = f.Find<QLineEdit>("E_IP1");
    box->clear();
    // Clearing and typing key by key gives one change per keystroke, and none of them may read the
    // documents again.
    QTest::keyClicks(box, QStringLiteral("192"));
    f.Set_Address("192", "168", "0", "10");
    EXPECT_EQ(f.Loads, loads_on_show);
    const QList<Preflight_Line>& after = f.Dialog->Last_Preflight().lines;
    ASSERT_EQ(after.size(), before.size());
    // Every line except the last, which is the address line, must keep its exact text.
    for (qsizetype i = 0; i + 1 < after.size(); ++i)
        EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_EQ(after.last().text, QStringLiteral("The device keeps the address 192.168.0.10"));
    // One label per line: the old labels must not be left behind when the lines are rebuilt.
    EXPECT_EQ(f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line")).size(), after.size());
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
    // An option change runs the whole pre-flight again, which reads the documents exactly once
    // more.
    EXPECT_EQ(f.Loads, loads_on_show + 1);
}

TEST(BootWindow, OutcomeLineAndHistoryEntryOfEachRun)
{
    struct Case {
        const char* what;
        int ends_after;
        std::optional<int> code;
        const char* line;
        History_Entry::Result result;
        QList<Status_Mark> marks; // of the outcome's lines, as the pre-flight marks its lines
    };
    // The launcher's looks are 10 ms each on the fake clock. Ending after 300 looks gives "3 s",
    // 120 looks (1.2 s) is shown as "1 s", and a run that never ends hits the 150 s limit with no
    // exit code.
    const Case cases[] = {
        {"exits 0",
         300,
         0,
         "The updater finished (exit code 0) after 3 s\nPost-flight: answered at 192.168.0.10 after 0 s",
         History_Entry::Result::Ended,
         {Status_Mark::Passed, Status_Mark::Passed}},
        {"exits 3",
         120,
         3,
         "The updater failed with exit code 3 after 1 s",
         History_Entry::Result::Ended,
         {Status_Mark::Failed}},
        {"never ends",
         -1,
         std::nullopt,
         "The updater is still running after 150 s; the configurator stopped waiting",
         History_Entry::Result::Time_Limit,
         {Status_Mark::Warning}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Boot_Fixture f(QStringLiteral("R"));
        f.Launcher.Ends_After = c.ends_after;
        f.Launcher.Exit_Code = c.code;
        f.Dialog->show();
        EXPECT_TRUE(f.Dialog->Outcome_Text().isEmpty());
        auto* cancel = f.Find<QPushButton>("Btn_Cancel");
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        EXPECT_EQ(f.Dialog->Outcome_Text(), QString::fromUtf8(c.line));
        // The outcome panel must be shown once a run has an outcome.
        EXPECT_TRUE(f.Find<QWidget>("P_Outcome")->isVisible());
        QList<Status_Mark> marks;
        // A label that shows no mark counts as Not_Known, so a missing mark fails the comparison
        // instead of being skipped.
        for (const QLabel* mark : f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Outcome_Line_Mark")))
            marks.append(Shown_Status_Mark(mark).value_or(Status_Mark::Not_Known));
        EXPECT_EQ(marks, c.marks);
        // Nothing is left to cancel: the button closes the dialog, and Enter presses it.
        EXPECT_EQ(cancel->text(), QStringLiteral("Close"));
        EXPECT_TRUE(cancel->isDefault());
        EXPECT_FALSE(f.Find<QPushButton>("Btn_Update")->isDefault());
        const QList<History_Entry> history = List_History(f.State.Conf_Dir);
        ASSERT_EQ(history.size(), 1); // one entry per update
        EXPECT_EQ(history[0].result, c.result);
        EXPECT_EQ(history[0].exit_code, c.code);
        EXPECT_EQ(history[0].ip_address, QStringLiteral("127.0.0.1"));
        // The history keeps its own copy of the job file in the entry's folder, equal to the one
        // just sent.
        EXPECT_EQ(f.Exe.Read(QStringLiteral("PROJECTS/Plant/history/") + history[0].id +
                             QStringLiteral("/Ethernet_Update.xml")),
                  f.Exe.Read(QStringLiteral("Ethernet_Update.xml")));
        // a later show starts without the old outcome
        f.Dialog->hide();
        f.Dialog->show();
        EXPECT_TRUE(f.Dialog->Outcome_Text().isEmpty());
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    }
}

// A history that cannot take the entry stops the update before the job file: nothing is sent
// without its record.
TEST(BootWindow, NothingIsSentWithoutItsHistoryEntry)
{
    Boot_Fixture f(QStringLiteral("R"));
    // A plain file where the history folder should be makes it impossible to record the entry.
    f.Exe.Write(QStringLiteral("PROJECTS/Plant/history"), QByteArray("a file where the folder belongs"));
    f.Dialog->show();
    f.Set_Address("127", "0", "0", "1");
    f.Find<QPushButton>("Btn_Update")->click();
    // Neither the job file nor the updater may appear when the entry cannot be written.
    EXPECT_TRUE(f.Launcher.Started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(f.Job_Path()));
    ASSERT_EQ(f.Boxes.Messages.size(), 1);
    EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(
        f.Boxes.Messages[0].text.startsWith(u"The update cannot be recorded in the history, nothing was sent: "))
        << f.Boxes.Messages[0].text.toStdString();
    // The reason from the storage layer is appended after the fixed opening, and it names the
    // history path.
    EXPECT_TRUE(f.Boxes.Messages[0].text.contains(u"history")) << f.Boxes.Messages[0].text.toStdString();
}

// While another update holds the job file, the dialog names the holder and touches nothing;
// answered Yes it waits (a progress window) until the holder lets go, then sends.
TEST(BootWindow, AnotherUpdateHoldingTheJobFileIsNamedAndWaitedFor)
{
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "wait" : "do not wait");
        Boot_Fixture f(QStringLiteral("R"));
        // Answer_Yes decides how the recorded confirmation is answered.
        f.Boxes.Answer_Yes = wait;
        Job_Holder other;
        other.configuration = QStringLiteral("/plant/Line 2");
        other.address = QStringLiteral("127.0.0.32");
        other.pid = 4242;
        std::optional<Job_Holder> busy;
        QString error;
        // The lock is taken under another holder's identity, as another running update would hold
        // it. On failure, error explains why, and the ASSERT prints it.
        std::unique_ptr<Job_Lock> held = Job_Lock::Try_Take(f.State.Job_Dir, other, &busy, &error);
        ASSERT_TRUE(held) << error.toStdString();
        if (wait)
            QTimer::singleShot(700, [&] { held.reset(); });
        f.Dialog->show();
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        ASSERT_FALSE(f.Boxes.Messages.isEmpty());
        const QString asked = f.Boxes.Messages[0].text;
        EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("confirm"));
        for (const char* part : {"/plant/Line 2", "127.0.0.32", "process 4242", "Wait until it has ended"})
            EXPECT_TRUE(asked.contains(QString::fromUtf8(part))) << part << " in " << asked.toStdString();
        if (!wait) {
            EXPECT_TRUE(f.Launcher.Started.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(f.Job_Path()));
            EXPECT_TRUE(List_History(f.State.Conf_Dir).isEmpty());
            // Answered No, the other holder's lock is left as it was.
            const std::optional<Job_Holder> still = Job_Lock_Holder(f.State.Job_Dir);
            ASSERT_TRUE(still);
            EXPECT_EQ(still->pid, 4242);
            // The lock is released by hand here, so the check below does not depend on the answer.
            held.reset();
        } else {
            // The timer has already released the lock, so the dialog waited at least until then
            // before it sent.
            EXPECT_FALSE(held);
            EXPECT_EQ(f.Launcher.Started.size(), 1);
            EXPECT_EQ(List_History(f.State.Conf_Dir).size(), 1);
            EXPECT_EQ(f.Boxes.Messages.size(), 1) << f.Boxes.Texts().join(u'\n').toStdString();
        }
        // Either way, the dialog's own hold on the job file is released once it is done.
        EXPECT_FALSE(Job_Lock_Holder(f.State.Job_Dir));
    }
}

// Closing the dialog while the updater runs asks first and never stops the updater: answered Yes
// the dialog goes once the updater has ended and its outcome is recorded; answered No it stays.
TEST(BootWindow, ClosingWhileTheUpdaterRunsAsksAndLetsItFinish)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Boot_Fixture f(QStringLiteral("R"));
        f.Boxes.Answer_Yes = yes;
        // The updater ends after 50 looks, and the close is requested at look 5, while it is still
        // running.
        f.Launcher.Ends_After = 50;
        f.Launcher.During_Look = [&] {
            if (f.Launcher.Looks == 5)
                f.Dialog->close();
        };
        f.Dialog->show();
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        ASSERT_EQ(f.Boxes.Messages.size(), 1) << f.Boxes.Texts().join(u'\n').toStdString();
        EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("confirm"));
        EXPECT_TRUE(f.Boxes.Messages[0].text.startsWith(u"The updater is still running."));
        // Closing neither stopped the updater nor cut the wait short: more than 50 looks were
        // made, and the exit code 0 was recorded.
        EXPECT_GT(f.Launcher.Looks, 50) << "the updater was waited for to its end";
        const QList<History_Entry> history = List_History(f.State.Conf_Dir);
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history.front().exit_code, 0);
        EXPECT_EQ(f.Dialog->isVisible(), !yes);
        if (yes) {
            // Closing after a Yes goes through reject, so the result is Rejected.
            EXPECT_EQ(f.Dialog->result(), QDialog::Rejected);
        }
    }
}

// An update whose device does not come back offers, once confirmed, to send the images of the
// last update that passed its post-flight; answered No, nothing more is sent.
TEST(BootWindow, FailedPostFlightOffersTheLastImagesThatPassed)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Boot_Fixture f(QStringLiteral("R"));
        f.Boxes.Answer_Yes = yes;
        // the second update's device never answers again; after the question it answers again
        f.Launcher.On_Start = [&] {
            if (f.Launcher.Started.size() == 2)
                f.Echo.Script = QString(f.Echo.Calls, u'R') + u'S';
        };
        // Once a question has been recorded, the device answers again, so the re-send's
        // post-flight can pass.
        f.Echo.During_Echo = [&] {
            if (!f.Boxes.Messages.isEmpty())
                f.Echo.Script = QStringLiteral("R");
        };
        f.Dialog->show();
        f.Set_Address("127", "0", "0", "1");
        f.Find<QPushButton>("Btn_Update")->click();
        ASSERT_TRUE(f.Boxes.Messages.isEmpty());
        // The list is ordered newest first, so front() is the only entry after one update.
        const History_Entry good = List_History(f.State.Conf_Dir).front();
        EXPECT_EQ(good.post_flight, History_Entry::Post_Flight::Passed);

        test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen(QStringLiteral("8883")));
        f.Find<QPushButton>("Btn_Update")->click();
        ASSERT_EQ(f.Boxes.Messages.size(), 1);
        EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("confirm"));
        // The question is string 1244 filled in with the good entry's local time.
        EXPECT_EQ(f.Boxes.Messages[0].text, f.State.Str(1244).arg(Local_Time_Text(good)));
        const QList<History_Entry> history = List_History(f.State.Conf_Dir);
        if (!yes) {
            EXPECT_EQ(f.Launcher.Started.size(), 2);
            ASSERT_EQ(history.size(), 2);
            // history[0] is the newest entry, here the second update, and it records the failed
            // post-flight. The outcome line ends with the same finding.
            EXPECT_EQ(history[0].post_flight, History_Entry::Post_Flight::Failed);
            EXPECT_TRUE(f.Dialog->Outcome_Text().endsWith(
                QStringLiteral("Post-flight: no answer at 192.168.0.10 within 120 s")))
                << f.Dialog->Outcome_Text().toStdString();
            continue;
        }
        // the good entry's images went out again, and came back
        EXPECT_EQ(f.Launcher.Started.size(), 3);
        ASSERT_EQ(history.size(), 3);
        // The third entry records which entry it was sent again from. Its post-flight passed
        // because the echo hook restored answers, while the failed second entry stays as it was.
        EXPECT_EQ(history[0].sent_again_from, good.id);
        EXPECT_EQ(history[0].post_flight, History_Entry::Post_Flight::Passed);
        EXPECT_EQ(history[1].post_flight, History_Entry::Post_Flight::Failed);
        // The job file names the good entry's id, so the updater was pointed at that entry's
        // archived images.
        EXPECT_TRUE(f.Exe.Read(QStringLiteral("Ethernet_Update.xml")).contains(good.id.toUtf8()));
    }
}

// Three updates with the port 1883, 8883 and 1884: whichever entry is selected first, the
// differences read from the older to the newer, and "Compare with" never offers the selected one.
TEST(HistoryWindow, ComparesFromTheOlderToTheNewerAndLeavesTheSelectedOut)
{
    Boot_Fixture f(QStringLiteral("R"));
    const Update_Job job{QStringLiteral("127.0.0.1"), Update_Option::Configuration, true, f.State.Master_Dir,
                         f.State.Conf_Dir};
    QList<History_Entry> sent;
    const char* ports[] = {"1883", "8883", "1884"};
    for (int i = 0; i < 3; ++i) {
        test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen(QString::fromLatin1(ports[i])));
        // The timestamps are 10, 9 and 8 seconds ago, which keeps the three entries in a fixed
        // order from oldest to newest, matching ports 1883, 8883 and 1884.
        const auto a = Archive_Update(f.State.Conf_Dir, job, {}, QDateTime::currentDateTimeUtc().addSecs(i - 10));
        ASSERT_TRUE(a.error.isEmpty());
        sent.append(a.entry);
    }
    History_Dialog window(f.State, f.Boxes, nullptr);
    window.show();
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
    auto* compare = window.findChild<QComboBox*>(QStringLiteral("CB_Compare"));
    ASSERT_EQ(list->topLevelItemCount(), 3); // newest first: 1884, 8883, 1883

    // The one title of every window, naming the configuration.
    auto* title = dynamic_cast<Title_Panel*>(window.findChild<QWidget*>(QStringLiteral("P_Title")));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Code()->text(), Software_Code);
    EXPECT_EQ(title->Title()->text(), QStringLiteral("Updates sent from the configuration Plant"));

    struct Case {
        int selected;   // row of the list
        int compare_to; // index into sent, -1 for the current images
        int from, to;   // indexes into sent, -1 for the current images
        const char* change;
    };
    const Case cases[] = {
        {0, 0, 0, 2, "Server Port 1883 → 1884"}, // the newest selected, compared with the oldest
        {2, 2, 0, 2, "Server Port 1883 → 1884"}, // the oldest selected, compared with the newest
        {1, 2, 1, 2, "Server Port 8883 → 1884"},   {1, 0, 0, 1, "Server Port 1883 → 8883"},
        {2, -1, 0, -1, "Server Port 1883 → 1884"}, // the current images are the newest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << c.compare_to);
        list->setCurrentItem(list->topLevelItem(c.selected));
        // The list shows the newest first, so row r holds sent[2 - r]. For example, row 0 is the
        // 1884 entry.
        const History_Entry& selected = sent[2 - c.selected];
        QStringList offered;
        for (int i = 0; i < compare->count(); ++i)
            offered.append(compare->itemText(i));
        // The choices are the current images plus the two entries that are not selected.
        EXPECT_EQ(offered.size(), 3);
        EXPECT_EQ(offered[0], QStringLiteral("the current images"));
        EXPECT_FALSE(offered.contains(Local_Time_Text(selected))) << offered.join(u'|').toStdString();
        // For example, in case {0, 0, ...} the selected entry is sent[2] (1884), compared with
        // sent[0] (1883). The text reads "From sent[0] to sent[2]" with 1883 → 1884, whichever
        // side was selected.
        const int index = c.compare_to < 0 ? 0 : static_cast<int>(offered.indexOf(Local_Time_Text(sent[c.compare_to])));
        ASSERT_GE(index, 0);
        compare->setCurrentIndex(index);
        const QString text = window.Differences_Text();
        const QString to = c.to < 0 ? QStringLiteral("the current images") : Local_Time_Text(sent[c.to]);
        EXPECT_TRUE(text.startsWith(QStringLiteral("From %1 to %2\n").arg(Local_Time_Text(sent[c.from]), to)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.change))) << text.toStdString();
    }
}

// "Send again" asks first, naming the entry's time and what the device gets against its last
// update; No keeps the window open and sends nothing.
TEST(HistoryWindow, SendAgainAsksFirst)
{
    Boot_Fixture f(QStringLiteral("R"));
    const Update_Job job{QStringLiteral("127.0.0.1"), Update_Option::Configuration, true, f.State.Master_Dir,
                         f.State.Conf_Dir};
    // The older entry is archived with the default configuration, port 1883, and the newer one
    // after the rewrite with 8883.
    const auto older = Archive_Update(f.State.Conf_Dir, job, {}, QDateTime::currentDateTimeUtc().addSecs(-60));
    test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen(QStringLiteral("8883")));
    const auto newer = Archive_Update(f.State.Conf_Dir, job, {}, QDateTime::currentDateTimeUtc().addSecs(-30));
    ASSERT_TRUE(older.error.isEmpty() && newer.error.isEmpty());

    History_Dialog window(f.State, f.Boxes, nullptr);
    window.show();
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
    // Row 1 is the older entry, because the newest is listed first.
    list->setCurrentItem(list->topLevelItem(1));
    f.Boxes.Answer_Yes = false;
    window.findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click();
    ASSERT_EQ(f.Boxes.Messages.size(), 1);
    EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("confirm"));
    // The changes run from the last update to the images that would be sent, so the device would
    // go from 8883 back to 1883.
    EXPECT_EQ(f.Boxes.Messages[0].text,
              QStringLiteral("Send the images of the update of %1 again? Changes since the update of %2: "
                             "Server Port 8883 → 1883")
                  .arg(Local_Time_Text(older.entry), Local_Time_Text(newer.entry)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.Chosen_To_Send());

    f.Boxes.Answer_Yes = true;
    window.findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click();
    // A Yes closes the window and leaves the older entry as the choice. The window sends nothing
    // itself; the caller does that.
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(window.Chosen_To_Send());
    EXPECT_EQ(window.Chosen_To_Send()->id, older.entry.id);
}

// An entry whose image is a link is refused with the storage layer's reason, not called missing;
// nothing is sent and nothing is asked about it.
TEST(HistoryWindow, SendAgainNamesALinkedImageAsALink)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.State.Device_IP = QStringLiteral("127.0.0.1");
    const Update_Job job{QStringLiteral("127.0.0.1"), Update_Option::Configuration, true, f.State.Master_Dir,
                         f.State.Conf_Dir};
    const auto entry = Archive_Update(f.State.Conf_Dir, job, {}, QDateTime::currentDateTimeUtc().addSecs(-60));
    ASSERT_TRUE(entry.error.isEmpty());
    const QString bank2 = entry.entry.folder + QStringLiteral("/bin/bank2.bin");
    // bank2.bin is moved aside and replaced by a symbolic link to the moved file, so the image
    // still exists but is reached through a link.
    ASSERT_TRUE(QFile::rename(bank2, bank2 + QStringLiteral(".real")));
    ASSERT_TRUE(QFile::link(bank2 + QStringLiteral(".real"), bank2));
    f.Dialog->show();
    // The callback presses "Send again" in the history window as soon as it opens as a modal.
    test::When_Modal_Opens(
        [](QWidget* modal) { modal->findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click(); });
    f.Find<QPushButton>("Btn_History")->click();
    ASSERT_EQ(f.Boxes.Messages.size(), 1) << f.Boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(f.Boxes.Messages[0].text.contains(u"bank2.bin: it is a symbolic link"))
        << f.Boxes.Messages[0].text.toStdString();
    EXPECT_FALSE(f.Boxes.Messages[0].text.contains(u"missing"));
    // The only message is the error: no confirmation was asked and no updater was started.
    EXPECT_TRUE(f.Launcher.Started.isEmpty());
}

// The update dialog keeps its size and place while its pre-flight lines come and go; every line
// stays within reach in its box.
TEST(BootWindow, KeepsItsSizeAndPlaceWhileThePreflightLinesChange)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.State.Device_IP = QStringLiteral("127.0.0.1");
    f.Dialog->show();
    // The geometry at first show is the reference that every later step must keep.
    const QRect shown = f.Dialog->geometry();
    auto* options = f.Find<QComboBox>("CB_Update_Options");
    auto* scroll = f.Find<QScrollArea>("P_Preflight_Scroll");
    ASSERT_NE(scroll, nullptr);
    const auto lines_shown = [&] { return f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line")).size(); };
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"firmware only", [&] { options->setCurrentIndex(1); }},
        {"configuration only", [&] { options->setCurrentIndex(2); }},
        {"firmware and configuration", [&] { options->setCurrentIndex(0); }},
        {"an address the device will leave", [&] { f.Set_Address("10", "0", "0", "9"); }},
        {"no firmware",
         [&] {
             // The firmware is removed, and then the option is switched away and back, because
             // only an option change runs the pre-flight again.
             QFile::remove(f.State.Master_Dir + QStringLiteral("/Sim40518.sim"));
             options->setCurrentIndex(1);
             options->setCurrentIndex(0);
         }},
        {"findings and a refused image",
         [&] {
             // The configuration is rewritten with an extra argument and bank1.bin is removed,
             // which gives the findings and the refused image the step is named after.
             test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen(), {10, 10});
             QFile::remove(f.State.Conf_Dir + QStringLiteral("/bin/bank1.bin"));
             options->setCurrentIndex(2);
             options->setCurrentIndex(0);
         }},
        {"an update with its outcome",
         [&] {
             // The sound configuration and a matching address are restored so the update can run
             // and show its outcome panel.
             test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen());
             f.Set_Address("127", "0", "0", "1");
             options->setCurrentIndex(2);
             f.Find<QPushButton>("Btn_Update")->click();
             ASSERT_EQ(f.Launcher.Started.size(), 1);
         }},
        {"the language again", [&] { f.Dialog->Set_Lang(); }},
    };
    int most_lines = 0;
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        // Events are processed so that the layout settles before the geometry is compared.
        QApplication::processEvents();
        EXPECT_EQ(f.Dialog->geometry(), shown);
        most_lines = std::max<int>(most_lines, lines_shown());
        // the last line can be scrolled into view
        const QList<QLabel*> lines = f.Dialog->findChildren<QLabel*>(QStringLiteral("L_Preflight_Line"));
        ASSERT_FALSE(lines.isEmpty());
        // Once an outcome is shown, the outcome panel is the last thing in the box, not the last
        // pre-flight line.
        QWidget* last = f.Find<QWidget>("P_Outcome")->isVisible() ? f.Find<QWidget>("P_Outcome") : lines.last();
        scroll->ensureWidgetVisible(last, 0, 0);
        QApplication::processEvents();
        // A non-empty visible region after scrolling shows that the widget can really be reached
        // inside the scroll area.
        EXPECT_FALSE(last->visibleRegion().isEmpty());
    }
    // At least one step must have shown five lines or more, so the scrolling was tried with a
    // crowded box.
    EXPECT_GE(most_lines, 5);
}

// Two updates with a port change between them; the History window names the change, and "Send
// again" of the first sends the first images without touching the current ones.
TEST(BootWindow, HistoryWindowAndSendAgain)
{
    Boot_Fixture f(QStringLiteral("R"));
    f.Dialog->show();
    f.Set_Address("127", "0", "0", "1");
    f.Find<QComboBox>("CB_Update_Options")->setCurrentIndex(2);
    f.Find<QPushButton>("Btn_Update")->click();
    // bank2.bin after the first update, kept for comparison with what "Send again" archives later.
    const QByteArray first_bank2 = f.Exe.Read(QStringLiteral("PROJECTS/Plant/bin/bank2.bin"));
    test::Write_Configuration(f.State.Conf_Dir, test::Sound_Par_Gen(QStringLiteral("8883")));
    const QByteArray second_bank2 = f.Exe.Read(QStringLiteral("PROJECTS/Plant/bin/bank2.bin"));
    // The port change must change bank2.bin, or the byte comparisons below could not tell the two
    // updates apart.
    ASSERT_NE(first_bank2, second_bank2);
    f.Dialog->hide();
    // Showing again runs the pre-flight, whose Changes line compares the current images with the
    // last update.
    f.Dialog->show();
    QString changes;
    for (const Preflight_Line& line : f.Dialog->Last_Preflight().lines) {
        if (line.topic == Preflight_Line::Topic::Changes)
            changes = line.text;
    }
    EXPECT_TRUE(changes.contains(u"Server Port 1883 → 8883")) << changes.toStdString();
    f.Find<QPushButton>("Btn_Update")->click();
    QList<History_Entry> history = List_History(f.State.Conf_Dir);
    ASSERT_EQ(history.size(), 2);

    {
        // The window lives in its own block, so it is destroyed before the History button opens
        // another one.
        History_Dialog window(f.State, f.Boxes, f.Dialog.get());
        window.show();
        const QTreeWidget* list = window.findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
        ASSERT_EQ(list->topLevelItemCount(), 2);
        // Column 1 holds the address, column 2 the option and column 3 the outcome. Row 0 is the
        // newest update.
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Configuration"));
        // the updater's outcome with the post-flight's, its mark before it, what it saw in the tooltip
        EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("ended, exit code 0, post-flight passed"));
        EXPECT_FALSE(list->topLevelItem(0)->icon(3).isNull());
        EXPECT_TRUE(list->topLevelItem(0)->toolTip(3).startsWith(QStringLiteral("Post-flight: answered at ")))
            << list->topLevelItem(0)->toolTip(3).toStdString();
        // the older entry against the newer one names the port change; against the current images too
        window.findChild<QTreeWidget*>(QStringLiteral("ACG_History"))->setCurrentItem(list->topLevelItem(1));
        EXPECT_TRUE(window.Differences_Text().contains(u"Server Port 1883 → 8883"))
            << window.Differences_Text().toStdString();
        // Index 0 is the current images and index 1 the newer entry. Both hold port 8883, so the
        // same change is named.
        window.findChild<QComboBox*>(QStringLiteral("CB_Compare"))->setCurrentIndex(1);
        EXPECT_TRUE(window.Differences_Text().contains(u"Server Port 1883 → 8883"));
    }
    // "Send again" of the first entry, from the dialog's History button
    test::When_Modal_Opens([](QWidget* modal) {
        auto* list = modal->findChild<QTreeWidget*>(QStringLiteral("ACG_History"));
        list->setCurrentItem(list->topLevelItem(1));
        modal->findChild<QPushButton*>(QStringLiteral("Btn_Send_Again"))->click();
    });
    f.Find<QPushButton>("Btn_History")->click();
    // The two updates and the re-send make three launches.
    ASSERT_EQ(f.Launcher.Started.size(), 3);
    ASSERT_EQ(f.Boxes.Messages.size(), 1); // the question, answered Yes
    EXPECT_EQ(f.Boxes.Messages[0].kind, QStringLiteral("confirm"));
    const History_Entry first = history[1]; // a copy: the list is read again below
    // The expected job is built from the entry, the address, read back on and the master folder,
    // using the same builders as the dialog.
    const Update_Job resend = Resend_Job(first, QStringLiteral("127.0.0.1"), true, f.State.Master_Dir);
    EXPECT_EQ(f.Exe.Read(QStringLiteral("Ethernet_Update.xml")), Build_Update_Job(resend));
    EXPECT_TRUE(f.Exe.Read(QStringLiteral("Ethernet_Update.xml"))
                    .contains(QDir::toNativeSeparators(first.folder + QStringLiteral("/bin/bank2.bin")).toUtf8()));
    EXPECT_EQ(f.Exe.Read(QStringLiteral("PROJECTS/Plant/bin/bank2.bin")), second_bank2); // untouched
    history = List_History(f.State.Conf_Dir);
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].sent_again_from, first.id);
    // The new entry's archived bank2 holds the first update's bytes, so the re-send was recorded
    // with what it actually sent.
    QFile sent(history[0].Bank2_Path());
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), first_bank2);
}

} // namespace
} // namespace kt
