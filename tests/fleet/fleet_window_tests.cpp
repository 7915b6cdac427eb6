// SPDX-License-Identifier: MIT
// The Fleet window offscreen, with fake echo, clock, launcher and answers.
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "accessible_names.h"
#include "fleet/fleet_run.h"
#include "gui/fleet/fleet_window.h"
#include "gui/update/history_window.h"
#include "message_recorder.h"
#include "modal_closer.h"
#include "state/program_state.h"
#include "temp_folder.h"
#include "update_config_files.h"
#include "update_fakes.h"
#include "wait_until.h"

namespace kt {
namespace {

struct Fleet_Fixture {
    Fleet_Fixture() : Echo(Clock, QStringLiteral("R"))
    {
        State.Set_Exe_Dir(Exe.Path());
        Exe.Write(QStringLiteral("MASTER/Sim40518.sim"), QByteArray("firmware image stand-in"));
        for (int i = 1; i <= 4; ++i) {
            Par_Gen_Values v = test::Sound_Par_Gen();
            v.Ethernet_IP[3] = QString::number(20 + i);
            test::Write_Configuration(Fleet.File(QStringLiteral("dev-%1").arg(i)), v);
        }
        // dev-4 has no address in the sheet
        Fleet.Write(QStringLiteral("sheet.csv"),
                    QByteArray("name,address\r\ndev-1,127.0.0.21\r\ndev-2,127.0.0.22\r\ndev-3,127.0.0.23\r\n"));
        Fleet_Services services{&Echo, &Clock, &Launcher, nullptr,
                                [](const QString& address) { return address != QStringLiteral("127.0.0.22"); }};
        Window = std::make_unique<TFFleet>(State, Boxes, nullptr, services);
        Window->findChild<QLineEdit*>(QStringLiteral("E_Folder"))->setText(Fleet.Path());
        Window->findChild<QLineEdit*>(QStringLiteral("E_Sheet"))->setText(Fleet.File(QStringLiteral("sheet.csv")));
    }
    template <class T> T* Find(const char* name) { return Window->findChild<T*>(QString::fromLatin1(name)); }
    QStringList Column(int column)
    {
        QStringList texts;
        auto* tree = Find<QTreeWidget>("TV_Devices");
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts.append(tree->topLevelItem(i)->text(column));
        return texts;
    }

    test::Temp_Folder Exe;
    test::Temp_Folder Fleet;
    Program_State State;
    test::Message_Recorder Boxes;
    test::Fake_Clock Clock;
    test::Script_Echo Echo;
    test::Fake_Launcher Launcher;
    std::unique_ptr<TFFleet> Window;
};

// The list, the answers, a run with one failing updater that stops it, its progress and report,
// and a device's history.
TEST(FleetWindow, ListRunAndHistory)
{
    Fleet_Fixture f;
    f.Window->show();
    f.Find<QPushButton>("Btn_List")->click();
    EXPECT_EQ(f.Column(0).join(u'|'), QStringLiteral("dev-1|dev-2|dev-3|dev-4"));
    EXPECT_EQ(f.Column(1).join(u'|'), QStringLiteral("127.0.0.21|127.0.0.22|127.0.0.23|-"));
    EXPECT_EQ(f.Column(3), (QStringList(4, QStringLiteral("first update"))));
    f.Find<QPushButton>("Btn_Check_Answers")->click();
    EXPECT_EQ(f.Column(4).join(u'|'), QStringLiteral("yes|no|yes|-"));

    // the second updater fails: with at most one failure the run stops there
    f.Launcher.On_Start = [&] { f.Launcher.Exit_Code = f.Launcher.Started.size() == 2 ? 3 : 0; };
    f.Find<QPushButton>("Btn_Run")->click();
    ASSERT_EQ(f.Boxes.Messages.size(), 1);
    EXPECT_EQ(f.Boxes.Messages[0].text, f.State.Str(1271).arg(3));
    EXPECT_EQ(f.Launcher.Started.size(), 2);
    EXPECT_FALSE(f.Window->Is_Running());
    EXPECT_EQ(f.Window->Last_Run().stop, Fleet_Run_Result::Stop::Max_Failures);
    EXPECT_EQ(f.Column(5).join(u'|'), QStringLiteral("passed *|failed|to do|skipped: no address"));
    EXPECT_TRUE(f.Column(6)[0].startsWith(QStringLiteral("answered at 192.168.0.21 after ")))
        << f.Column(6)[0].toStdString();
    EXPECT_EQ(f.Find<QProgressBar>("PB_Progress")->value(), 2);
    EXPECT_TRUE(
        f.Find<QLabel>("L_Progress")->text().startsWith(QStringLiteral("stopped: too many failures; 1 failed")));
    EXPECT_EQ(f.Fleet.Read(Fleet_Report_File_Name), Fleet_Report_Csv(f.Window->Last_Run().lines));
    // the list shows the new last updates
    EXPECT_TRUE(f.Column(2)[0].contains(QStringLiteral("ended 0, passed"))) << f.Column(2)[0].toStdString();

    // the history of the second device, and the open configuration back afterwards
    f.State.Conf_Dir.clear();
    auto* tree = f.Find<QTreeWidget>("TV_Devices");
    tree->setCurrentItem(tree->topLevelItem(1));
    QString shown_for;
    test::When_Modal_Opens([&](QWidget* window) {
        shown_for = f.State.Conf_Dir;
        EXPECT_NE(qobject_cast<TFHistory*>(window), nullptr);
        window->close();
    });
    f.Find<QPushButton>("Btn_History")->click();
    EXPECT_EQ(shown_for, f.Fleet.File(QStringLiteral("dev-2")));
    EXPECT_TRUE(f.State.Conf_Dir.isEmpty());
}

// In Italian no column header is cut; the folder and the sheet can be chosen in a file dialog; every
// control without a label of its own is named.
TEST(FleetWindow, HeadersWholeInItalianBrowseButtonsAndNames)
{
    Fleet_Fixture f;
    ASSERT_TRUE(
        f.State.Strings.Load_Language_File(QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/Italiano.lng")));
    f.Window->Set_Lang();
    f.Window->show();
    auto* tree = f.Find<QTreeWidget>("TV_Devices");
    const auto headers_whole = [&] {
        QHeaderView* header = tree->header();
        QStringList cut;
        for (int column = 0; column < tree->columnCount(); ++column) {
            if (header->sectionSize(column) < header->sectionSizeHint(column))
                cut << tree->headerItem()->text(column);
            EXPECT_EQ(tree->headerItem()->toolTip(column), tree->headerItem()->text(column));
        }
        return cut;
    };
    EXPECT_EQ(tree->headerItem()->text(3), QStringLiteral("Modificato da allora"));
    EXPECT_EQ(headers_whole(), QStringList());
    f.Find<QPushButton>("Btn_List")->click();
    EXPECT_EQ(headers_whole(), QStringList());

    auto* folder = f.Find<QLineEdit>("E_Folder");
    auto* sheet = f.Find<QLineEdit>("E_Sheet");
    auto* browse_folder = f.Find<QPushButton>("Btn_Browse_Folder");
    auto* browse_sheet = f.Find<QPushButton>("Btn_Browse_Sheet");
    ASSERT_TRUE(browse_folder && browse_sheet);
    EXPECT_EQ(browse_folder->text(), QStringLiteral("Sfoglia..."));
    EXPECT_EQ(browse_sheet->text(), QStringLiteral("Sfoglia..."));
    EXPECT_EQ(test::Unnamed_Controls(*f.Window), QStringList());

    // The sheet in the file dialog, which opens in the sheet's folder.
    const QString other_sheet = f.Fleet.File(QStringLiteral("other.csv"));
    f.Fleet.Write(QStringLiteral("other.csv"), QByteArray("name,address\r\n"));
    QString opened_in;
    test::When_Modal_Opens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        opened_in = dialog->directory().absolutePath();
        // Typed into the file name box, as a user would: selectFile leaves the box alone while it
        // has the focus.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(other_sheet);
        static_cast<QDialog*>(dialog)->accept();
    });
    browse_sheet->click();
    EXPECT_EQ(opened_in, QDir(f.Fleet.Path()).absolutePath());
    EXPECT_EQ(sheet->text(), QDir::toNativeSeparators(other_sheet));

    // What is chosen replaces the field; a cancelled choice leaves it.
    QList<bool> asked;
    QString answer = f.Exe.Path();
    f.Window->Choose_Path = [&](bool for_folder) {
        asked << for_folder;
        return answer;
    };
    browse_folder->click();
    EXPECT_EQ(folder->text(), QDir::toNativeSeparators(f.Exe.Path()));
    answer.clear();
    browse_folder->click();
    browse_sheet->click();
    EXPECT_EQ(folder->text(), QDir::toNativeSeparators(f.Exe.Path()));
    EXPECT_EQ(sheet->text(), QDir::toNativeSeparators(other_sheet));
    EXPECT_EQ(asked, (QList<bool>{true, true, false}));
}

} // namespace
} // namespace kt
