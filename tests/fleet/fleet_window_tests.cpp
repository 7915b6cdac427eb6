// SPDX-License-Identifier: MIT
// The Fleet window offscreen, with fake echo, clock, launcher and answers.
#include <QDate>
#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "accessible_names.h"
#include "fleet/fleet_run.h"
#include "languages/language_file.h"
#include "fleet_certificates.h"
#include "gui/fleet/fleet_texts.h"
#include "gui/fleet/fleet_dialog.h"
#include "gui/update/history_dialog.h"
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
        Window = std::make_unique<Fleet_Dialog>(State, Boxes, nullptr, services);
        Window->findChild<QLineEdit*>(QStringLiteral("E_Folder"))->setText(Fleet.Path());
        Window->findChild<QLineEdit*>(QStringLiteral("E_Sheet"))->setText(Fleet.File(QStringLiteral("sheet.csv")));
    }
    template <class T> T* Find(const char* name) { return Window->findChild<T*>(QString::fromLatin1(name)); }
    // The window in the shipped Italian, shown.
    bool Show_In_Italian()
    {
        if (!Load_Language_File(State.Strings,
                                QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/Italiano.lng")))
            return false;
        Window->Set_Lang();
        Window->show();
        return true;
    }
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
    std::unique_ptr<Fleet_Dialog> Window;
};

// The list, the answers, a run with one failing updater that stops it, its progress and report,
// and a device's history.
TEST(FleetWindow, ListRunAndHistory)
{
    Fleet_Fixture f;
    f.Window->show(); // lists the folder on opening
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
    // the reason of the failure is in the cell, whole in its tooltip and in the details pane
    const QString failed_reason = QStringLiteral("The updater failed with exit code 3 after 0 s");
    EXPECT_EQ(f.Column(5).join(u'|'),
              QStringLiteral("passed *|failed: %1|to do|skipped: no address").arg(failed_reason));
    auto* devices = f.Find<QTreeWidget>("TV_Devices");
    EXPECT_EQ(devices->topLevelItem(1)->toolTip(5), failed_reason);
    devices->setCurrentItem(devices->topLevelItem(1));
    EXPECT_TRUE(f.Find<QPlainTextEdit>("M_Details")->toPlainText().contains(failed_reason))
        << f.Find<QPlainTextEdit>("M_Details")->toPlainText().toStdString();
    EXPECT_TRUE(f.Column(6)[0].startsWith(QStringLiteral("answered at 192.168.0.21 after ")))
        << f.Column(6)[0].toStdString();
    // a fleet sends the configuration only unless asked otherwise
    EXPECT_EQ(f.Find<QComboBox>("CB_Option")->currentIndex(), int(Update_Option::Configuration));
    EXPECT_EQ(List_History(f.Fleet.File(QStringLiteral("dev-1"))).front().option, Update_Option::Configuration);
    EXPECT_EQ(f.Find<QProgressBar>("PB_Progress")->value(), 2);
    EXPECT_TRUE(
        f.Find<QLabel>("L_Progress")->text().startsWith(QStringLiteral("stopped: too many failures; 1 failed")));
    EXPECT_EQ(f.Fleet.Read(Fleet_Report_File_Name), Fleet_Report_Csv(f.Window->Last_Run().lines));
    // the list shows the new last updates
    EXPECT_TRUE(f.Column(2)[0].endsWith(QStringLiteral(" ended, exit code 0, post-flight passed")))
        << f.Column(2)[0].toStdString();

    // the history of the second device, and the open configuration back afterwards
    f.State.Conf_Dir.clear();
    auto* tree = f.Find<QTreeWidget>("TV_Devices");
    tree->setCurrentItem(tree->topLevelItem(1));
    QString shown_for;
    test::When_Modal_Opens([&](QWidget* window) {
        shown_for = f.State.Conf_Dir;
        EXPECT_NE(qobject_cast<History_Dialog*>(window), nullptr);
        window->close();
    });
    f.Find<QPushButton>("Btn_History")->click();
    EXPECT_EQ(shown_for, f.Fleet.File(QStringLiteral("dev-2")));
    EXPECT_TRUE(f.State.Conf_Dir.isEmpty());
}

// A window beside the main window, not over it: one at a time, closed by its Close button (never
// during a run); after a run the check marks and the answers stay as they were.
TEST(FleetWindow, NormalWindowThatKeepsItsChoicesAfterARun)
{
    Fleet_Fixture f;
    QWidget main_window;
    Fleet_Dialog* first = Fleet_Dialog::Open(f.State, f.Boxes, &main_window);
    Fleet_Dialog* again = Fleet_Dialog::Open(f.State, f.Boxes, &main_window);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->windowModality(), Qt::NonModal);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QPointer<Fleet_Dialog> open = first;
    first->findChild<QPushButton*>(QStringLiteral("Btn_Close"))->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull()); // closed and gone

    f.Window->show();
    auto* tree = f.Find<QTreeWidget>("TV_Devices");
    f.Find<QPushButton>("Btn_Check_Answers")->click();
    for (const int row : {0, 2})
        tree->topLevelItem(row)->setCheckState(0, Qt::Checked);
    bool close_refused = false;
    f.Launcher.On_Start = [&] {
        f.Find<QPushButton>("Btn_Close")->click();
        close_refused = f.Window->isVisible();
    };
    f.Find<QPushButton>("Btn_Run")->click();
    EXPECT_TRUE(close_refused);
    ASSERT_EQ(f.Launcher.Started.size(), 2); // the two checked devices
    EXPECT_EQ(f.Column(5).join(u'|'), QStringLiteral("passed *||passed|"));
    EXPECT_EQ(f.Column(4).join(u'|'), QStringLiteral("yes|no|yes|-"));
    QStringList checks;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        checks.append(tree->topLevelItem(i)->checkState(0) == Qt::Checked ? QStringLiteral("x") : QString());
    EXPECT_EQ(checks.join(u'|'), QStringLiteral("x||x|"));
    // each outcome and each answer carries its drawn mark
    EXPECT_FALSE(tree->topLevelItem(0)->icon(5).isNull());
    EXPECT_FALSE(tree->topLevelItem(1)->icon(4).isNull());
    EXPECT_FALSE(tree->topLevelItem(0)->icon(2).isNull());
    EXPECT_TRUE(tree->topLevelItem(3)->icon(4).isNull()); // not asked: no mark
    f.Find<QPushButton>("Btn_Close")->click();
    EXPECT_FALSE(f.Window->isVisible());
}

// In Italian no column header is cut; the folder and the sheet can be chosen in a file dialog; every
// control without a label of its own is named.
TEST(FleetWindow, HeadersWholeInItalianBrowseButtonsAndNames)
{
    Fleet_Fixture f;
    ASSERT_TRUE(f.Show_In_Italian());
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

// The English words of the core (the command line's, the report's) that the window shows in the
// user's language instead. "no" is left out: Italian says it the same.
QStringList English_Core_Words()
{
    QStringList words{QStringLiteral("yes")};
    for (const auto status :
         {Fleet_Status::To_Do, Fleet_Status::Passed, Fleet_Status::Failed, Fleet_Status::Skipped_Address,
          Fleet_Status::Skipped_Unchanged, Fleet_Status::Done_Earlier})
        words << Fleet_Status_Name(status);
    for (const auto stop : {Fleet_Run_Result::Stop::Completed, Fleet_Run_Result::Stop::Canary_Failed,
                            Fleet_Run_Result::Stop::Max_Failures, Fleet_Run_Result::Stop::Interrupted})
        words << Fleet_Stop_Text(stop);
    for (const auto source : {Fleet_Device::Address_Source::Sheet, Fleet_Device::Address_Source::History,
                              Fleet_Device::Address_Source::Missing})
        words << Address_Source_Name(source);
    for (const auto change : {Fleet_Device::Change::First_Update, Fleet_Device::Change::Changed,
                              Fleet_Device::Change::Unchanged, Fleet_Device::Change::Unknown}) {
        Fleet_Device device;
        device.change = change;
        words << Change_Text(device).section(QStringLiteral(" ("), 0, 0).section(u':', 0, 0);
    }
    for (const auto result : {History_Entry::Result::Pending, History_Entry::Result::Ended,
                              History_Entry::Result::Time_Limit, History_Entry::Result::Not_Started})
        words << Result_Name(result);
    words << Post_Flight_Name(History_Entry::Post_Flight::Passed)
          << Post_Flight_Name(History_Entry::Post_Flight::Failed);
    words.removeDuplicates();
    return words;
}

// The English core words found as whole words in a text.
QStringList English_In(const QString& text)
{
    QStringList found;
    for (const QString& word : English_Core_Words()) {
        const QRegularExpression whole(QStringLiteral("(^|\\W)") + QRegularExpression::escape(word) +
                                       QStringLiteral("($|\\W)"));
        if (text.contains(whole))
            found << word;
    }
    return found;
}

// In Italian the list, the answers, a run that stops and the list after it show no English word of
// the core: each state in the window's words.
TEST(FleetWindow, InItalianEveryStateIsShownInItalian)
{
    Fleet_Fixture f;
    ASSERT_TRUE(f.Show_In_Italian());
    auto* tree = f.Find<QTreeWidget>("TV_Devices");
    const auto no_english = [&](const char* when) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree->topLevelItem(i);
            for (int column = 0; column < tree->columnCount(); ++column) {
                EXPECT_EQ(English_In(item->text(column)), QStringList())
                    << when << ": row " << i << " column " << column << ": " << item->text(column).toStdString();
            }
            EXPECT_EQ(English_In(item->toolTip(1)), QStringList()) << when << ": row " << i;
        }
    };
    f.Find<QPushButton>("Btn_List")->click();
    EXPECT_EQ(f.Column(3), (QStringList(4, QStringLiteral("primo aggiornamento"))));
    QStringList sources;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        sources << tree->topLevelItem(i)->toolTip(1);
    EXPECT_EQ(sources.join(u'|'), QStringLiteral("dal foglio|dal foglio|dal foglio|mancante"));
    no_english("listed");

    f.Find<QPushButton>("Btn_Check_Answers")->click();
    EXPECT_EQ(f.Column(4).join(u'|'), QStringLiteral("sì|no|sì|-"));
    no_english("answers checked");

    f.Launcher.On_Start = [&] { f.Launcher.Exit_Code = f.Launcher.Started.size() == 2 ? 3 : 0; };
    f.Find<QPushButton>("Btn_Run")->click();
    EXPECT_EQ(f.Column(5).join(u'|'), QStringLiteral("riuscito *|non riuscito: %1|da fare|saltato: nessun indirizzo")
                                          .arg(tree->topLevelItem(1)->toolTip(5)));
    EXPECT_TRUE(tree->topLevelItem(1)->toolTip(5).startsWith(QStringLiteral("L'aggiornatore")))
        << tree->topLevelItem(1)->toolTip(5).toStdString();
    const QString progress = f.Find<QLabel>("L_Progress")->text();
    EXPECT_TRUE(progress.startsWith(QStringLiteral("fermato: troppi errori; 1 non riusciti")))
        << progress.toStdString();
    EXPECT_EQ(English_In(progress), QStringList()) << progress.toStdString();
    // The list after the run: the device updated is unchanged now, its last update in Italian.
    EXPECT_EQ(f.Column(3)[0], QStringLiteral("invariato"));
    EXPECT_TRUE(f.Column(2)[0].endsWith(QStringLiteral(" terminato, codice di uscita 0, verifica finale riuscita")))
        << f.Column(2)[0].toStdString();
    no_english("after the run");
    // Each column as wide as its texts after the run too: the outcomes are not cut.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        for (int column = 0; column < tree->columnCount(); ++column) {
            EXPECT_GE(tree->header()->sectionSize(column),
                      tree->fontMetrics().horizontalAdvance(tree->topLevelItem(i)->text(column)))
                << "row " << i << " column " << column;
        }
    }

    // The sweep finds the core's words where the English window shows them.
    EXPECT_EQ(English_In(QStringLiteral("passed *")), QStringList{QStringLiteral("passed")});
    EXPECT_EQ(English_In(QStringLiteral("2026-12-13 10:00 ended")), QStringList{QStringLiteral("ended")});
}

// Every state of a fleet has its text in the window's language, none of them the core's English.
TEST(FleetWindow, EveryStateHasAnItalianText)
{
    Program_State state;
    ASSERT_TRUE(
        Load_Language_File(state.Strings, QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/Italiano.lng")));
    const struct {
        int index;
        QString english; // the core's word for the same state
        const char* italian;
    } states[] = {
        {Fleet_Status_Text_Id(Fleet_Status::To_Do), Fleet_Status_Name(Fleet_Status::To_Do), "da fare"},
        {Fleet_Status_Text_Id(Fleet_Status::Passed), Fleet_Status_Name(Fleet_Status::Passed), "riuscito"},
        {Fleet_Status_Text_Id(Fleet_Status::Failed), Fleet_Status_Name(Fleet_Status::Failed), "non riuscito"},
        {Fleet_Status_Text_Id(Fleet_Status::Skipped_Address), Fleet_Status_Name(Fleet_Status::Skipped_Address),
         "saltato: nessun indirizzo"},
        {Fleet_Status_Text_Id(Fleet_Status::Skipped_Unchanged), Fleet_Status_Name(Fleet_Status::Skipped_Unchanged),
         "saltato: invariato"},
        {Fleet_Status_Text_Id(Fleet_Status::Done_Earlier), Fleet_Status_Name(Fleet_Status::Done_Earlier),
         "già fatto in precedenza"},
        {Fleet_Stop_Text_Id(Fleet_Run_Result::Stop::Completed), Fleet_Stop_Text(Fleet_Run_Result::Stop::Completed),
         "terminato"},
        {Fleet_Stop_Text_Id(Fleet_Run_Result::Stop::Canary_Failed),
         Fleet_Stop_Text(Fleet_Run_Result::Stop::Canary_Failed), "fermato: il canarino non è riuscito"},
        {Fleet_Stop_Text_Id(Fleet_Run_Result::Stop::Max_Failures),
         Fleet_Stop_Text(Fleet_Run_Result::Stop::Max_Failures), "fermato: troppi errori"},
        {Fleet_Stop_Text_Id(Fleet_Run_Result::Stop::Interrupted), Fleet_Stop_Text(Fleet_Run_Result::Stop::Interrupted),
         "fermato: interrotto; avvia di nuovo per riprendere"},
        {Address_Source_Text_Id(Fleet_Device::Address_Source::Sheet),
         Address_Source_Name(Fleet_Device::Address_Source::Sheet), "dal foglio"},
        {Address_Source_Text_Id(Fleet_Device::Address_Source::History),
         Address_Source_Name(Fleet_Device::Address_Source::History), "dalla cronologia degli aggiornamenti"},
        {Address_Source_Text_Id(Fleet_Device::Address_Source::Missing),
         Address_Source_Name(Fleet_Device::Address_Source::Missing), "mancante"},
        {Change_Text_Id(Fleet_Device::Change::First_Update), QStringLiteral("first update"), "primo aggiornamento"},
        {Change_Text_Id(Fleet_Device::Change::Changed), QStringLiteral("changed (%1)"), "modificato (%1)"},
        {Change_Text_Id(Fleet_Device::Change::Unchanged), QStringLiteral("unchanged"), "invariato"},
        {Change_Text_Id(Fleet_Device::Change::Unknown), QStringLiteral("unknown: %1"), "sconosciuto: %1"},
        {Answers_Text_Id(true), QStringLiteral("yes"), "sì"},
        {Fleet_Status_Text_Id(Fleet_Status::Interrupted), Fleet_Status_Name(Fleet_Status::Interrupted),
         "interrotto: non si sa se il dispositivo abbia ricevuto le immagini"},
        {Fleet_Status_Text_Id(Fleet_Status::Stopped), Fleet_Status_Name(Fleet_Status::Stopped), "fermato: interrotto"},
        {Fleet_Stop_Text_Id(Fleet_Run_Result::Stop::Busy),
         Fleet_Stop_Text(Fleet_Run_Result::Stop::Busy) + QStringLiteral(": %1"),
         "fermato: un altro aggiornamento tiene il file del lavoro: %1"},
        {Change_Text_Id(Fleet_Device::Change::Not_Passed), QStringLiteral("changed: last update did not pass"),
         "modificato: l'ultimo aggiornamento non è riuscito"},
    };
    QSet<int> indices;
    for (const auto& s : states) {
        EXPECT_EQ(state.Str(s.index), QString::fromUtf8(s.italian)) << s.english.toStdString();
        EXPECT_NE(state.Str(s.index), s.english);
        indices.insert(s.index);
    }
    // one text for each state
    EXPECT_EQ(indices.size(), qsizetype(std::size(states)));
    // In English the window reads as the command line: the same words, but for the tooltips of
    // the address and the closing "ended" of a completed run.
    Program_State english;
    for (const auto& s : states) {
        if (english.Str(s.index) != s.english) {
            EXPECT_TRUE(s.index == Fleet_Stop_Text_Id(Fleet_Run_Result::Stop::Completed) ||
                        english.Str(s.index).endsWith(s.english))
                << english.Str(s.index).toStdString();
        }
    }
}

// The earliest certificate expiry of each device: days left, the date on hover, a warning sign
// within the warning period; "-" for a configuration without TLS.
TEST(FleetWindow, EarliestExpiryColumn)
{
    test::Fleet_Certificates certs;
    ASSERT_TRUE(certs.Make()) << certs.Error.toStdString();
    Fleet_Fixture f;
    for (const auto& [device, certificate] : {std::pair{"dev-1", "soon"}, std::pair{"dev-2", "long"}}) {
        Par_Gen_Values v = test::Sound_Par_Gen();
        v.TLS_Enable = true;
        v.TLS_En_Client_Auth = true;
        v.TLS_Client_Auth_Certificate =
            QString::fromUtf8(certs.Pem(QString::fromLatin1(certificate) + QStringLiteral(".crt")));
        v.TLS_Client_Auth_Key = QString::fromUtf8(certs.Pem(QString::fromLatin1(certificate) + QStringLiteral(".key")));
        test::Write_Configuration(f.Fleet.File(QString::fromLatin1(device)), v);
    }
    f.Window->show();
    f.Find<QPushButton>("Btn_List")->click();
    auto* tree = f.Find<QTreeWidget>("TV_Devices");
    ASSERT_EQ(tree->columnCount(), 9);
    const QStringList expiry = f.Column(8);
    ASSERT_EQ(expiry.size(), 4);
    EXPECT_TRUE(expiry[0] == QStringLiteral("9 days left") || expiry[0] == QStringLiteral("10 days left"))
        << expiry[0].toStdString();
    EXPECT_TRUE(expiry[1] == QStringLiteral("399 days left") || expiry[1] == QStringLiteral("400 days left"))
        << expiry[1].toStdString();
    EXPECT_EQ(expiry.mid(2), (QStringList{QStringLiteral("-"), QStringLiteral("-")}));
    const QDate soon_day = QDate::currentDate().addDays(10);
    EXPECT_TRUE(
        tree->topLevelItem(0)->toolTip(8).contains(QLocale().toString(soon_day, QLocale::LongFormat)) ||
        tree->topLevelItem(0)->toolTip(8).contains(QLocale().toString(soon_day.addDays(-1), QLocale::LongFormat)))
        << tree->topLevelItem(0)->toolTip(8).toStdString();
    EXPECT_FALSE(tree->topLevelItem(0)->icon(8).isNull());
    EXPECT_TRUE(tree->topLevelItem(1)->icon(8).isNull());
    EXPECT_TRUE(tree->topLevelItem(2)->toolTip(8).isEmpty());
}

} // namespace
} // namespace kt
