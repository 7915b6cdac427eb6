// SPDX-License-Identifier: MIT
// Every window in the three shipped languages: one title style, captions that never wrap, one width
// for the drop-downs of a panel, sizes that do not move. With KT_SHOT_DIR set, each window is also
// saved there as a picture to look at.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "gui/app/main_window.h"
#include "update/version_check.h"
#include "gui/common/elided_label.h"
#include "gui/common/message_box_fit.h"
#include "common/product_info.h"
#include "gui/common/title_panel.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "../update/update_config_files.h"
#include "../update/update_fakes.h"
#include "gui/update/update_dialog.h"
#include "gui/update/busy_indicator.h"

namespace kt {
namespace {

// Answers every request at once, inside the call, with an empty string, so no window's check
// reaches the network.
class No_Fetch final : public Http_Fetch {
  public:
    void Get(const QUrl&, QObject*, Done done) override { done(QString()); }
};

// Does nothing unless KT_SHOT_DIR is set. Otherwise it renders the widget to
// "<dir>/<language>_<what>.png", for example "Deutsch_TFBoot.png", creating the folder first.
void Save_Shot(QWidget& window, const QString& language, const QString& what)
{
    const QString dir = qEnvironmentVariable("KT_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    window.grab().save(dir + u'/' + language + u'_' + what + QStringLiteral(".png"));
}

void Show(QWidget& window)
{
    window.show();
    // An ASSERT here returns only from Show, so the calling test goes on with a window that never
    // appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
}

class Window_Look : public ::testing::TestWithParam<const char*> {
  protected:
    // Writes the language files, a configuration named Plant and settings naming Plant and this
    // case's language into a temporary folder before the main window is built. The ASSERT at the
    // end checks the window took its language from those settings.
    void SetUp() override
    {
        // The shipped language files as the build puts them beside the programs.
        const QDir shipped(QStringLiteral(KT_BIN_DIR "/LANGUAGE"));
        QDir().mkpath(Dir.File(QStringLiteral("LANGUAGE")));
        for (const QString& file : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(file), Dir.File(QStringLiteral("LANGUAGE/") + file));
        // What an update sends, so the update dialog's pre-flight lets the echo check run.
        Dir.Write(QStringLiteral("MASTER/Sim40518.sim"), "firmware image stand-in");
        test::Write_Configuration(Dir.File(QStringLiteral("PROJECTS/Plant")), test::Sound_Par_Gen());
        Dir.Write(QStringLiteral("Tessaro.xml"),
                  QStringLiteral("<Conf_Settings><lastproj><projectname>Plant</projectname>"
                                 "</lastproj><lastlang><language>%1</language></lastlang>"
                                 "</Conf_Settings>")
                      .arg(Language())
                      .toUtf8());
        Main = std::make_unique<Main_Window>(Dir.Path(), Boxes, Fetch);
        ASSERT_EQ(Main->State().Language_Name, Language());
    }

    QString Language() const { return QString::fromUtf8(GetParam()); }

    template <typename T = QDialog> T* Window(const char* name) const
    {
        // The main window builds the others when they are first needed.
        const std::string n = name;
        // Each dialog is built by the main window's accessor on first use, so the accessor must be
        // called before the dialog can be found by name. The two topic windows both come from
        // Topic_Window.
        if (n == "TFNew_Project")
            Main->New_Project_Window();
        else if (n == "TFOpenConf")
            Main->Open_Window();
        else if (n == "TFSoftOptions")
            Main->Options_Window();
        else if (n == "TFParGen")
            Main->Parameters_Window();
        else if (n == "TFMQTT_Set_Topic" || n == "TFTopicTemplate")
            Main->Topic_Window();
        else if (n == "TFBoot")
            Main->Update_Window();
        auto* w = Main->findChild<T*>(QString::fromUtf8(name));
        // A function that returns a value cannot use ASSERT, so a missing window is reported here
        // and callers assert on the null pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Main is declared last so it is destroyed first, while the folder, the recorder and the fetch
    // it holds still exist.
    test::Temp_Folder Dir;
    test::Message_Recorder Boxes;
    No_Fetch Fetch;
    std::unique_ptr<Main_Window> Main;
};

TEST_P(Window_Look, EveryWindow)
{
    Show(*Main);
    Save_Shot(*Main, Language(), QStringLiteral("main"));
    // Without a configuration the second line holds a sentence: whole, never elided.
    Main->State().Set_Active_Configuration(QString());
    Main->Set_Lang();
    QApplication::processEvents();
    auto* second = Main->findChild<Elided_Label*>(QStringLiteral("L_Name_Conf_L2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), Main->State().Str(10));
    Save_Shot(*Main, Language(), QStringLiteral("main_none"));
    for (const char* name : {"TFNew_Project", "TFOpenConf", "TFSoftOptions", "TFParGen", "TFMQTT_Set_Topic",
                             "TFTopicTemplate", "TFBoot"}) {
        QDialog* dialog = Window(name);
        ASSERT_NE(dialog, nullptr);
        Show(*dialog);
        Save_Shot(*dialog, Language(), QString::fromUtf8(name));
        // Each tab is made current in turn and pictured, since only the current tab is drawn.
        if (auto* tabs = dialog->findChild<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                Save_Shot(*dialog, Language(), QString::fromUtf8(name) + QStringLiteral("_tab%1").arg(i));
            }
        }
        if (auto* column = dialog->findChild<QWidget*>(QStringLiteral("P_Panel_Column")))
            Save_Shot(*column, Language(), QString::fromUtf8(name) + QStringLiteral("_panels"));
        dialog->hide();
    }
}

TEST_P(Window_Look, OneTitleStyleInEveryWindow)
{
    // findChild returns a QWidget, so it is cast to reach the title panel's Code and Title labels.
    const auto* main_title = dynamic_cast<Title_Panel*>(Main->findChild<QWidget*>(QStringLiteral("P_Title")));
    ASSERT_NE(main_title, nullptr);
    const QLabel* main_code = main_title->Code();
    for (const char* name : {"TFNew_Project", "TFOpenConf", "TFSoftOptions", "TFParGen", "TFMQTT_Set_Topic",
                             "TFTopicTemplate", "TFBoot"}) {
        QDialog* dialog = Window(name);
        ASSERT_NE(dialog, nullptr);
        auto* title = dynamic_cast<Title_Panel*>(dialog->findChild<QWidget*>(QStringLiteral("P_Title")));
        ASSERT_NE(title, nullptr) << name;
        EXPECT_EQ(title->Code()->text(), Software_Code) << name;
        EXPECT_EQ(title->Code()->font(), main_code->font()) << name;
        EXPECT_EQ(title->Code()->palette().color(QPalette::WindowText),
                  main_code->palette().color(QPalette::WindowText))
            << name;
        EXPECT_FALSE(title->Title()->text().trimmed().isEmpty()) << name;
        // One line in the window's own type: the title no larger than the window's text, beside
        // the code rather than under it.
        EXPECT_EQ(title->Title()->font(), dialog->font()) << name;
        EXPECT_EQ(title->Code()->font().pointSizeF(), dialog->font().pointSizeF()) << name;
        // Activating the layout gives the labels their geometry without showing the dialog.
        dialog->layout()->activate();
        ASSERT_GT(title->Title()->height(), 0) << name;
        // Equal vertical centres put the title beside the code on one line, not under it.
        EXPECT_EQ(title->Code()->geometry().center().y(), title->Title()->geometry().center().y()) << name;
    }
}

TEST_P(Window_Look, ParameterCaptionsOnOneLineAndOneListWidthPerPanel)
{
    QDialog* dialog = Window("TFParGen");
    ASSERT_NE(dialog, nullptr);
    Show(*dialog);
    // Every caption of the caption column fits its width on one line.
    int captions = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // Only labels marked with the kt_caption_column property belong to the caption column.
        if (!label->property("kt_caption_column").toBool())
            continue;
        ++captions;
        EXPECT_FALSE(label->wordWrap()) << label->objectName().toStdString();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << label->objectName().toStdString() << " " << label->text().toStdString();
    }
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        if (box->property("kt_caption_column").toBool()) {
            EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString();
        }
    }
    // Fewer than 30 captions would mean some panels were never built or never marked.
    EXPECT_GE(captions, 30) << captions; // every panel was looked at
    // The drop-downs of one panel share one width.
    auto* column = dialog->findChild<QWidget*>(QStringLiteral("P_Panel_Column"));
    ASSERT_NE(column, nullptr);
    int panels_with_lists = 0;
    // Only direct children of the column are taken as panels, and a panel with fewer than two
    // drop-downs has nothing to compare.
    for (QObject* child : column->children()) {
        auto* panel = qobject_cast<QWidget*>(child);
        if (!panel)
            continue;
        const QList<QComboBox*> lists = panel->findChildren<QComboBox*>();
        if (lists.size() < 2)
            continue;
        ++panels_with_lists;
        for (QComboBox* list : lists) {
            EXPECT_EQ(list->width(), lists.first()->width())
                << panel->objectName().toStdString() << " " << list->objectName().toStdString();
            // A shared width must still be at least each drop-down's own size hint, so none is
            // squeezed to match.
            EXPECT_GE(list->width(), list->sizeHint().width()) << list->objectName().toStdString();
        }
    }
    EXPECT_GT(panels_with_lists, 0);
    dialog->hide();
}

TEST_P(Window_Look, CheckUpdateButtonKeepsItsSizeAndOpenDialogHasAMinimum)
{
    QDialog* options = Window("TFSoftOptions");
    ASSERT_NE(options, nullptr);
    Show(*options);
    // The second tab is made current so the button and its result label are laid out and visible.
    options->findChild<QTabWidget*>()->setCurrentIndex(1);
    auto* check = options->findChild<QPushButton*>(QStringLiteral("Btn_Check_Update"));
    auto* result = options->findChild<QLabel*>(QStringLiteral("LL_Check_Update"));
    QApplication::processEvents();
    const QRect before = check->geometry();
    // The button starts at exactly its size hint, and setting and showing the result text must not
    // resize or move it.
    EXPECT_EQ(before.width(), check->sizeHint().width());
    result->setText(QStringLiteral("No Update Available"));
    result->setVisible(true);
    QApplication::processEvents();
    EXPECT_EQ(check->geometry(), before); // neither resized nor moved
    options->hide();

    QDialog* open = Window("TFOpenConf");
    ASSERT_NE(open, nullptr);
    EXPECT_GE(open->minimumWidth(), 300);
    EXPECT_GE(open->minimumHeight(), 250);
    Show(*open);
    // A resize to 10 x 10 is held at the dialog's minimum, which must still leave the list at
    // least three text lines tall.
    open->resize(10, 10);
    QApplication::processEvents();
    EXPECT_GE(open->findChild<QListWidget*>()->height(), 3 * open->fontMetrics().height());
    open->hide();
}

TEST_P(Window_Look, UpdateDialogStaysStillDuringTheCheckAndTheBusyBoxLeavesItsTitle)
{
    test::Fake_Clock clock;
    // An echo of "S", silence, makes the check run to its end and report not found.
    test::Script_Echo echo(clock, QStringLiteral("S")); // silence: the whole check runs, then "not found"
    Update_Dialog boot(Main->State(), Boxes, Main.get(), {&echo, &clock, nullptr});
    Show(boot);
    // Records the dialog's geometry and every child's geometry, with an empty rectangle for a
    // hidden child, so a widget that appears or disappears changes the list too.
    const auto layout_of = [&boot] {
        QList<QRect> rects{boot.geometry()};
        for (QWidget* w : boot.findChildren<QWidget*>())
            rects.append(w->isVisible() ? w->geometry() : QRect());
        return rects;
    };
    const QList<QRect> before = layout_of();
    auto* status = boot.findChild<QLabel*>(QStringLiteral("L_Status"));
    ASSERT_NE(status, nullptr);
    int looks = 0;
    // Only the first call looks at the dialog: looks is 0 then, and every later call returns at
    // once.
    echo.During_Echo = [&] {
        if (looks++ > 0)
            return;
        QApplication::processEvents();
        Save_Shot(boot, Language(), QStringLiteral("TFBoot_checking"));
        EXPECT_EQ(status->text(), Main->State().Str(1038));
        EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width());
        EXPECT_EQ(layout_of(), before) << "the dialog or one of its controls moved";
    };
    boot.findChild<QPushButton*>(QStringLiteral("Btn_Update"))->click();
    // The hook ran before click returned, so the whole check runs inside the click.
    EXPECT_GT(looks, 0);
    EXPECT_EQ(layout_of(), before);

    // The busy box of the updater's wait stands below the dialog's title, never over it.
    Busy_Indicator busy(Main->State(), &boot);
    Show(busy);
    Save_Shot(busy, Language(), QStringLiteral("TFBusy"));
    const QWidget* title = boot.findChild<QWidget*>(QStringLiteral("P_Title"));
    // The title's rectangle is placed in global coordinates so it can be compared with the busy
    // box's frame.
    const QRect title_rect(title->mapToGlobal(QPoint(0, 0)), title->size());
    EXPECT_FALSE(busy.frameGeometry().intersects(title_rect))
        << "busy " << busy.frameGeometry().y() << " title bottom " << title_rect.bottom();
    busy.hide();
    boot.hide();
}

TEST_P(Window_Look, MessageBoxKeepsTheNumberWithItsSentence)
{
    // The fitting is installed once per process, since all three language cases run in one
    // application.
    static bool installed = false;
    if (!installed) {
        Install_Message_Box_Fitting(*qApp);
        installed = true;
    }
    for (const int index : {1869, 576}) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), Main->State().Str(index), QMessageBox::Ok);
        Show(box);
        Save_Shot(box, Language(), QStringLiteral("message_%1").arg(index));
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // One line where the screen allows it; wrapped or not, no number starts a line.
        const int limit = std::min(Message_Text_Max_Width, box.screen()->availableGeometry().width() * 2 / 3);
        if (label->fontMetrics().horizontalAdvance(label->text()) < limit) {
            EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text())) << index;
        }
        // An ordinary space before a digit is the only place a wrap could start a line with a
        // number, so none may remain in the shown text.
        EXPECT_FALSE(label->text().contains(QRegularExpression(QStringLiteral(" [0-9]")))) << index;
        box.close();
    }
}

// Every Window_Look case runs once for each of the three shipped languages.
INSTANTIATE_TEST_SUITE_P(Languages, Window_Look, ::testing::Values("English", "Italiano", "Deutsch"));

} // namespace
} // namespace kt
