// SPDX-License-Identifier: MIT
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

#include "gui/common/palette_colors.h"
#include "gui/app/main_window.h"
#include "gui/app/new_project_dialog.h"
#include "gui/app/open_configuration_dialog.h"
#include "state/settings_file.h"
#include "gui/app/options_dialog.h"
#include "update/version_check.h"
#include "check/configuration_check.h"
#include "gui/common/elided_label.h"
#include "gui/common/qt_message_boxes.h"
#include "gui/common/style_icon.h"
#include "gui/params/parameter_editor.h"
#include "gui/topics/topic_editor.h"
#include "gui/update/update_dialog.h"
#include "message_recorder.h"
#include "modal_closer.h"
#include "temp_folder.h"
#include "wait_until.h"

namespace kt {
namespace {

// Answers synchronously, inside Get, with whatever Reply holds at that moment, and ignores the
// receiver. Calls counts the requests so a test can check how many checks were made.
class Fixed_Fetch final : public Http_Fetch {
  public:
    void Get(const QUrl&, QObject*, Done done) override
    {
        ++Calls;
        done(Reply);
    }
    QString Reply;
    int Calls = 0;
};

// Each test gets a fresh temporary program folder, a recorder that takes the place of message
// boxes, and the fixed fetch. Windows started twice in one test share the folder and therefore the
// settings file.
struct Main_Fixture : ::testing::Test {
    test::Temp_Folder Dir;
    test::Message_Recorder Boxes;
    Fixed_Fetch Fetch;

    // Every call builds a new window over the same folder, recorder and fetch, which is how a test
    // checks what a later start reads back from the files the earlier window left.
    std::unique_ptr<Main_Window> Start() { return std::make_unique<Main_Window>(Dir.Path(), Boxes, Fetch); }

    // Looks for a label first and then any button by object name. "<missing>" turns an absent
    // widget into a plain text mismatch rather than a null dereference.
    static QString Text(QWidget& w, const char* name)
    {
        if (auto* label = w.findChild<QLabel*>(QString::fromUtf8(name)))
            return label->text();
        if (auto* button = w.findChild<QAbstractButton*>(QString::fromUtf8(name)))
            return button->text();
        return QStringLiteral("<missing>");
    }
    // A failed ASSERT in a void helper returns only from the helper, so the calling test goes on
    // after reporting it.
    static void Click(QWidget& w, const char* name)
    {
        auto* button = w.findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // The windows open their dialogs with exec() inside the click, and a dialog opened through a
    // queued call opens once the queue is delivered: after both, the watch has seen any dialog
    // that was going to open.
    static void Expect_No_Modal_Opened(const QString& opened)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Both are needed: no modal may still be open, and the watch's callback must never have
        // recorded a dialog's name.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(opened.isEmpty()) << opened.toStdString();
    }
};

TEST_F(Main_Fixture, FirstStartInAnEmptyFolder)
{
    // An empty program folder gets exactly the three folders checked below. The count of 3 also
    // shows that no settings file exists before the window closes.
    auto main = Start();
    for (const char* folder : {"MASTER", "PROJECTS", "LANGUAGE"})
        EXPECT_TRUE(QFileInfo(Dir.File(QString::fromUtf8(folder))).isDir()) << folder;
    EXPECT_EQ(QDir(Dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 3);
    EXPECT_EQ(main->State().Language_Name, QStringLiteral("English"));
    EXPECT_EQ(main->State().Device_IP, QStringLiteral("192.168.2.205"));
    // Without a settings file the internet and update options are off, and the timer runs only
    // when both are on.
    EXPECT_FALSE(main->Version_Check_Timer->isActive());
    EXPECT_EQ(Text(*main, "L_Name_Conf"), QStringLiteral("None Configuration Opened "));
    EXPECT_EQ(Text(*main, "L_Name_Conf_L2"), QStringLiteral("Use Step1 to open or create new configuration"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Velmor - Configurator KT40518 - DeviceNet Slave / MQTT "));
    EXPECT_EQ(Text(*main, "L_SW_Code"), QStringLiteral("KT40518"));
    EXPECT_EQ(Text(*main, "Btn_CreateBin"), QStringLiteral("Update Device UDP"));

    // Closing writes the settings; an untouched first start stores no project together with the
    // default address and language.
    main->close();
    const Settings_Values saved = Parse_Settings(Dir.Read(QStringLiteral("Tessaro.xml")));
    EXPECT_EQ(saved.projectname, QString());
    EXPECT_EQ(saved.ipaddress, QStringLiteral("192.168.2.205"));
    EXPECT_EQ(saved.language, QStringLiteral("English"));
}

// A start page: one title line, the four steps, the report and the fleet on a row of their own
// below them; closed by its frame (or the platform's quit key), resized freely, reopened at the
// size it was left with.
TEST_F(Main_Fixture, TheMainWindowIsAStartPage)
{
    auto main = Start();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    // The start page has neither a close button nor a separator line; it is closed through its
    // frame or the quit key.
    EXPECT_EQ(main->findChild<QPushButton*>(QStringLiteral("Btn_Close")), nullptr);
    EXPECT_EQ(main->findChild<QFrame*>(QStringLiteral("Separator")), nullptr);

    // The title: code and description on one line, in the window's own type.
    auto* code = main->findChild<QLabel*>(QStringLiteral("L_SW_Code"));
    auto* description = main->findChild<QLabel*>(QStringLiteral("L_SW_Desc"));
    ASSERT_TRUE(code && description);
    const auto centre = [&main](QWidget* w) { return w->mapTo(main.get(), w->rect().center()); };
    // "One line" here means that the two centres differ by at most 2 pixels in height, with the
    // code to the left of the description.
    EXPECT_LE(std::abs(centre(code).y() - centre(description).y()), 2);
    EXPECT_LT(centre(code).x(), centre(description).x());
    // The code label is compared by point size only, while the description must use the window's
    // font exactly.
    EXPECT_EQ(code->font().pointSizeF(), main->font().pointSizeF());
    EXPECT_EQ(description->font(), main->font());

    // Report... and Fleet... side by side, below every step's buttons.
    auto* report = main->findChild<QPushButton*>(QStringLiteral("Btn_Report"));
    auto* fleet = main->findChild<QPushButton*>(QStringLiteral("Btn_Fleet"));
    ASSERT_TRUE(report && fleet);
    EXPECT_EQ(centre(report).y(), centre(fleet).y());
    for (const char* step : {"Btn_New", "Btn_Open", "Btn_Prm_Gen", "Btn_MQTT_Set_Topic", "Btn_CreateBin"}) {
        auto* button = main->findChild<QPushButton*>(QString::fromUtf8(step));
        ASSERT_NE(button, nullptr) << step;
        // The top of the report button must lie below the bottom edge of every step button,
        // measured in window coordinates.
        EXPECT_GT(report->mapTo(main.get(), QPoint(0, 0)).y(),
                  button->mapTo(main.get(), QPoint(0, 0)).y() + button->height())
            << step;
    }

    // Resizable, and remembered.
    EXPECT_LT(main->minimumSize().width(), main->maximumSize().width());
    EXPECT_LT(main->minimumSize().height(), main->maximumSize().height());
    // The height is grown by 60 so that the stored size differs from the default one. A second
    // window over the same folder must open at exactly that size.
    const QSize left(main->width(), main->height() + 60);
    main->resize(left);
    main->activateWindow();
    // The quit key reaches the window only while it is active, hence the wait before the key is
    // sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keySequence(main.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(main->isVisible());
    auto again = Start();
    EXPECT_EQ(again->size(), left);
}

TEST_F(Main_Fixture, StepsTwoToFourNeedAConfiguration)
{
    // A remembered configuration whose folder is gone is dropped.
    Dir.Write(QStringLiteral("Tessaro.xml"),
              "<Conf_Settings><lastproj><projectname>Gone</projectname></lastproj></Conf_Settings>");
    // The settings name "Gone", but PROJECTS holds no such folder, so the window starts with no
    // configuration.
    auto main = Start();
    EXPECT_TRUE(main->State().Conf_Name.isEmpty());
    EXPECT_EQ(Text(*main, "L_Name_Conf_L2"), QStringLiteral("Use Step1 to open or create new configuration"));

    // Each of steps two to four must raise exactly one error box with the same text.
    for (const char* step : {"Btn_Prm_Gen", "Btn_MQTT_Set_Topic", "Btn_CreateBin"}) {
        Boxes.Clear();
        Click(*main, step);
        ASSERT_EQ(Boxes.Messages.size(), 1) << step;
        EXPECT_EQ(Boxes.Messages[0].kind, QStringLiteral("error"));
        EXPECT_EQ(Boxes.Messages[0].text, QStringLiteral("Error! Project not Valid"));
    }
    Boxes.Clear();
    // The buttons that need no configuration are clicked with a modal watch armed for each. After
    // the window closes, none of them may have raised a message box.
    for (const char* other : {"Btn_Info", "Btn_Opz", "Btn_New", "Btn_Open"}) {
        test::When_Modal_Opens();
        Click(*main, other);
    }
    main->close();
    EXPECT_TRUE(Boxes.Messages.isEmpty()) << Boxes.Texts().join(QStringLiteral("|")).toStdString();
}

TEST_F(Main_Fixture, NewAndOpenConfiguration)
{
    // The new-project dialog is not built before the first click.
    auto main = Start();
    // The dialog is built when first shown.
    EXPECT_EQ(main->findChild<New_Project_Dialog*>(), nullptr);

    // Refusals keep the dialog open with the name; Enter acts as OK.
    test::When_Modal_Opens([this](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("E_New_Proj"));
        QTest::keyClick(edit, Qt::Key_Return); // empty: 107
        edit->setText(QStringLiteral("../outside"));
        QTest::keyClick(edit, Qt::Key_Return); // unsafe: 105
        for (const QString& name : {QStringLiteral("Line 4 "), QStringLiteral("Line\t4"), QStringLiteral("Line\n4")}) {
            edit->setText(name); // a pasted tab or line break, a trailing blank: 105
            QTest::keyClick(edit, Qt::Key_Return);
        }
        edit->setText(QStringLiteral("Line 4"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Click(*main, "Btn_New");
    // There are five refusals. The empty name has its own text, differing from the others only in
    // the case of one word. "../outside" and the three names with a trailing blank, a tab or a
    // line break share the invalid text.
    const QString invalid = QStringLiteral("Error! Name project is not valid");
    EXPECT_EQ(Boxes.Texts(),
              (QStringList{QStringLiteral("Error! Name Project is not valid"), invalid, invalid, invalid, invalid}));
    EXPECT_EQ(QDir(Dir.File(QStringLiteral("PROJECTS"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Line 4")});
    EXPECT_EQ(main->State().Conf_Name, QStringLiteral("Line 4"));
    EXPECT_TRUE(QFileInfo(Dir.File(QStringLiteral("PROJECTS/Line 4/bin"))).isDir());
    EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("outside"))));
    EXPECT_EQ(Text(*main, "L_Name_Conf"), QStringLiteral("Opened Configuration of the Converter : "));
    EXPECT_EQ(Text(*main, "L_Name_Conf_L2"), QStringLiteral("Line 4"));

    // The open dialog preselects the active configuration whatever its case; OK opens the selection.
    QDir(Dir.File(QStringLiteral("PROJECTS"))).mkdir(QStringLiteral("alpha"));
    QStringList listed;
    test::When_Modal_Opens([&listed](QWidget* modal) {
        auto* list = modal->findChild<QListWidget*>(QStringLiteral("ListBox1"));
        for (int i = 0; i < list->count(); ++i)
            listed.append(list->item(i)->text());
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Line 4"));
        list->setCurrentRow(0);
        modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
    });
    Click(*main, "Btn_Open");
    EXPECT_EQ(listed, (QStringList{QStringLiteral("alpha"), QStringLiteral("Line 4")}));
    EXPECT_EQ(main->State().Conf_Name, QStringLiteral("alpha"));
    // The parameter document's path follows the configuration that was opened.
    EXPECT_TRUE(
        main->State().ParGen_File.endsWith(QStringLiteral("alpha") + QDir::separator() + QStringLiteral("ParGen.xml")));

    main->close();
    // Closing stores the configuration opened last as the project of the settings.
    EXPECT_EQ(Parse_Settings(Dir.Read(QStringLiteral("Tessaro.xml"))).projectname, QStringLiteral("alpha"));
}

TEST_F(Main_Fixture, OpenDialogPreselectsAsTheFileSystemComparesNames)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_DARWIN)
    for (const char* name : {"ALPHA", "Alpha", "beta"})
        QDir().mkpath(Dir.File(QStringLiteral("PROJECTS/") + QString::fromUtf8(name)));
    Dir.Write(QStringLiteral("Tessaro.xml"),
              "<Conf_Settings><lastproj><projectname>Alpha</projectname></lastproj></Conf_Settings>");
    auto main = Start();
    ASSERT_EQ(main->State().Conf_Name, QStringLiteral("Alpha"));
    QString preselected;
    test::When_Modal_Opens([&preselected](QWidget* modal) {
        preselected = modal->findChild<QListWidget*>(QStringLiteral("ListBox1"))->currentItem()->text();
        modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
    });
    Click(*main, "Btn_Open");
    EXPECT_EQ(preselected, QStringLiteral("Alpha"));
    EXPECT_EQ(main->State().Conf_Name, QStringLiteral("Alpha"));
#endif
}

TEST_F(Main_Fixture, LongConfigurationNamesAreElidedAndKeepTheWindowsSize)
{
    const auto plain = Start();
    plain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.get()));
    const int plain_width = plain->width();
    // The name is "Start-" plus length - 10 letters plus "-End", so it is exactly 120 or 255
    // characters long.
    for (const int length : {120, 255}) {
        const QString name = QStringLiteral("Start-") + QString(length - 10, u'n') + QStringLiteral("-End");
        ASSERT_EQ(name.size(), length);
        ASSERT_TRUE(QDir().mkpath(Dir.File(QStringLiteral("PROJECTS/") + name)));
        Dir.Write(QStringLiteral("Tessaro.xml"), (QStringLiteral("<Conf_Settings><lastproj><projectname>") + name +
                                                  QStringLiteral("</projectname></lastproj></Conf_Settings>"))
                                                     .toUtf8());
        auto main = Start();
        ASSERT_EQ(main->State().Conf_Name, name);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // A window opened on a long name must be as wide as one opened without a configuration;
        // the name must not widen it.
        EXPECT_EQ(main->width(), plain_width) << length;
        auto* label = main->findChild<Elided_Label*>(QStringLiteral("L_Name_Conf_L2"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().startsWith(QStringLiteral("Start-")) &&
                    label->text().endsWith(QStringLiteral("-End")))
            << label->text().toStdString();
        // U+2026 is the ellipsis character. The label keeps both ends of the name, while the
        // tooltip holds the name in full.
        EXPECT_TRUE(label->text().contains(QChar(0x2026))) << label->text().toStdString();
        EXPECT_EQ(label->toolTip(), name);

        // The open dialog lists it elided: no item wider than the list, no sideways scrolling, and a
        // dialog of ordinary size.
        test::When_Modal_Opens([&name](QWidget* modal) {
            auto* list = modal->findChild<QListWidget*>(QStringLiteral("ListBox1"));
            EXPECT_LT(modal->width(), 800);
            EXPECT_EQ(list->currentItem()->text(), name);
            EXPECT_LE(list->visualItemRect(list->currentItem()).width(), list->viewport()->width());
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
            // Rejecting closes the dialog without opening anything, so the configuration stays as
            // it was.
            static_cast<QDialog*>(modal)->reject();
        });
        Click(*main, "Btn_Open");
        // The folder is removed so that only one long name exists during the next length's run.
        QDir(Dir.File(QStringLiteral("PROJECTS/") + name)).removeRecursively();
    }
}

TEST_F(Main_Fixture, UpdateDeviceCompilesThenOpensTheUpdateDialog)
{
    // The configuration has a bin folder but no documents.
    QDir().mkpath(Dir.File(QStringLiteral("PROJECTS/Cell/bin")));
    Dir.Write(QStringLiteral("Tessaro.xml"),
              "<Conf_Settings><lastproj><projectname>Cell</projectname></lastproj></Conf_Settings>");
    auto main = Start();
    ASSERT_EQ(main->State().Conf_Name, QStringLiteral("Cell"));

    // Without documents the images are built from the defaults; then the update dialog opens.
    QString opened;
    test::When_Modal_Opens([&opened](QWidget* modal) {
        opened = modal->objectName();
        static_cast<QDialog*>(modal)->reject();
    });
    Click(*main, "Btn_CreateBin");
    EXPECT_EQ(opened, QStringLiteral("TFBoot"));
    EXPECT_TRUE(Boxes.Messages.isEmpty());
    // Both images are written with fixed sizes even though no document exists.
    EXPECT_EQ(Dir.Read(QStringLiteral("PROJECTS/Cell/bin/bank1.bin")).size(), 2048);
    EXPECT_EQ(Dir.Read(QStringLiteral("PROJECTS/Cell/bin/bank2.bin")).size(), 174);

    // A document that is not XML: one error naming it, the images stay, no update dialog.
    Dir.Write(QStringLiteral("PROJECTS/Cell/ParGen.xml"), "<Par_Gen><DNETS_ID_DEV>5</Par_Gen>");
    // The image is kept so the test can show that a refused compile leaves the earlier image
    // untouched.
    const QByteArray bank1 = Dir.Read(QStringLiteral("PROJECTS/Cell/bin/bank1.bin"));
    opened.clear();
    // The watch is kept so the test can delete it at its end if no dialog took it. A QPointer that
    // went null makes that delete do nothing.
    const QPointer<QTimer> watch = test::When_Modal_Opens([&opened](QWidget* modal) {
        opened = modal->objectName();
        static_cast<QDialog*>(modal)->reject();
    });
    Click(*main, "Btn_CreateBin");
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(Boxes.Messages[0].text.contains(QStringLiteral("ParGen.xml")));
    EXPECT_EQ(Dir.Read(QStringLiteral("PROJECTS/Cell/bin/bank1.bin")), bank1);
    Expect_No_Modal_Opened(opened);

    // A pipe in the place of the document: refused at once (the window never waits on it).
    const QString par_gen = Dir.File(QStringLiteral("PROJECTS/Cell/ParGen.xml"));
    QFile::remove(par_gen);
    // mkfifo makes a named pipe. Opening it for reading would block until some writer appears, so
    // the compile must refuse it before reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(par_gen).constData(), 0600), 0);
    Boxes.Clear();
    Click(*main, "Btn_CreateBin");
    ASSERT_EQ(Boxes.Messages.size(), 1);
    // The path in the message uses the platform's native separators.
    EXPECT_EQ(Boxes.Messages[0].text,
              QStringLiteral("Cannot read %1: it is not a regular file (a pipe, a device or a socket)")
                  .arg(QDir::toNativeSeparators(par_gen)));
    EXPECT_EQ(Dir.Read(QStringLiteral("PROJECTS/Cell/bin/bank1.bin")), bank1);
    Expect_No_Modal_Opened(opened);
    // Deleting the watch at the end keeps it from reacting to a dialog that a later test opens.
    delete watch.data();
}

TEST_F(Main_Fixture, UpdateTimerFollowsBothOptions)
{
    struct Case {
        const char* internet;
        const char* update;
        bool active;
    };
    // The timer runs only when both options are "1". Each case writes its own settings and starts
    // a new window, and the interval is one minute in every case.
    for (const Case c : {Case{"1", "0", false}, Case{"0", "1", false}, Case{"1", "1", true}}) {
        Dir.Write(QStringLiteral("Tessaro.xml"),
                  QStringLiteral("<Conf_Settings><lastinternet><enable_internet>%1</enable_internet><enable_update>%2"
                                 "</enable_update></lastinternet></Conf_Settings>")
                      .arg(QString::fromUtf8(c.internet), QString::fromUtf8(c.update))
                      .toUtf8());
        auto main = Start();
        EXPECT_EQ(main->Version_Check_Timer->isActive(), c.active);
        EXPECT_EQ(main->Version_Check_Timer->interval(), 60000);
    }

    auto main = Start();
    auto* link = main->findChild<QLabel*>(QStringLiteral("LL_Update"));
    // In this build the check treats a reply of 1.001 as newer and 1.000 as not, so the link must
    // show and then hide again.
    Fetch.Reply = QStringLiteral("VER. 1.001");
    main->Check_For_New_Version();
    EXPECT_TRUE(link->isVisibleTo(main.get()));
    EXPECT_TRUE(link->text().contains(QStringLiteral("New Version Available. Click Here for more Details")));
    EXPECT_TRUE(link->text().contains(QStringLiteral("#GX40518")));
    // Once a newer version is found, the interval moves from one minute to two hours, 7200000 ms.
    EXPECT_EQ(main->Version_Check_Timer->interval(), 7200000);
    Fetch.Reply = QStringLiteral("VER. 1.000");
    main->Check_For_New_Version();
    EXPECT_FALSE(link->isVisibleTo(main.get()));

    // Disabled and enabled again by the options: the two-hour interval stays.
    main->State().enable_internet = main->State().enable_update = false;
    // Both options off stops the timer, and turning them back on restarts it at the interval it
    // already had.
    main->Set_Version_Check_Timer();
    EXPECT_FALSE(main->Version_Check_Timer->isActive());
    main->State().enable_internet = main->State().enable_update = true;
    main->Set_Version_Check_Timer();
    EXPECT_TRUE(main->Version_Check_Timer->isActive());
    EXPECT_EQ(main->Version_Check_Timer->interval(), 7200000);
    main->State().enable_internet = main->State().enable_update = false; // nothing left running
    main->Set_Version_Check_Timer();
}

// A language file with lines of megabytes: the window stays within the screen, its texts are
// elided on one line, and nothing holds a text of that size.
TEST_F(Main_Fixture, HugeTextsOfALanguageFileKeepTheWindowOnTheScreen)
{
    QDir().mkpath(Dir.File(QStringLiteral("LANGUAGE")));
    // STR0 and STR15 get 10 MiB of 'W', and the others get slices of 100000 or 1000000 characters.
    // Each line ends in CR LF, as in the other language files written here.
    const QByteArray huge(10 * 1024 * 1024, 'W');
    Dir.Write(QStringLiteral("LANGUAGE/Huge.lng"), "STR0 = " + huge + "\r\nSTR1 = " + huge.left(100000) +
                                                       "\r\nSTR10 = " + huge.left(1000000) + "\r\nSTR15 = " + huge +
                                                       "\r\nSTR22 = " + huge.left(1000000) + "\r\n");
    Dir.Write(QStringLiteral("Tessaro.xml"),
              "<Conf_Settings><lastlang><language>Huge</language></lastlang></Conf_Settings>");
    auto main = Start();
    ASSERT_EQ(main->State().Language_Name, QStringLiteral("Huge"));
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    const QRect screen = main->screen()->availableGeometry();
    EXPECT_LE(main->width(), screen.width());
    EXPECT_LE(main->height(), screen.height());
    for (const char* name : {"L_Begin", "L_Step_1", "Btn_New"}) {
        const QString shown = Text(*main, name);
        // The shown text must start with 'W', hold the ellipsis and stay under 1000 characters.
        // With the tooltip and the full label text limited to 1001, no stored text keeps the
        // megabytes.
        EXPECT_TRUE(shown.startsWith(u'W') && shown.contains(QChar(0x2026))) << name;
        EXPECT_LT(shown.size(), 1000) << name;
        auto* widget = main->findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_LE(widget->width(), screen.width()) << name;
        EXPECT_LE(widget->toolTip().size(), 1001) << name;
    }
    EXPECT_LE(main->findChild<Elided_Label*>(QStringLiteral("L_Name_Conf_L2"))->Full_Text().size(), 1001);
}

TEST_F(Main_Fixture, LanguageFileNamedInSettingsAndLanguageChange)
{
    QDir().mkpath(Dir.File(QStringLiteral("LANGUAGE")));
    // Italiano holds only three strings. Deutsch holds the string of every window title checked
    // below.
    Dir.Write(QStringLiteral("LANGUAGE/Italiano.lng"),
              "STR0 = Inizio\r\nSTR15 = Nuova Configurazione\r\nSTR100 = Crea\r\n");
    Dir.Write(QStringLiteral("LANGUAGE/Deutsch.lng"), "STR0 = Anfang\r\nSTR15 = Neue Konfiguration\r\nSTR100 = Neu\r\n"
                                                      "STR200 = Offnen\r\nSTR300 = Optionen\r\nSTR400 = Parameter\r\n"
                                                      "STR700 = Topics\r\nSTR1002 = Aktualisierung\r\n"
                                                      "STR1700 = Template Dialog (Deutsch)\r\n");
    Dir.Write(QStringLiteral("Tessaro.xml"),
              "<Conf_Settings><lastlang><language>Italiano</language></lastlang></Conf_Settings>");
    auto main = Start();
    EXPECT_EQ(Text(*main, "L_Begin"), QStringLiteral("Inizio"));
    EXPECT_EQ(Text(*main, "Btn_New"), QStringLiteral("Nuova Configurazione"));
    // Windows are built when first needed, in the language of that moment.
    EXPECT_EQ(main->findChild<New_Project_Dialog*>(), nullptr);
    // The dialog is built by this first call, in the language in force at that moment.
    EXPECT_EQ(main->New_Project_Window().windowTitle(), QStringLiteral("Crea"));
    // The parameter and topic windows are built now, so the language change must reach windows
    // that already exist.
    main->Parameters_Window();
    main->Topic_Window(); // with its template window

    // Choose Deutsch in the options: nothing is asked, and every window shows it at once, the
    // template window too; windows not built yet take the new texts when built. Cancel goes back.
    auto* options = &main->Options_Window();
    const auto template_title = [&] {
        return main->findChild<QDialog*>(QStringLiteral("TFTopicTemplate"))->windowTitle();
    };
    QStringList shown;
    test::When_Modal_Opens([&](QWidget* modal) {
        auto* dialog = static_cast<Options_Dialog*>(modal);
        // The language files are listed by name in sorted order. The texts gathered in this
        // callback show the choice applied while the dialog is still open.
        EXPECT_EQ(dialog->Languages, (QStringList{QStringLiteral("Deutsch.lng"), QStringLiteral("Italiano.lng")}));
        dialog->Choose_Language(1);
        shown = {Text(*main, "L_Begin"),
                 main->New_Project_Window().windowTitle(),
                 main->Open_Window().windowTitle(),
                 options->windowTitle(),
                 main->Parameters_Window().windowTitle(),
                 main->Topic_Window().windowTitle(),
                 main->Update_Window().windowTitle(),
                 template_title()};
        // Rejecting undoes the choice: afterwards the texts are Italian again and the stored
        // language is still Italiano.
        dialog->reject();
    });
    Click(*main, "Btn_Opz");
    EXPECT_TRUE(Boxes.Messages.isEmpty()) << Boxes.Texts().join(u'|').toStdString();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Anfang"), QStringLiteral("Neu"), QStringLiteral("Offnen"),
                                  QStringLiteral("Optionen"), QStringLiteral("Parameter"), QStringLiteral("Topics"),
                                  QStringLiteral("Aktualisierung"), QStringLiteral("Template Dialog (Deutsch)")}));
    EXPECT_EQ(Text(*main, "L_Begin"), QStringLiteral("Inizio"));
    EXPECT_EQ(main->New_Project_Window().windowTitle(), QStringLiteral("Crea"));
    EXPECT_EQ(main->State().Language_Name, QStringLiteral("Italiano"));

    // Chosen and kept with OK.
    test::When_Modal_Opens([&](QWidget* modal) {
        static_cast<Options_Dialog*>(modal)->Choose_Language(1);
        modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
    });
    // This time OK keeps the choice, so the texts, the template window and the stored language all
    // turn German.
    Click(*main, "Btn_Opz");
    EXPECT_EQ(Text(*main, "L_Begin"), QStringLiteral("Anfang"));
    EXPECT_EQ(template_title(), QStringLiteral("Template Dialog (Deutsch)"));
    EXPECT_EQ(main->State().Language_Name, QStringLiteral("Deutsch"));
    main->close();
    // Closing writes the language kept with OK into the settings file.
    EXPECT_EQ(Parse_Settings(Dir.Read(QStringLiteral("Tessaro.xml"))).language, QStringLiteral("Deutsch"));
}

TEST_F(Main_Fixture, OptionsOkSavesAtOnce)
{
    auto main = Start();
    test::When_Modal_Opens([](QWidget* modal) {
        // Ticking the internet box enables the update box. The check button stays disabled until
        // the update box is ticked as well.
        modal->findChild<QCheckBox*>(QStringLiteral("CB_En_Con"))->click();
        auto* update = modal->findChild<QCheckBox*>(QStringLiteral("CB_Update"));
        auto* check = modal->findChild<QPushButton*>(QStringLiteral("Btn_Check_Update"));
        EXPECT_TRUE(update->isEnabled());
        EXPECT_FALSE(check->isEnabled()); // the update box is still unticked
        update->click();
        EXPECT_TRUE(check->isEnabled());
        modal->findChild<QCheckBox*>(QStringLiteral("CB_DoubleClick_Auto_Size"))->click();
        modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
    });
    Click(*main, "Btn_Opz");
    // OK writes the settings file at once, without waiting for the window to close. The option
    // that was never touched stays false.
    const Settings_Values saved = Parse_Settings(Dir.Read(QStringLiteral("Tessaro.xml")));
    EXPECT_TRUE(saved.enable_internet);
    EXPECT_TRUE(saved.enable_update);
    EXPECT_TRUE(saved.Double_Click_Auto_Size);
    EXPECT_FALSE(saved.enable_jump_field_tables);
    // With both options now on, the version-check timer is running.
    EXPECT_TRUE(main->Version_Check_Timer->isActive());

    // OK again while the timer runs: it keeps counting down rather than starting a whole interval
    // again (a restart would put its remaining time back near the full minute).
    // (A precise timer, so that its remaining time is exact rather than rounded to a coarse slot.)
    main->Version_Check_Timer->stop();
    main->Version_Check_Timer->setTimerType(Qt::PreciseTimer);
    // The wait lets at least 400 ms run off. A restart, which would bring the remaining time back
    // near 60000, can then be told apart from a timer that kept counting.
    main->Set_Version_Check_Timer();
    ASSERT_TRUE(test::Wait_Until([&] { return main->Version_Check_Timer->remainingTime() < 60000 - 400; }));
    const int remaining = main->Version_Check_Timer->remainingTime();
    test::When_Modal_Opens([](QWidget* modal) { modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click(); });
    Click(*main, "Btn_Opz");
    EXPECT_TRUE(main->Version_Check_Timer->isActive());
    // After OK, the remaining time must not be above the earlier reading.
    EXPECT_LE(main->Version_Check_Timer->remainingTime(), remaining);
    // Turning one option off stops the timer, so nothing is left running after the test.
    main->State().enable_internet = false;
    main->Set_Version_Check_Timer();
}

TEST_F(Main_Fixture, ManualUpdateCheckShowsItsResult)
{
    auto main = Start();
    struct Case {
        const char* reply;
        const char* shown;
        bool link;
    };
    // A newer version shows a link. The same version and an empty reply, which is what a failed
    // fetch delivers, both report that no update is available.
    const Case cases[] = {
        {"VER. 1.001", "New Version Available. Click Here for more Details", true},
        {"VER. 1.000", "No Update Available", false},
        {"", "No Update Available", false},
    };
    for (const Case& c : cases) {
        Fetch.Reply = QString::fromUtf8(c.reply);
        test::When_Modal_Opens([&c](QWidget* modal) {
            auto* result = modal->findChild<QLabel*>(QStringLiteral("LL_Check_Update"));
            // The result label is hidden again each time the dialog is shown.
            EXPECT_TRUE(result->isHidden()); // hidden at every show
            modal->findChild<QCheckBox*>(QStringLiteral("CB_En_Con"))->click();
            modal->findChild<QCheckBox*>(QStringLiteral("CB_Update"))->click();
            modal->findChild<QPushButton*>(QStringLiteral("Btn_Check_Update"))->click();
            EXPECT_FALSE(result->isHidden());
            EXPECT_TRUE(result->text().contains(QString::fromUtf8(c.shown))) << result->text().toStdString();
            EXPECT_EQ(result->text().contains(QStringLiteral("href")), c.link);
            static_cast<QDialog*>(modal)->reject();
        });
        Click(*main, "Btn_Opz");
    }
    // Each case clicks the check button once, so three cases make three fetches.
    EXPECT_EQ(Fetch.Calls, 3);
}

TEST_F(Main_Fixture, LanguagePages)
{
    auto main = Start();
    auto* options = &main->Options_Window();
    const auto visible = [options](const char* name) {
        return !options->findChild<QWidget*>(QString::fromUtf8(name))->isHidden();
    };
    const auto page_label = [options] { return options->findChild<QLabel*>(QStringLiteral("L_Page_Lang"))->text(); };

    struct Case {
        int files;
        int page;
        int slots;
        bool prev;
        bool next;
        const char* label;
    };
    // Each page shows six slots. No files gives "Page 1 / 0", six files fill one page, and seven
    // files give two pages of six and one. Next appears only on the first page and Prev only on
    // the second.
    const Case cases[] = {
        {0, 1, 0, false, false, "Page 1 / 0"},
        {6, 1, 6, false, false, "Page 1 / 1"},
        {7, 1, 6, false, true, "Page 1 / 2"},
        {7, 2, 1, true, false, "Page 2 / 2"},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, so only that case's files are counted.
        QDir(Dir.File(QStringLiteral("LANGUAGE"))).removeRecursively();
        QDir().mkpath(Dir.File(QStringLiteral("LANGUAGE")));
        for (int i = 0; i < c.files; ++i)
            Dir.Write(QStringLiteral("LANGUAGE/Lang%1.lng").arg(i), "STR0 = x\n");
        // a read-only file and a folder are never listed
        Dir.Write(QStringLiteral("LANGUAGE/ReadOnly.lng"), "STR0 = y\n");
        // The read-only file and a folder named like a language file must never be listed, so six
        // files still make exactly one page.
        QFile::setPermissions(Dir.File(QStringLiteral("LANGUAGE/ReadOnly.lng")), QFileDevice::ReadOwner);
        QDir().mkpath(Dir.File(QStringLiteral("LANGUAGE/Folder.lng")));
        options->Find_Languages();
        if (c.page == 2)
            options->Show_Next_Page();
        int shown = 0;
        for (int k = 1; k <= 6; ++k)
            shown += visible(QStringLiteral("L_L%1").arg(k).toUtf8().constData()) ? 1 : 0;
        EXPECT_EQ(shown, c.slots) << c.files << "/" << c.page;
        EXPECT_EQ(visible("Btn_Prev"), c.prev) << c.files << "/" << c.page;
        EXPECT_EQ(visible("Btn_Next"), c.next) << c.files << "/" << c.page;
        EXPECT_EQ(page_label(), QString::fromUtf8(c.label));
        EXPECT_FALSE(options->Languages.contains(QStringLiteral("ReadOnly.lng")));
    }
}

// A configuration of the test's own, opened at start: its parameters, and the settings naming it.
void Write_Configuration(const test::Temp_Folder& dir, const QByteArray& par_gen)
{
    // An ASSERT here ends only this helper; the caller's test goes on.
    ASSERT_TRUE(QDir().mkpath(dir.File(QStringLiteral("PROJECTS/Cell"))));
    // An empty par_gen writes no parameter document at all.
    if (!par_gen.isEmpty())
        dir.Write(QStringLiteral("PROJECTS/Cell/ParGen.xml"), par_gen);
    dir.Write(QStringLiteral("Tessaro.xml"),
              "<Conf_Settings><lastproj><projectname>Cell</projectname></lastproj></Conf_Settings>");
}

// Shows the window and waits for the state it reads after its first paint.
void Show_Until_State(Main_Window& main)
{
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The state is read only after the first paint, so this polls until the configuration line has
    // text.
    ASSERT_TRUE(test::Wait_Until([&] { return !main.Overview().configuration.text.isEmpty(); }));
}

QString State_Line(Main_Window& main, const char* name)
{
    auto* label = main.findChild<Elided_Label*>(QString::fromUtf8(name));
    // Full_Text is the unelided text, so a comparison does not depend on the label's width.
    return label ? label->Full_Text() : QStringLiteral("<missing>");
}

TEST_F(Main_Fixture, StateAndSummaryOfTheOpenConfiguration)
{
    // The password is there only to check, further down, that no label text or tooltip ever shows
    // it.
    Write_Configuration(Dir, "<Par_Gen><MQTT_Server_URL>10.0.0.5</MQTT_Server_URL>"
                             "<MQTT_Server_Port>8883</MQTT_Server_Port><TLS_Enable>1</TLS_Enable>"
                             "<MQTT_Username>plant</MQTT_Username><MQTT_Password>Hidden-Pw-7</MQTT_Password>"
                             "<DNETS_ID_DEV>12</DNETS_ID_DEV><DNETS_NB_IN>16</DNETS_NB_IN>"
                             "<DNETS_NB_OUT>8</DNETS_NB_OUT><NTP_Poll_Time>3600</NTP_Poll_Time></Par_Gen>");
    auto main = Start();
    // Nothing is read while the window is built: start-up pays only for the window.
    EXPECT_TRUE(main->Overview().configuration.text.isEmpty());
    // Before the window is shown, both the overview and its label are still empty.
    EXPECT_TRUE(State_Line(*main, "L_State_Documents").isEmpty());
    Show_Until_State(*main);

    // The expected counts come from running the check directly on the same files. The window must
    // match them, whatever the defaults add, and show Warning when any warning exists, otherwise
    // Done.
    const Finding_Counts counts = Count_Findings(
        Check_Configuration_Files(main->State().ParGen_File, main->State().MQTT_Set_Topic_File, main->State().Strings));
    ASSERT_EQ(counts.errors, 0);
    EXPECT_EQ(main->Overview().counts.Total(), counts.Total());
    EXPECT_EQ(main->Overview().documents.mark, counts.warnings > 0 ? Step_Mark::Warning : Step_Mark::Done);
    EXPECT_EQ(State_Line(*main, "L_State_Configuration"), QStringLiteral("Configuration open: Cell"));
    EXPECT_EQ(State_Line(*main, "L_State_Documents"),
              QStringLiteral("Documents valid: %1 errors, %2 warnings, %3 notes")
                  .arg(counts.errors)
                  .arg(counts.warnings)
                  .arg(counts.notes));
    EXPECT_EQ(State_Line(*main, "L_State_Images"), QStringLiteral("Images not compiled yet"));
    EXPECT_EQ(State_Line(*main, "L_State_Update"), QStringLiteral("No update sent yet"));
    EXPECT_EQ(State_Line(*main, "L_Summary_Broker"), QStringLiteral("Broker: 10.0.0.5:8883 (TLS)"));
    // U+00B7, a middle dot, separates the items of a summary line.
    EXPECT_EQ(State_Line(*main, "L_Summary_Device"), QStringLiteral("IP Address: 192.168.0.10 \u00B7 ID Device: 12"));
    EXPECT_EQ(State_Line(*main, "L_Summary_Sizes"), QStringLiteral("Number Byte In: 16 \u00B7 Number Byte Out: 8"));
    // No label text or tooltip may contain the password.
    for (const QLabel* label : main->findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("Hidden-Pw-7")) ||
                     label->toolTip().contains(QStringLiteral("Hidden-Pw-7")))
            << label->objectName().toStdString();

    // A parameter document that is not XML: not valid, one error, no summary.
    Dir.Write(QStringLiteral("PROJECTS/Cell/ParGen.xml"), "<Par_Gen><DNETS_ID_DEV>5</Par_Gen>");
    // Refresh_State rereads the files at once instead of waiting for a paint.
    main->Refresh_State();
    EXPECT_EQ(main->Overview().documents.mark, Step_Mark::Failed);
    EXPECT_EQ(main->Overview().counts.errors, 1);
    EXPECT_TRUE(State_Line(*main, "L_State_Documents").startsWith(QStringLiteral("Documents not valid: 1 error, ")));
    // A document that cannot be read leaves the broker summary empty.
    EXPECT_TRUE(State_Line(*main, "L_Summary_Broker").isEmpty());
}

TEST_F(Main_Fixture, StateFollowsTheCompileAndTheUpdateHistory)
{
    Write_Configuration(Dir, "<Par_Gen><MQTT_Server_URL>10.0.0.5</MQTT_Server_URL></Par_Gen>");
    auto main = Start();
    Show_Until_State(*main);
    EXPECT_EQ(main->Overview().images.mark, Step_Mark::None);

    // Step 4 compiles; when its dialog closes the window tells the images are there.
    test::When_Modal_Opens();
    // The compile runs, the update dialog opens and the armed watch closes it. The images' mark
    // turns Done only after that, hence the polling wait.
    Click(*main, "Btn_CreateBin");
    ASSERT_TRUE(test::Wait_Until([&] { return main->Overview().images.mark == Step_Mark::Done; }));
    EXPECT_EQ(State_Line(*main, "L_State_Images"), QStringLiteral("Images compiled, newer than both documents"));

    // A document saved after the compile: the images are older than it.
    QFile par_gen(main->State().ParGen_File);
    ASSERT_TRUE(par_gen.open(QIODevice::ReadWrite));
    // The document's time is set one minute ahead, so the images become older than the document.
    ASSERT_TRUE(par_gen.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    par_gen.close();
    main->Refresh_State();
    EXPECT_EQ(main->Overview().images.mark, Step_Mark::Warning);
    EXPECT_EQ(State_Line(*main, "L_State_Images"), QStringLiteral("Images older than the documents"));

    // The newest entry of the history gives the last update's outcome and time.
    const struct {
        const char* id;
        const char* time;
        const char* result;
        const char* exit_code;
        const char* post_flight;
        Step_Mark mark;
        // A null text means that only the mark is checked, as for the time-limit entry.
        const char* shown;
    } entries[] = {
        {"2026-12-01T08-00-00Z", "2026-12-01T08:00:00Z", "ended", "0", "passed", Step_Mark::Done,
         "ended, exit code 0, post-flight passed"},
        {"2026-12-02T08-00-00Z", "2026-12-02T08:00:00Z", "ended", "3", "", Step_Mark::Failed, "failed, exit code 3"},
        {"2026-12-03T08-00-00Z", "2026-12-03T08:00:00Z", "time-limit", "", "", Step_Mark::Warning, nullptr},
        // The updater ended well, but the device did not come back: the update failed.
        {"2026-12-04T08-00-00Z", "2026-12-04T08:00:00Z", "ended", "0", "failed", Step_Mark::Failed,
         "failed, exit code 0, post-flight failed"},
    };
    // Each written entry is newer than the one before, so after each refresh the state line tells
    // of it. Ended with exit code 0 and a passed post-flight gives Done, exit code 3 gives Failed,
    // a time limit gives Warning, and exit code 0 with a failed post-flight gives Failed.
    for (const auto& e : entries) {
        Dir.Write(QStringLiteral("PROJECTS/Cell/history/%1/entry.xml").arg(QString::fromLatin1(e.id)),
                  QStringLiteral("<History_Entry><Time>%1</Time><IP_Address_Dev>127.0.0.1</IP_Address_Dev>"
                                 "<Update_Option>0</Update_Option><Result>%2</Result><Exit_Code>%3</Exit_Code>"
                                 "<Post_Flight>%4</Post_Flight></History_Entry>")
                      .arg(QString::fromLatin1(e.time), QString::fromLatin1(e.result), QString::fromLatin1(e.exit_code),
                           QString::fromLatin1(e.post_flight))
                      .toUtf8());
        main->Refresh_State();
        // The entry's time is stored in UTC. The line must end with that time in local time, given
        // to the second.
        const QString local = QDateTime::fromString(QString::fromLatin1(e.time), Qt::ISODate)
                                  .toLocalTime()
                                  .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(main->Overview().last_update.mark, e.mark) << e.id;
        const QString line = State_Line(*main, "L_State_Update");
        EXPECT_TRUE(line.startsWith(QStringLiteral("Last update: ")) && line.endsWith(QStringLiteral(", ") + local))
            << line.toStdString();
        if (e.shown) {
            EXPECT_TRUE(line.contains(QString::fromLatin1(e.shown))) << line.toStdString();
        }
    }
}

TEST_F(Main_Fixture, NoConfigurationLeavesTheLaterStepsUnmarked)
{
    auto main = Start();
    Show_Until_State(*main);
    EXPECT_EQ(State_Line(*main, "L_State_Configuration"), QStringLiteral("None Configuration Opened"));
    // Without a configuration, the later state lines and the broker summary stay empty.
    for (const char* name : {"L_State_Documents", "L_State_Images", "L_State_Update", "L_Summary_Broker"})
        EXPECT_TRUE(State_Line(*main, name).isEmpty()) << name;
}

// WCAG's contrast ratio of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b)
{
    // Each channel is linearised, with a bend at 0.03928, and then weighted by 0.2126, 0.7152 and
    // 0.0722. The ratio is (brighter + 0.05) / (darker + 0.05): white on black gives 1.05 / 0.05 =
    // 21, and two equal colours give 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

TEST_F(Main_Fixture, DarkPaletteChosenInTheOptionsIsKeptPerUserAndAppliedAtStart)
{
    // The palette is taken before any change, so the system's colours can be compared with later
    // on.
    const QPalette light = QApplication::palette();
    // Index 1 gives the dark palette and index 0 the system's, as the checks below show.
    auto choose = [this](Main_Window& main, int index) {
        test::When_Modal_Opens([index](QWidget* modal) {
            auto* palette = modal->findChild<QComboBox*>(QStringLiteral("CB_Palette"));
            ASSERT_NE(palette, nullptr);
            palette->setCurrentIndex(index);
            modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
        });
        Click(main, "Btn_Opz");
    };
    {
        auto main = Start();
        choose(*main, 1);
        // A window colour with a lightness below 80 out of 255 counts as dark.
        EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
        // Fusion, wrapped so that outlines and focus frames show on the dark window.
        EXPECT_TRUE(Is_Dark_Outline_Style(QApplication::style()));
        // The style is layered: an outline proxy wraps a focus proxy, which wraps Fusion.
        auto* outline = qobject_cast<QProxyStyle*>(QApplication::style());
        ASSERT_NE(outline, nullptr);
        EXPECT_TRUE(Draws_Visible_Focus(outline->baseStyle()));
        auto* focus = qobject_cast<QProxyStyle*>(outline->baseStyle());
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        main->close();
    }
    // Per user beside the settings; the settings file keeps its form.
    EXPECT_TRUE(Dir.Read(QStringLiteral("window-layout.ini")).contains("Appearance/palette=ZGFyaw=="));
    // "alette" matches the word with either case of its first letter, so the settings file must
    // not mention the palette at all.
    EXPECT_FALSE(Dir.Read(QStringLiteral("Tessaro.xml")).contains("alette"));

    // The palette is reset to the system's first, so a dark palette after Start can only come from
    // the saved choice.
    Apply_Palette(Palette_Choice::System);
    ASSERT_EQ(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));
    auto main = Start();
    const QPalette dark = QApplication::palette();
    EXPECT_LT(dark.color(QPalette::Window).lightness(), 80);
    // The text-on-background pairs must reach a contrast above 7 on the dark palette.
    EXPECT_GT(Contrast(dark.color(QPalette::WindowText), dark.color(QPalette::Window)), 7.0);
    EXPECT_GT(Contrast(dark.color(QPalette::ButtonText), dark.color(QPalette::Button)), 7.0);
    EXPECT_GT(Contrast(dark.color(QPalette::Text), dark.color(QPalette::Base)), 7.0);

    // The marks the window draws stay readable on either palette's window colour.
    for (const QPalette* palette : {&light, &dark})
        for (const Step_Mark mark : {Step_Mark::Done, Step_Mark::Warning, Step_Mark::Failed})
            EXPECT_GE(Contrast(Mark_Colour(mark, *palette), palette->color(QPalette::Window)), 4.5)
                << int(mark) << " on " << palette->color(QPalette::Window).name().toStdString();

    // Back to the system's palette, at once and at the next start.
    choose(*main, 0);
    // Choosing 0 brings the system's window colour back at once, and the choice is saved for the
    // next start.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), light.color(QPalette::Window));
    EXPECT_TRUE(Dir.Read(QStringLiteral("window-layout.ini")).contains("Appearance/palette=c3lzdGVt"));
}

TEST(Dark_Palette_Look, UntickedBoxesAndEmptyFieldsShowTheirOutlineOnTheFieldColour)
{
    // This test changes the application-wide palette, and it sets it back to the system's at its
    // end.
    Apply_Palette(Palette_Choice::Dark);
    const QColor base = QApplication::palette().color(QPalette::Base);
    // The strongest contrast of any pixel with the field colour: a box or a field without text,
    // so nothing but its outline can give it.
    const auto strongest = [&base](QWidget& widget) {
        // The widget is at least 60 by 24, so even a small size hint leaves pixels to check.
        widget.resize(widget.sizeHint().expandedTo(QSize(60, 24)));
        const QImage image = widget.grab().toImage();
        // The search starts at 1, a colour's contrast with itself. Reaching 3 means some pixel
        // stands out, which for an empty widget only its outline can give.
        double best = 1.0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, Contrast(image.pixelColor(x, y), base));
        }
        return best;
    };
    QCheckBox unticked;
    QLineEdit empty;
    QRadioButton unchosen;
    QPlainTextEdit text_box;
    // The scroll bars are turned off so they cannot supply the contrast in place of the outline.
    text_box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const struct {
        const char* name;
        QWidget* widget;
    } cases[] = {
        {"check box", &unticked}, {"text field", &empty}, {"radio button", &unchosen}, {"text box", &text_box}};
    for (const auto& c : cases)
        EXPECT_GE(strongest(*c.widget), 3.0) << c.name;
    Apply_Palette(Palette_Choice::System);
    // The system palette also drops the dark outline style.
    EXPECT_FALSE(Is_Dark_Outline_Style(QApplication::style()));
}

TEST(Message_Box_Look, ButtonsCarryWordsOnly)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("text"));
    box.addButton(QMessageBox::Yes);
    box.addButton(QMessageBox::No);
    box.addButton(QMessageBox::Ok);
    // After styling, none of the buttons may carry an icon, while the box keeps its own question
    // icon.
    Style_Message_Box(box);
    for (const QAbstractButton* button : box.buttons())
        EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
    EXPECT_FALSE(box.iconPixmap().isNull());
}

TEST(Drawn_Icons, SharpAtEveryPixelRatio)
{
    for (const Drawn_Icon kind :
         {Drawn_Icon::Help, Drawn_Icon::Information, Drawn_Icon::Options, Drawn_Icon::Close, Drawn_Icon::Error,
          Drawn_Icon::Warning, Drawn_Icon::Add_Row, Drawn_Icon::Remove_Row, Drawn_Icon::Copy, Drawn_Icon::Paste,
          Drawn_Icon::Import, Drawn_Icon::Export, Drawn_Icon::Find, Drawn_Icon::Monitor, Drawn_Icon::Map}) {
        // The icon is asked for by a name no theme is expected to hold, so the pixmaps checked
        // come from the drawn kind.
        const QIcon icon = Theme_Icon({QStringLiteral("kt-no-such-icon-name")}, kind);
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(24, 24), ratio);
            // At ratio 1.5 a 24-pixel icon is 36 device pixels square, and at ratio 2 it is 48.
            EXPECT_EQ(pixmap.size(), QSize(qRound(24 * ratio), qRound(24 * ratio))) << int(kind) << " " << ratio;
            EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
            // Something is drawn near the middle.
            const QImage image = pixmap.toImage();
            int opaque = 0;
            // Only the middle half in each direction is scanned, and a pixel with an alpha above
            // 128 counts as drawn.
            for (int y = image.height() / 4; y < 3 * image.height() / 4; ++y)
                for (int x = image.width() / 4; x < 3 * image.width() / 4; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            EXPECT_GT(opaque, 0) << int(kind) << " " << ratio;
        }
    }
}

} // namespace
} // namespace kt
