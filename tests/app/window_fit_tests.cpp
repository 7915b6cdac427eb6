// SPDX-License-Identifier: MIT
// Every window on a screen of 1280 x 720 logical pixels at scale 1, 1.5 and 2: its frame and its
// buttons on the screen, no minimum size beyond it, no caption cut. Each scale runs this program
// again as a child process on an offscreen screen of that many device pixels with
// QT_SCALE_FACTOR set, as a user's desktop at that scale would give it.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

#include "gui/app/about_dialog.h"
#include "gui/app/main_window.h"
#include "gui/app/new_project_dialog.h"
#include "gui/app/open_configuration_dialog.h"
#include "gui/app/options_dialog.h"
#include "gui/common/window_memory.h"
#include "gui/common/window_placement.h"
#include "gui/params/parameter_editor.h"
#include "gui/topics/topic_editor.h"
#include "gui/update/history_dialog.h"
#include "gui/update/update_dialog.h"
#include "update/version_check.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "../update/update_config_files.h"

namespace kt {
namespace {

// The logical screen every window must fit. Each child's screen is this size times the scale in
// device pixels, so it always comes back to 1280 x 720 logical pixels.
constexpr QSize Logical_Screen(1280, 720);

// Formats a rectangle for failure messages: QRect(680, 100, 600, 400) gives "680,100 600x400".
std::string Str(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

std::string Str(const QSize& s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()).toStdString();
}

TEST(Window_Fit, FramesAreBroughtOntoTheAreaTheLeastDistance)
{
    const QRect area(0, 0, 1280, 720);
    // Worked cases: "over the right edge" ends at 900 + 600 = 1500, 220 past 1280, so it moves
    // left to 680 with y kept. "mostly on another screen" lands centred, 440 = (1280 - 400) / 2
    // and 260 = (720 - 200) / 2. "minimum kept" shrinks only to its minimum width of 1400, even
    // though that is still wider than the area.
    const struct {
        const char* what;
        QRect frame;
        QSize minimum;
        QRect fitted;
    } cases[] = {
        {"inside already", {100, 100, 600, 400}, {}, {100, 100, 600, 400}},
        {"over the right edge", {900, 100, 600, 400}, {}, {680, 100, 600, 400}},
        {"above the top", {100, -150, 600, 400}, {}, {100, 0, 600, 400}},
        {"taller than the area", {100, -202, 600, 1400}, {}, {100, 0, 600, 720}},
        {"wider and taller", {-50, -50, 2000, 1500}, {}, {0, 0, 1280, 720}},
        {"mostly on another screen", {2000, 300, 400, 200}, {}, {440, 260, 400, 200}},
        {"minimum kept", {0, 0, 1500, 300}, {1400, 0}, {0, 0, 1400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fit_Frame(c.frame, area, c.minimum), c.fitted) << c.what;
    // An area of no size (no screen) leaves the frame alone.
    EXPECT_EQ(Fit_Frame({5, 5, 50, 50}, QRect()), QRect(5, 5, 50, 50));
}

// Each scale starts a fresh process, because the scale factor and the offscreen screen are taken
// from the environment when a QApplication starts.
TEST(Window_Fit, EveryWindowFitsTheScreenAtEveryScale)
{
    test::Temp_Folder dir;
    for (const char* scale : {"1", "1.5", "2"}) {
        SCOPED_TRACE(scale);
        const double factor = QByteArray(scale).toDouble();
        // The screen in device pixels; the scale makes it 1280 x 720 logical ones.
        const QString config = dir.File(QStringLiteral("screen-%1.json").arg(QString::fromLatin1(scale)));
        // The offscreen platform reads this screen from JSON. At scale 1.5 it is 1920 x 1080
        // device pixels, at 2 it is 2560 x 1440. Its dpr is 1, so the scale comes only from
        // QT_SCALE_FACTOR.
        dir.Write(QFileInfo(config).fileName(),
                  QStringLiteral(R"({"screens": [{"name": "fit", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                      .arg(qRound(Logical_Screen.width() * factor))
                      .arg(qRound(Logical_Screen.height() * factor))
                      .toUtf8());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        // Merged channels put the child's stdout and stderr into one output, which is printed
        // whole on failure.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // This variable makes Child_Languages return its three languages, so the On_Screen cases
        // exist in the child only.
        environment.insert(QStringLiteral("KT_WINDOW_FIT_CHILD"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // The child is this same test program, filtered down to the On_Screen cases.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=*On_Screen*")});
        // The child gets three minutes. On a timeout the ASSERT ends the whole test, and the
        // scales not yet run are skipped.
        ASSERT_TRUE(child.waitForFinished(180000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        // Both a zero exit code and gtest's summary line are required, and the child's full output
        // is shown if either is missing.
        EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    }
}

// Answers every request at once, inside the call, with an empty string and without touching the
// network.
class No_Fetch final : public Http_Fetch {
  public:
    void Get(const QUrl&, QObject*, Done done) override { done(QString()); }
};

// Strips mnemonics as they are drawn: "Save && &Quit" gives "Save & Quit". Doubled ampersands are
// parked as \x01 first, because removing single ones first would lose both halves of a doubled
// one.
QString Plain(QString text)
{
    // A mnemonic's ampersand is not drawn; a doubled one is drawn once.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

// Whether a widget lies in a scrolled area, where being out of view is not being off the screen.
bool In_Scrolled_Area(const QWidget* widget)
{
    // The walk stops at the widget's own window, so a scroll area in a parent window does not
    // count.
    for (const QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(w))
            return true;
    }
    return false;
}

// The text room of a button: its contents less what its icon or indicator takes.
int Text_Room(const QAbstractButton& button)
{
    // For a check box or radio button, the indicator and its spacing are taken off the contents
    // width. For another button with an icon, the icon width plus 4 pixels is taken off.
    int room = button.contentsRect().width();
    const QStyle* style = button.style();
    if (qobject_cast<const QCheckBox*>(&button))
        room -= style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button);
    else if (qobject_cast<const QRadioButton*>(&button))
        room -= style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &button) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &button);
    else if (!button.icon().isNull())
        room -= button.iconSize().width() + 4;
    return room;
}

// The window's frame, its minimum and its buttons on the screen; every single-line caption whole.
void Expect_Fits(QWidget& window, const char* name)
{
    SCOPED_TRACE(name);
    window.show();
    // An ASSERT here returns only from Expect_Fits. The calling test goes on to its next window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Pending events are handled so layouts and geometry have settled before anything is measured.
    QApplication::processEvents();
    // The available geometry is the screen less any areas it reserves; frames and buttons must lie
    // within it.
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(window.screen()->geometry().size(), Logical_Screen);
    EXPECT_TRUE(area.contains(window.frameGeometry())) << Str(window.frameGeometry()) << " on " << Str(area);
    EXPECT_LE(window.minimumSize().width(), Logical_Screen.width());
    EXPECT_LE(window.minimumSize().height(), Logical_Screen.height());
    // The layout's total minimum can exceed the window's own minimum size, so both are checked
    // against the screen.
    if (window.layout()) {
        const QSize least = window.layout()->totalMinimumSize();
        EXPECT_LE(least.width(), Logical_Screen.width()) << Str(least);
        EXPECT_LE(least.height(), Logical_Screen.height()) << Str(least);
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Hidden buttons, and buttons that belong to another window parented to this one, are
        // checked when that window is.
        if (!button->isVisible() || button->window() != &window)
            continue;
        const std::string id = (button->objectName() + QStringLiteral(" \"") + button->text() + u'"').toStdString();
        if (!In_Scrolled_Area(button)) {
            const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(area.contains(global)) << id << " at " << Str(global);
        }
        const auto* tool = qobject_cast<QToolButton*>(button);
        // A button with no text, or a tool button showing only its icon, has no caption to cut.
        if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            continue;
        const int needed = button->fontMetrics().horizontalAdvance(Plain(button->text()));
        EXPECT_LE(needed, Text_Room(*button)) << id;
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Only plain single-line captions are measured. Wrapped and rich text lay out differently
        // from horizontalAdvance.
        if (!label->isVisible() || label->window() != &window || label->wordWrap() || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            continue;
        // Example: contents 200 wide, margin 4 and indent 6 leave 200 - 8 - 6 = 182. A negative
        // indent takes nothing off.
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        // Each line of a multi-line caption must fit the room on its own.
        for (const QString& line : Plain(label->text()).split(u'\n')) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), room)
                << label->objectName().toStdString() << " \"" << line.toStdString() << '"';
        }
    }
    // The window is hidden again so the next one is checked alone, and the caller re-shows it if
    // it must stay up.
    window.hide();
}

// Run only in the child of EveryWindowFitsTheScreenAtEveryScale, on its screen.
class On_Screen : public ::testing::TestWithParam<const char*> {
  protected:
    // Writes the language files, a configuration named Plant and a settings file naming Plant and
    // this case's language into a temporary folder, then builds the main window on that folder.
    void SetUp() override
    {
        const QDir shipped(QStringLiteral(KT_BIN_DIR "/LANGUAGE"));
        QDir().mkpath(Dir.File(QStringLiteral("LANGUAGE")));
        for (const QString& file : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(file), Dir.File(QStringLiteral("LANGUAGE/") + file));
        Dir.Write(QStringLiteral("MASTER/Sim40518.sim"), "firmware image stand-in");
        test::Write_Configuration(Dir.File(QStringLiteral("PROJECTS/Plant")), test::Sound_Par_Gen());
        Dir.Write(QStringLiteral("Tessaro.xml"), QStringLiteral("<Conf_Settings><lastproj><projectname>Plant"
                                                                "</projectname></lastproj><lastlang><language>%1"
                                                                "</language></lastlang></Conf_Settings>")
                                                     .arg(QString::fromUtf8(GetParam()))
                                                     .toUtf8());
        Main = std::make_unique<Main_Window>(Dir.Path(), Boxes, Fetch);
    }

    // Members are destroyed in reverse order. Main goes first, while the folder, the message
    // recorder and the fetch it was given still exist.
    test::Temp_Folder Dir;
    test::Message_Recorder Boxes;
    No_Fetch Fetch;
    std::unique_ptr<Main_Window> Main;
};

TEST_P(On_Screen, EveryWindow)
{
    // If the child's screen is not 1280 x 720 logical pixels, nothing below would test what it
    // claims.
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), Logical_Screen);
    Expect_Fits(*Main, "main window");
    // Expect_Fits hid the main window, so it is shown again before the dialogs that have it as
    // parent.
    Main->show();
    Expect_Fits(Main->New_Project_Window(), "new configuration");
    Expect_Fits(Main->Open_Window(), "open configuration");
    Expect_Fits(Main->Options_Window(), "options");
    Expect_Fits(Main->About_Window(), "about");
    Expect_Fits(Main->Parameters_Window(), "parameter editor");
    Topic_Editor& topics = Main->Topic_Window();
    Expect_Fits(topics, "topic editor");
    // The topic editor is checked at full screen size with its map hidden, then its map is
    // restored for what follows.
    topics.resize(Logical_Screen);
    topics.Show_Map(false);
    Expect_Fits(topics, "topic editor without its map");
    topics.Show_Map(true);
    // The topic template is found among the main window's children by its object name.
    Expect_Fits(*Main->findChild<QDialog*>(QStringLiteral("TFTopicTemplate")), "topic template");
    Expect_Fits(Main->Update_Window(), "update");
    History_Dialog history(Main->State(), Boxes, Main.get());
    Expect_Fits(history, "history");
}

TEST_P(On_Screen, ARememberedSizeThatNoLongerFitsIsBroughtBack)
{
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
    // Left larger than this screen, half off its top left, as on a larger screen or a smaller scale.
    {
        QDialog before(Main.get());
        before.setObjectName(QStringLiteral("FFit_Probe"));
        Allow_Maximize(&before);
        Window_Memory memory(Main->State(), &before);
        before.show();
        // The geometry is 2400 x 1500 at (-600, -400), well beyond the 1280 x 720 screen.
        before.setGeometry(-600, -400, 2400, 1500);
        before.hide();
    }
    QDialog after(Main.get());
    after.setObjectName(QStringLiteral("FFit_Probe"));
    Allow_Maximize(&after);
    new Window_Memory(Main->State(), &after);
    after.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&after));
    const QRect area = after.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(after.frameGeometry())) << Str(after.frameGeometry()) << " on " << Str(area);
    // More than 640 pixels wide: the remembered width is cut down to fit the screen, not thrown
    // away.
    EXPECT_GT(after.width(), Logical_Screen.width() / 2); // as large as the screen lets it be
}

// The child's cases exist only in the child, so that a list of the program's tests never holds them.
std::vector<const char*> Child_Languages()
{
    // Without the variable, the suite gets no values and registers no cases.
    if (qEnvironmentVariableIsEmpty("KT_WINDOW_FIT_CHILD"))
        return {};
    return {"English", "Italiano", "Deutsch"};
}
INSTANTIATE_TEST_SUITE_P(Languages, On_Screen, ::testing::ValuesIn(Child_Languages()));
// Lets the suite have no instances outside the child without gtest reporting it as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(On_Screen);

} // namespace
} // namespace kt
