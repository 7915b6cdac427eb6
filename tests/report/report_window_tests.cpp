// SPDX-License-Identifier: MIT
// "Report..." and Help in the main window: the report is saved where the file dialog says, in the
// format its name or filter asks for, and opened; F1 and Help open the manual or say where it was
// looked for.
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "../update/update_config_files.h"
#include "gui/app/main_window.h"
#include "gui/app/report_and_help.h"
#include "gui/common/desktop_open.h"
#include "gui/common/qt_message_boxes.h"
#include "report/commissioning_report.h"
#include "report/report_output.h"
#include "message_recorder.h"
#include "modal_closer.h"
#include "temp_folder.h"
#include "update/version_check.h"

namespace kt {
namespace {

class No_Fetch final : public Http_Fetch {
  public:
    void Get(const QUrl&, QObject*, Done done) override { done(QString()); }
};

} // namespace

// Receives what the program hands to the desktop to open, instead of the desktop.
class Opened_Urls final : public QObject {
    Q_OBJECT
  public:
    Opened_Urls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~Opened_Urls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> Urls;
  public Q_SLOTS:
    void Open(const QUrl& url) { Urls.append(url); }
};

namespace {

struct Report_Window_Fixture : ::testing::Test {
    test::Temp_Folder Dir;
    test::Message_Recorder Boxes;
    No_Fetch Fetch;
    Opened_Urls Opened;

    std::unique_ptr<Main_Window> Start() { return std::make_unique<Main_Window>(Dir.Path(), Boxes, Fetch); }
};

TEST_F(Report_Window_Fixture, ReportNeedsAConfiguration)
{
    auto main = Start();
    ASSERT_TRUE(test::Press(main.get(), "Btn_Report"));
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Boxes.Messages[0].text, QStringLiteral("Error! Project not Valid"));
    EXPECT_TRUE(Opened.Urls.isEmpty());
}

TEST_F(Report_Window_Fixture, ReportIsSavedInTheFormatAskedAndOpened)
{
    auto main = Start();
    test::Write_Configuration(Dir.File(QStringLiteral("PROJECTS/Plant")), test::Sound_Par_Gen());
    main->State().Set_Active_Configuration(QStringLiteral("Plant"));
    EXPECT_EQ(main->findChild<QPushButton*>(QStringLiteral("Btn_Report"))->text(), QStringLiteral("Report..."));

    struct Case {
        const char* typed;
        int filter; // 0: PDF, 1: HTML
        const char* written;
        QByteArray starts;
    };
    const Case cases[] = {
        {"r1.pdf", 0, "r1.pdf", "%PDF"},
        {"r2.html", 0, "r2.html", "<!DOCTYPE html>"},
        {"r3", 0, "r3.pdf", "%PDF"},
        {"r4", 1, "r4.html", "<!DOCTYPE html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Boxes.Clear();
        Opened.Urls.clear();
        const QString typed = Dir.File(QString::fromUtf8(c.typed));
        test::When_Modal_Opens([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            dialog->selectNameFilter(dialog->nameFilters().value(c.filter));
            dialog->selectFile(typed);
            // The dialog loads its folders on a thread of its own, and a folder that comes in late
            // may put the first name back in the name field: the name is typed there as well.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(typed);
            QMetaObject::invokeMethod(dialog, &QDialog::accept);
        });
        ASSERT_TRUE(test::Press(main.get(), "Btn_Report"));
        EXPECT_TRUE(Boxes.Messages.isEmpty()) << Boxes.Texts().join(u'|').toStdString();
        const QString written = Dir.File(QString::fromUtf8(c.written));
        EXPECT_TRUE(Dir.Read(QString::fromUtf8(c.written)).startsWith(c.starts));
        EXPECT_EQ(Opened.Urls, QList<QUrl>{QUrl::fromLocalFile(written)})
            << QUrl::toStringList(Opened.Urls).join(u'|').toStdString();
    }
}

// A PDF stopped by Cancel leaves the file that was there as it was; one not stopped, made on the
// worker thread, is complete.
TEST_F(Report_Window_Fixture, CancelledPdfWritesNothing)
{
    auto main = Start();
    test::Write_Configuration(Dir.File(QStringLiteral("PROJECTS/Plant")), test::Sound_Par_Gen());
    main->State().Set_Active_Configuration(QStringLiteral("Plant"));
    Dir.Write(QStringLiteral("kept.pdf"), "before");
    const Commissioning_Report report =
        Make_Commissioning_Report(main->State().Conf_Dir, main->State().Conf_Name, main->State().Strings);
    const std::atomic<bool> cancel{true};
    EXPECT_FALSE(Save_Report(Dir.File(QStringLiteral("kept.pdf")), report, Report_Format::Pdf, &cancel).isEmpty());
    EXPECT_EQ(Dir.Read(QStringLiteral("kept.pdf")), QByteArray("before"));

    bool cancelled = true;
    EXPECT_EQ(Write_Report_Waiting(main.get(), main->State(), Dir.File(QStringLiteral("kept.pdf")), &cancelled),
              QString());
    EXPECT_FALSE(cancelled);
    const QByteArray pdf = Dir.Read(QStringLiteral("kept.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
}

TEST_F(Report_Window_Fixture, HelpOpensTheManualOrSaysWhereItLooked)
{
    auto main = Start();
    ASSERT_TRUE(test::Press(main.get(), "Btn_Help"));
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_TRUE(Boxes.Messages[0].text.startsWith(QStringLiteral("The manual could not be found: ")));
    EXPECT_TRUE(
        Boxes.Messages[0].text.contains(QDir::toNativeSeparators(Dir.File(QStringLiteral("manual/index.html")))));
    EXPECT_TRUE(Opened.Urls.isEmpty());

    Boxes.Clear();
    Dir.Write(QStringLiteral("manual/index.html"), "<html></html>");
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keyClick(main.get(), Qt::Key_F1);
    ASSERT_TRUE(test::Press(main.get(), "Btn_Help"));
    const QUrl manual = QUrl::fromLocalFile(Dir.File(QStringLiteral("manual/index.html")));
    EXPECT_EQ(Opened.Urls, (QList<QUrl>{manual, manual}));
    EXPECT_TRUE(Boxes.Messages.isEmpty());
}

// Where the desktop opens nothing (here: no program for files at all), the manual, a report and a
// web address are each named in an error whose button copies the path.
TEST_F(Report_Window_Fixture, WhatTheDesktopCannotOpenIsNamedWithItsPathToCopy)
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(Dir.File(QStringLiteral("none.txt")))))
        GTEST_SKIP() << "this desktop opens files";
    auto main = Start();
    Dir.Write(QStringLiteral("manual/index.html"), "<html></html>");
    const QString manual = QDir::toNativeSeparators(Dir.File(QStringLiteral("manual/index.html")));
    ASSERT_TRUE(test::Press(main.get(), "Btn_Help"));
    ASSERT_EQ(Boxes.Messages.size(), 1);
    EXPECT_EQ(Boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_EQ(Boxes.Messages[0].text,
              QStringLiteral("The desktop could not open %1. Copy its path and open it yourself.").arg(manual));
    EXPECT_EQ(Boxes.Paths, QStringList{manual});

    // The box itself: its button copies the path.
    Qt_Message_Boxes boxes;
    test::When_Modal_Opens([](QWidget* box) {
        auto* copy = box->findChild<QPushButton*>(QStringLiteral("Btn_Copy_Path"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->text(), QStringLiteral("Copy Path"));
        copy->click();
    });
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(Open_File_On_Desktop(Dir.File(QStringLiteral("report.pdf")), main->State().Strings, boxes));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(Dir.File(QStringLiteral("report.pdf"))));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opened, "Open");
}

} // namespace
} // namespace kt

#include "report_window_tests.moc"
