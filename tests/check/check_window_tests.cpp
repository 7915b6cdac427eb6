// SPDX-License-Identifier: MIT
// The findings panel, the row markers, the data map and the payload preview in the topic editor,
// offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <memory>

#include "accessible_names.h"
#include "gui/broker/cert_verdict_label.h"
#include "gui/check/data_map_widget.h"
#include "gui/common/palette_colors.h"
#include "gui/common/title_panel.h"
#include "gui/check/findings_panel.h"
#include "gui/topics/topic_editor_checks.h"
#include "message_recorder.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "languages/language_file.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_table_view.h"
#include "gui/topics/topic_template_dialog.h"
#include "modal_closer.h"

namespace kt {
namespace {

void Row(Topic_Table_Model& model, int row, const char* topic, const char* position, const char* dimension)
{
    model.Set_Cell(row, Publish_Col::Topic, QString::fromLatin1(topic));
    model.Set_Cell(row, Publish_Col::QoS, QStringLiteral("1"));
    model.Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("Int"));
    model.Set_Cell(row, Publish_Col::Dimension, QString::fromLatin1(dimension));
    model.Set_Cell(row, Publish_Col::Position, QString::fromLatin1(position));
}

class CheckWindows : public ::testing::Test {
  protected:
    CheckWindows()
    {
        state.MQTT_Set_Topic_File = folder.File(Topic_Document_Name);
        state.ParGen_File = folder.File(QStringLiteral("ParGen.xml"));
        // Window sizes and splitter positions are kept beside the settings.
        state.Settings_File = folder.File(QStringLiteral("settings.ini"));
        Open_Editor();
    }
    void Open_Editor()
    {
        editor.reset();
        editor = std::make_unique<Topic_Editor>(state, boxes, templates);
        editor->show();
    }
    ~CheckWindows() override { editor.reset(); }

    Topic_Table_View& Pub() { return *editor->findChild<Topic_Table_View*>(QStringLiteral("ACG_Pub")); }
    Topic_Table_View& Sub() { return *editor->findChild<Topic_Table_View*>(QStringLiteral("ACG_Sub")); }
    QTabWidget& Pages() { return *editor->findChild<QTabWidget*>(QStringLiteral("PC_MQTT_Topic")); }
    QTreeView& Findings_List() { return *editor->findChild<QTreeView*>(QStringLiteral("LV_Findings")); }
    Findings_Panel& Panel() { return *editor->findChild<Findings_Panel*>(QStringLiteral("P_Findings")); }
    Data_Map_Widget& Map(const char* name) { return *editor->findChild<Data_Map_Widget*>(QString::fromLatin1(name)); }
    // Two publish rows (bytes 0-3 and 50-53) in the editor, made the active window.
    bool Two_Rows_In_The_Active_Editor()
    {
        Topic_Table_Model& pub = editor->Publish_Model();
        Row(pub, 1, "a", "0", "4");
        Row(pub, 2, "b", "50", "4");
        Settle();
        editor->activateWindow();
        return QTest::qWaitForWindowActive(editor.get());
    }
    const Finding_Row_Marker& Marker(Topic_Table_View& view)
    {
        return *view.verticalHeader()->findChild<Finding_Row_Marker*>(QStringLiteral("Row_Marks"));
    }
    // Edits reach the panel once the window thread is idle again.
    static void Settle() { QCoreApplication::processEvents(); }

    test::Temp_Folder folder;
    Program_State state;
    test::Message_Recorder boxes;
    Topic_Template_Dialog templates{state};
    std::unique_ptr<Topic_Editor> editor;
};

TEST_F(CheckWindows, PanelAndMarkersFollowEveryEditAndReturnSelectsTheCell)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "2");
    Row(pub, 2, "b", "2", "2");
    Settle();
    EXPECT_TRUE(Panel().All().empty());
    EXPECT_EQ(Marker(Pub()).Mark(2), 0);

    pub.Set_Cell(1, Publish_Col::QoS, QString());
    pub.Set_Cell(2, Publish_Col::Position, QStringLiteral("1")); // overlaps row 1 now: told on row 2
    Settle();
    ASSERT_EQ(Panel().All().size(), 2u);
    EXPECT_EQ(Marker(Pub()).Mark(1), 1 + int(Finding_Severity::Error));
    EXPECT_EQ(Marker(Pub()).Mark(2), 1 + int(Finding_Severity::Warning));
    EXPECT_EQ(Marker(Sub()).Mark(2), 0);
    EXPECT_EQ(Findings_List().model()->rowCount(), 2);

    // Return on the line of row 1's QoS finding makes that cell current, on its page.
    Pages().setCurrentIndex(1);
    int qos_line = -1;
    for (int i = 0; i < int(Panel().All().size()); ++i) {
        if (Panel().All()[std::size_t(i)].column == Publish_Col::QoS)
            qos_line = i;
    }
    ASSERT_GE(qos_line, 0);
    Findings_List().setFocus();
    Findings_List().setCurrentIndex(Findings_List().model()->index(qos_line, 2));
    QTest::keyClick(&Findings_List(), Qt::Key_Return);
    EXPECT_EQ(Pages().currentIndex(), 0);
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{1, Publish_Col::QoS}));

    // A double-click on the first line does the same for its cell.
    Pub().Set_Current_Cell({5, 1});
    const QRect first = Findings_List().visualRect(Findings_List().model()->index(0, 2));
    QTest::mouseClick(Findings_List().viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(Findings_List().viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(Pub().Current_Cell().row, Panel().All()[0].row);

    // Putting the QoS back and the rows apart empties the panel again.
    pub.Set_Cell(1, Publish_Col::QoS, QStringLiteral("0"));
    pub.Set_Cell(2, Publish_Col::Position, QStringLiteral("2"));
    Settle();
    EXPECT_TRUE(Panel().All().empty());
    EXPECT_EQ(Marker(Pub()).Mark(1), 0);
    EXPECT_EQ(Marker(Pub()).Mark(2), 0);
}

// A topic or value holding a direction change or a character that shows nothing is shown escaped
// in the table's cell, the findings panel and the data map's tooltip; the cell keeps it as typed.
TEST_F(CheckWindows, InvisibleCharactersShowEscapedInTheTablesPanelAndMap)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "4");
    const QString topic = QString::fromUtf16(u"plant\u202Eenil\u200B");
    pub.Set_Cell(1, Publish_Col::Topic, topic);
    pub.Set_Cell(1, Publish_Col::QoS, QString::fromUtf16(u"x\u2066"));
    Settle();

    const QModelIndex cell = pub.index(0, Publish_Col::Topic);
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), topic);
    const auto* delegate = qobject_cast<Topic_Cell_Delegate*>(Pub().itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->displayText(cell.data(Qt::DisplayRole), QLocale()),
              QStringLiteral("plant\\u{202e}enil\\u{200b}"));

    const QAbstractItemModel* findings = Findings_List().model();
    QStringList texts;
    for (int row = 0; row < findings->rowCount(); ++row)
        texts << findings->data(findings->index(row, 2)).toString();
    EXPECT_TRUE(texts.contains(QStringLiteral("QoS \"x\\u{2066}\" is not a number: the compile refuses it")))
        << texts.join(u'|').toStdString();

    const QString tip = Map("DM_Publish").Byte_Text(0);
    EXPECT_TRUE(tip.contains(QStringLiteral("plant\\u{202e}enil\\u{200b}"))) << tip.toStdString();
    for (const QString& shown : texts + QStringList{tip}) {
        for (const QChar c : {QChar(0x202E), QChar(0x200B), QChar(0x2066)})
            EXPECT_FALSE(shown.contains(c)) << shown.toStdString();
    }
}

TEST_F(CheckWindows, MapColoursBytesByRowHatchesOverlapsAndAClickSelectsTheRow)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "4");
    Row(pub, 2, "b", "50", "4");
    Row(pub, 3, "c", "52", "4"); // bytes 52 and 53 overlap row 2
    Settle();
    Data_Map_Widget& map = Map("DM_Publish");
    const QImage image = map.grab().toImage();
    const auto at = [&](int byte) { return image.pixel(map.Cell_Rect(byte).center()); };
    EXPECT_EQ(at(51), Data_Map_Widget::Row_Colour(2, map.palette()).rgb());
    EXPECT_EQ(at(55), Data_Map_Widget::Row_Colour(3, map.palette()).rgb());
    EXPECT_EQ(at(3), Data_Map_Widget::Row_Colour(1, map.palette()).rgb());
    EXPECT_NE(at(3), at(51));
    EXPECT_EQ(at(100), map.palette().color(QPalette::Base).rgb());
    // Somewhere in an overlapping cell the red hatching shows.
    bool red = false;
    const QRect overlap = map.Cell_Rect(52).adjusted(1, 1, -1, -1);
    for (int x = overlap.left(); x <= overlap.right(); ++x) {
        for (int y = overlap.top(); y <= overlap.bottom(); ++y)
            red = red || image.pixel(x, y) == Data_Map_Widget::Overlap_Colour(map.palette()).rgb();
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(map.Byte_Text(52).contains(QStringLiteral("rows 2, 3"))) << map.Byte_Text(52).toStdString();
    EXPECT_EQ(map.Byte_Text(100), QStringLiteral("Byte 100: free"));

    // A click on a byte of row 3 makes row 3 current in the publish table, shown beside the map.
    Pages().setCurrentIndex(1);
    QTest::mouseClick(&map, Qt::LeftButton, {}, map.Cell_Rect(55).center());
    EXPECT_EQ(Pub().Current_Cell().row, 3);
    EXPECT_EQ(map.Selected_Row(), 3);
    EXPECT_EQ(Pages().currentIndex(), 0);
    EXPECT_TRUE(map.isVisible());
    // The map frames the current row of the table shown.
    Pub().Set_Current_Cell({2, 1});
    EXPECT_EQ(map.Selected_Row(), 2);
    Pub().Set_Current_Cell({3, 1});

    // Find Free Block moves row 3 to the first block of 4 free bytes (its own bytes count as free).
    editor->findChild<QAbstractButton*>(QStringLiteral("Btn_Find_Free_Block"))->click();
    EXPECT_EQ(pub.Cell(3, Publish_Col::Position), QStringLiteral("4"));
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(Map("DM_Publish").Map().Owner(4), 3);
    EXPECT_FALSE(Map("DM_Publish").Map().Overlapped(52));

    // No block of the row's size: a warning, the position stays.
    pub.Set_Cell(3, Publish_Col::Dimension, QStringLiteral("1440"));
    editor->findChild<QAbstractButton*>(QStringLiteral("Btn_Find_Free_Block"))->click();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("There is no free block of 1440 bytes in the data array")});
    EXPECT_EQ(pub.Cell(3, Publish_Col::Position), QStringLiteral("4"));

    // The picture holds both maps side by side, under their headings and above the legend.
    const QString png = folder.File(QStringLiteral("map.png"));
    EXPECT_EQ(editor->Checks().Export_Png(png), QString());
    const QImage written(png);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), editor->Checks().Map_Picture());
    EXPECT_GT(written.width(), 2 * map.sizeHint().width());
    EXPECT_GT(written.height(), map.sizeHint().height() + 3 * map.fontMetrics().height());
    EXPECT_NE(editor->Checks().Export_Png(folder.File(QStringLiteral("no such folder/map.png"))), QString());
}

// Whether a band of rows of a picture holds anything but its background (text drawn in it).
// The first pixel (top row first) in row 1's paper colour: the top left of the first map's row 1,
// or (-1, -1) when there is none.
QPoint First_Cell_Of_Row_1(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == Data_Map_Widget::Row_Colour(1, Paper_Palette()).rgb())
                return {x, y};
        }
    }
    return {-1, -1};
}

bool Ink_In(const QImage& image, int top, int bottom)
{
    const QRgb background = image.pixel(0, 0);
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                return true;
        }
    }
    return false;
}

TEST_F(CheckWindows, ThePictureOfTheMapHasHeadingsALegendAndNoSelectionAndSaysWhereItIs)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "4");
    Row(pub, 2, "b", "10", "4");
    Settle();
    Data_Map_Widget& map = Map("DM_Publish");
    const QImage plain = editor->Checks().Map_Picture();
    QTest::mouseClick(&map, Qt::LeftButton, {}, map.Cell_Rect(11).center());
    ASSERT_EQ(map.Selected_Row(), 2);
    // The frame of the row picked is not in the picture.
    const QImage picked = editor->Checks().Map_Picture();
    EXPECT_EQ(picked, plain);
    // On the page the frame shows.
    const QImage shown_picked = map.grab().toImage();
    map.Set_Selected_Row(0);
    EXPECT_NE(shown_picked, map.grab().toImage());

    // Where are the maps: find the first cell of row 1's colour.
    const QPoint first_cell = First_Cell_Of_Row_1(plain);
    ASSERT_GE(first_cell.y(), 0);
    const int maps_bottom = first_cell.y() + map.sizeHint().height();
    EXPECT_TRUE(Ink_In(plain, 0, first_cell.y() - 2)) << "no headings above the maps";
    EXPECT_TRUE(Ink_In(plain, maps_bottom + 2, plain.height())) << "no legend below the maps";

    // Export PNG... asks for the file, writes it and says where it is.
    const QString png = folder.File(QStringLiteral("exported map.png"));
    test::When_Modal_Opens(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(png);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog takes the file named
        },
        editor.get());
    editor->findChild<QPushButton*>(QStringLiteral("Btn_Export_Png"))->click();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("The data map was saved to ") + QDir::toNativeSeparators(png)});
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("information"));
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), plain);
}

TEST_F(CheckWindows, RowNumbersOfRowsWithFindingsCarryTheMark)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    for (int row = 1; row <= 60; ++row)
        Row(pub, row, qPrintable(QStringLiteral("t/%1").arg(row)), qPrintable(QString::number(2 * row)), "2");
    pub.Set_Cell(3, Publish_Col::QoS, QString());                // an error on row 3
    pub.Set_Cell(55, Publish_Col::Topic, QStringLiteral("t/1")); // a warning on row 55
    Settle();
    const Finding_Row_Marker& marker = Marker(Pub());
    QHeaderView* header = Pub().verticalHeader();
    const QColor under = header->palette().color(QPalette::Button);
    const auto mark_colour = [&](int row) -> std::optional<QRgb> {
        const QRect mark = marker.Mark_Rect(row);
        if (mark.isEmpty())
            return std::nullopt;
        return header->grab().toImage().pixel(mark.center());
    };
    EXPECT_EQ(mark_colour(3), Severity_Colour(Finding_Severity::Error, under).rgb());
    EXPECT_EQ(mark_colour(2), std::nullopt);
    const int row_2_middle = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    EXPECT_NE(header->grab().toImage().pixel(2, row_2_middle), Severity_Colour(Finding_Severity::Error, under).rgb());
    // The number itself still shows beside the mark: the header paints below it.
    const QRect section(0, header->sectionViewportPosition(2), header->width(), header->sectionSize(2));
    EXPECT_TRUE(Ink_In(header->grab(section).toImage(), 0, section.height()));
    EXPECT_EQ(mark_colour(55), std::nullopt) << "row 55 is out of view";

    // The marks follow the rows when the table scrolls.
    Pub().scrollTo(pub.index(54, 1));
    Settle();
    EXPECT_EQ(mark_colour(55), Severity_Colour(Finding_Severity::Warning, under).rgb());
    EXPECT_EQ(mark_colour(3), std::nullopt);
    // A click on a marked number still reaches the header: it makes that row current.
    const int y = header->sectionViewportPosition(54) + header->sectionSize(54) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_EQ(Pub().Current_Cell().row, 55);
}

TEST_F(CheckWindows, FindingsInItalianNameTheTableAsItsPageDoesAndReadWell)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "2");
    Row(pub, 2, "b", "2", "2");
    pub.Set_Cell(2, Publish_Col::Data_Type, QString());
    Settle();
    ASSERT_TRUE(
        Load_Language_File(state.Strings, QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/Italiano.lng")));
    editor->Set_Lang();
    const QAbstractItemModel* model = Findings_List().model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("Pubblicazione MQTT 2"));
    EXPECT_EQ(model->data(model->index(0, 2)).toString(),
              QStringLiteral("[Pubblicazione MQTT] selezionare il tipo dati"));
}

TEST_F(CheckWindows, TheParametersFindingsShowInThePanel)
{
    Par_Gen_Values params = Par_Gen_New_Configuration();
    params.MQTT_Server_Port = QStringLiteral("99999");
    params.NTP_Poll_Time = QStringLiteral("3600");
    folder.Write(QStringLiteral("ParGen.xml"), Serialize_Par_Gen(params));
    editor->hide();
    editor->show();
    Settle();
    QStringList texts;
    for (const Finding& f : Panel().All()) {
        EXPECT_EQ(f.document, Finding_Document::Par_Gen);
        texts << f.Text(state.Strings);
    }
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("Server Port \"99999\" reaches the device as 34463: the field "
                                          "holds 0 to 65535"),
                           QStringLiteral("The MQTT server is empty: the converter has no broker to connect to")}));
    const QAbstractItemModel* model = Findings_List().model();
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), QStringLiteral("Parameters"));
}

TEST_F(CheckWindows, TemplateDialogAndTooltipShowTheExamplePayload)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "2");
    pub.Set_Cell(1, Publish_Col::Template, QStringLiteral("{\"v\":$VALUE$}"));
    EXPECT_EQ(editor->Checks().Tooltip_Text(Topic_Table_Kind::Publish, 1, pub.Cell(1, Publish_Col::Template)),
              QStringLiteral("Example payload: {\"v\":-32768}\nValid JSON"));

    // The dialog shows the preview and follows what is typed; after it the preview is gone.
    Pub().Set_Current_Cell({1, Publish_Col::Template});
    QString shown, after_typing;
    test::When_Modal_Opens(
        [&](QWidget* modal) {
            auto* preview = modal->findChild<QLabel*>(QStringLiteral("L_Preview"));
            shown = preview->text();
            auto* text = modal->findChild<QPlainTextEdit*>(QStringLiteral("RE_TopicTemplate"));
            text->moveCursor(QTextCursor::End);
            QTest::keyClicks(text, QStringLiteral(","));
            after_typing = preview->text();
            modal->findChild<QPushButton*>(QStringLiteral("Btn_Cancel"))->click();
        },
        editor.get());
    editor->Edit_In_Template_Dialog(Pub(), 1, Publish_Col::Template);
    EXPECT_EQ(shown, QStringLiteral("Payload preview (example value): {\"v\":-32768}\nValid JSON"));
    EXPECT_TRUE(
        after_typing.startsWith(QStringLiteral("Payload preview (example value): {\"v\":-32768},\nNot valid JSON: ")))
        << after_typing.toStdString();
    EXPECT_FALSE(templates.findChild<QLabel*>(QStringLiteral("L_Preview"))->isVisibleTo(&templates));
}

TEST_F(CheckWindows, OkSavesWithFindingsAndSaysHowManyRemain)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a/#", "0", "2"); // a wildcard in a publish topic: an error, not a refusal
    editor->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
    EXPECT_TRUE(QFile::exists(state.MQTT_Set_Topic_File));
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Saved. 1 findings remain: 1 errors, 0 warnings, 0 notes")});
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

TEST_F(CheckWindows, TheMapIsAPaneBesideTheTablesShowsWholeArraysAndKeepsItsPlace)
{
    auto* beside = editor->findChild<QSplitter*>(QStringLiteral("SP_Map"));
    auto* below = editor->findChild<QSplitter*>(QStringLiteral("SP_Findings"));
    ASSERT_NE(beside, nullptr);
    ASSERT_NE(below, nullptr);
    ASSERT_EQ(beside->count(), 2);
    EXPECT_EQ(beside->widget(0), below);
    EXPECT_EQ(beside->widget(1), editor->Checks().Map_Page());
    ASSERT_EQ(below->count(), 2);
    EXPECT_EQ(below->widget(0), &Pages());
    EXPECT_EQ(below->widget(1), &Panel());
    // The map is no page of its own: it shows beside either table.
    EXPECT_EQ(Pages().count(), 2);
    for (int page = 0; page < 2; ++page) {
        Pages().setCurrentIndex(page);
        EXPECT_TRUE(Map("DM_Publish").isVisible() && Map("DM_Subscribe").isVisible()) << page;
    }

    // On a large screen both arrays show whole, their lines as long as the pane lets them be.
    const auto whole_in_view = [&](Data_Map_Widget& map) {
        auto* view = editor->findChild<QScrollArea*>(QStringLiteral("SB_Maps"))->viewport();
        const QRect shown(map.mapTo(view, QPoint(0, 0)), map.size());
        return view->rect().contains(shown) && map.rect().contains(map.Cell_Rect(map.Map().Size() - 1));
    };
    // The map opens narrow, the tables taking the room; widened by its user, it lengthens its lines.
    editor->resize(1900, 1000);
    Settle();
    beside->setSizes({1100, beside->width() - 1100 - beside->handleWidth()});
    Settle();
    for (const char* name : {"DM_Publish", "DM_Subscribe"}) {
        Data_Map_Widget& map = Map(name);
        EXPECT_EQ(map.Map().Size(), 1440);
        EXPECT_TRUE(whole_in_view(map)) << name;
        EXPECT_EQ(map.Per_Line(), Data_Map_Widget::Per_Line_For(map.width()));
        EXPECT_GT(map.Per_Line(), Data_Map_Widget::Bytes_Per_Line) << name;
    }
    // A narrow pane wraps the lines: every byte still has its cell inside the map.
    beside->setSizes({1500, 300});
    Settle();
    Data_Map_Widget& narrow = Map("DM_Publish");
    Settle();
    EXPECT_LT(narrow.Per_Line(), Data_Map_Widget::Bytes_Per_Line);
    EXPECT_TRUE(narrow.rect().contains(narrow.Cell_Rect(1439)));
    EXPECT_EQ(narrow.height(), narrow.heightForWidth(narrow.width()));

    // The user's size and splitter positions come back with the next opening (a size that fits
    // the screen: a larger one is brought onto it).
    editor->resize(760, 560);
    Settle();
    beside->setSizes({400, beside->width() - 400 - beside->handleWidth()});
    below->setSizes({250, below->height() - 250 - below->handleWidth()});
    const QList<int> left_beside = beside->sizes();
    const QList<int> left_below = below->sizes();
    editor->hide();
    Open_Editor();
    Settle();
    EXPECT_EQ(editor->size(), QSize(760, 560));
    EXPECT_EQ(editor->findChild<QSplitter*>(QStringLiteral("SP_Map"))->sizes(), left_beside);
    EXPECT_EQ(editor->findChild<QSplitter*>(QStringLiteral("SP_Findings"))->sizes(), left_below);
}

TEST_F(CheckWindows, TheMapIsWorkedFromTheKeyboardAsWithTheMouse)
{
    ASSERT_TRUE(Two_Rows_In_The_Active_Editor());
    Data_Map_Widget& map = Map("DM_Publish");

    // After the findings list, Tab reaches the map's button and then its cells.
    Findings_List().setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(reached, (QStringList{QStringLiteral("Btn_Export_Png"), QStringLiteral("DM_Publish")}));
    ASSERT_EQ(QApplication::focusWidget(), &map);
    EXPECT_FALSE(map.accessibleName().isEmpty());

    // The arrows move over the bytes: sideways across line ends, up and down a line at a time.
    const int line = map.Per_Line();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    } moves[] = {
        {Qt::Key_Right, {}, 0, 1},
        {Qt::Key_Left, {}, 0, 0},
        {Qt::Key_Right, {}, line - 1, line},
        {Qt::Key_Left, {}, line, line - 1},
        {Qt::Key_Down, {}, 3, 3 + line},
        {Qt::Key_Up, {}, 3 + line, 3},
        {Qt::Key_Up, {}, 3, 0},
        {Qt::Key_End, {}, 5, line - 1},
        {Qt::Key_Home, {}, line + 5, line},
        {Qt::Key_End, Qt::ControlModifier, 5, 1439},
        {Qt::Key_Right, {}, 1439, 1439},
        {Qt::Key_Home, Qt::ControlModifier, 700, 0},
    };
    for (const auto& m : moves) {
        map.Set_Focus_Byte(m.from);
        QTest::keyClick(&map, m.key, m.modifiers);
        EXPECT_EQ(map.Focus_Byte(), m.to) << "key " << m.key << " from " << m.from;
    }

    // The focus cell shows, and says what hovering it would.
    map.Set_Focus_Byte(51);
    EXPECT_TRUE(map.accessibleDescription().endsWith(map.Byte_Text(51)));
    const QRect cell = map.Cell_Rect(51).adjusted(-2, -2, 2, 2);
    const QImage focused = map.grab(cell).toImage();
    Pub().setFocus();
    const QImage unfocused = map.grab(cell).toImage();
    EXPECT_NE(focused, unfocused);
    map.setFocus(Qt::TabFocusReason);

    // Enter on a byte of row 2 makes it current as a click does; the focus stays on the map.
    Pages().setCurrentIndex(1);
    QTest::keyClick(&map, Qt::Key_Return);
    EXPECT_EQ(Pages().currentIndex(), 0);
    EXPECT_EQ(Pub().Current_Cell().row, 2);
    EXPECT_EQ(map.Selected_Row(), 2);
    EXPECT_EQ(QApplication::focusWidget(), &map);
    // Space does it too; a free byte picks nothing.
    map.Set_Focus_Byte(2);
    QTest::keyClick(&map, Qt::Key_Space);
    EXPECT_EQ(Pub().Current_Cell().row, 1);
    map.Set_Focus_Byte(100);
    QTest::keyClick(&map, Qt::Key_Enter);
    EXPECT_EQ(Pub().Current_Cell().row, 1);
    EXPECT_EQ(map.Selected_Row(), 1);
}

TEST_F(CheckWindows, EveryControlOfTheEditorWithoutALabelHasAName)
{
    EXPECT_EQ(test::Unnamed_Controls(*editor), QStringList());
    Pages().setCurrentIndex(1);
    EXPECT_EQ(test::Unnamed_Controls(*editor), QStringList());
}

// The standard dark palette of the Fusion style: light text on dark grey.
QPalette Dark_Palette()
{
    QPalette dark;
    const QColor window(53, 53, 53), base(42, 42, 42), text(Qt::white), disabled(127, 127, 127);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, QColor(42, 130, 218));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(90, 90, 90));
    dark.setColor(QPalette::Dark, QColor(35, 35, 35));
    dark.setColor(QPalette::Shadow, QColor(20, 20, 20));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, disabled);
    return dark;
}

// Every colour the windows draw themselves stands out from what it is drawn on, under a light and
// a dark palette set while the windows are open: text 4.5:1, cells and marks 3:1.
TEST_F(CheckWindows, EveryColourWeDrawIsReadableUnderLightAndDarkPalettes)
{
    const QPalette before = QApplication::palette();
    struct Restore {
        QPalette palette;
        ~Restore() { QApplication::setPalette(palette); }
    } restore{before};

    Topic_Table_Model& pub = editor->Publish_Model();
    for (int row = 1; row <= 12; ++row)
        Row(pub, row, qPrintable(QStringLiteral("t/%1").arg(row)), qPrintable(QString::number(10 * row)), "4");
    Row(pub, 13, "t/13", "12", "4");                            // overlaps row 1: hatched
    pub.Set_Cell(2, Publish_Col::QoS, QString());               // an error on row 2
    pub.Set_Cell(4, Publish_Col::Topic, QStringLiteral("t/3")); // a warning on row 4

    // The verdicts below a PEM box, and the other states shown as coloured text.
    QWidget holder;
    auto* row_layout = new QHBoxLayout(&holder);
    auto* box = new QPlainTextEdit(&holder);
    row_layout->addWidget(box);
    Pem_Verdict verdict;
    Cert_Verdict_Label verdict_label(
        state.Strings, box, [&] { return verdict; }, QStringLiteral("Test"));
    auto* verdict_line = holder.findChild<QLabel*>(QStringLiteral("L_Test_Verdict"));
    ASSERT_NE(verdict_line, nullptr);
    auto* busy = new QLabel(QStringLiteral("busy"), &holder);
    row_layout->addWidget(busy);
    Set_Text_Tone(busy, Tone::Busy);
    auto* code = new QLabel(QStringLiteral("KT40518"), &holder);
    row_layout->addWidget(code);
    Style_Code_Label(code);
    holder.show();

    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", Dark_Palette()}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        QApplication::setPalette(p.palette);
        Settle();
        Data_Map_Widget& map = Map("DM_Publish");
        const QColor base = map.palette().color(QPalette::Base);
        const QColor window = map.palette().color(QPalette::Window);
        ASSERT_EQ(base, p.palette.color(QPalette::Base));
        EXPECT_EQ(Is_Dark(map.palette()), std::string(p.name) == "dark");

        // Map cells: every row's colour against the free bytes and the window around the map.
        const QImage image = map.grab().toImage();
        for (int row = 1; row <= 12; ++row) {
            const QColor cell = image.pixelColor(map.Cell_Rect(10 * row + 1).center());
            EXPECT_EQ(cell.rgb(), Data_Map_Widget::Row_Colour(row, map.palette()).rgb()) << "row " << row;
            EXPECT_GE(Contrast_Ratio(cell, base), Graphic_Contrast) << "row " << row;
            EXPECT_GE(Contrast_Ratio(cell, window), Graphic_Contrast) << "row " << row;
        }
        // The hatched overlap: its fill against the free bytes, its hatching against its fill.
        std::set<QRgb> overlap_colours;
        const QRect overlap = map.Cell_Rect(13).adjusted(1, 1, -1, -1);
        for (int x = overlap.left(); x <= overlap.right(); ++x) {
            for (int y = overlap.top(); y <= overlap.bottom(); ++y)
                overlap_colours.insert(image.pixel(x, y));
        }
        const QColor fill = Data_Map_Widget::Overlap_Colour(map.palette());
        const QColor hatch = Data_Map_Widget::Hatch_Colour(map.palette());
        EXPECT_TRUE(overlap_colours.count(fill.rgb()) && overlap_colours.count(hatch.rgb()));
        EXPECT_GE(Contrast_Ratio(fill, base), Graphic_Contrast);
        EXPECT_GE(Contrast_Ratio(fill, window), Graphic_Contrast);
        EXPECT_GE(Contrast_Ratio(fill, hatch), Graphic_Contrast);

        // Row marks against the header they are drawn on, measured beside each mark.
        QHeaderView* header = Pub().verticalHeader();
        const QImage header_image = header->grab().toImage();
        for (const int row : {2, 4}) {
            const QRect mark = Marker(Pub()).Mark_Rect(row);
            ASSERT_FALSE(mark.isEmpty()) << row;
            const QColor drawn = header_image.pixelColor(mark.center());
            const QColor beside = header_image.pixelColor(mark.right() + 2, mark.center().y());
            EXPECT_GE(Contrast_Ratio(drawn, beside), Graphic_Contrast) << "mark of row " << row;
        }
        // Severities, as marks on the header and as icons in the findings list.
        for (const Finding_Severity severity :
             {Finding_Severity::Error, Finding_Severity::Warning, Finding_Severity::Note}) {
            const QColor list_base = Findings_List().palette().color(QPalette::Base);
            EXPECT_GE(Contrast_Ratio(Severity_Colour(severity, header->palette().color(QPalette::Button)),
                                     header->palette().color(QPalette::Button)),
                      Graphic_Contrast);
            const QImage icon = Severity_Icon(severity, list_base).pixmap(14, 14).toImage();
            EXPECT_GE(Contrast_Ratio(icon.pixelColor(icon.width() / 2, icon.height() - 3), list_base), Graphic_Contrast)
                << int(severity);
        }

        // Verdicts as text on the window.
        const struct {
            Pem_Verdict::Level level;
            const char* name;
        } levels[] = {{Pem_Verdict::Level::Empty, "empty"},
                      {Pem_Verdict::Level::Good, "good"},
                      {Pem_Verdict::Level::Warning, "warning"},
                      {Pem_Verdict::Level::Bad, "bad"}};
        for (const auto& l : levels) {
            verdict.Verdict = l.level;
            verdict.Line = QString::fromLatin1(l.name);
            verdict_label.Refresh();
            const QPalette shown = verdict_line->palette();
            EXPECT_GE(Contrast_Ratio(shown.color(QPalette::WindowText), shown.color(QPalette::Window)), Text_Contrast)
                << l.name;
            EXPECT_EQ(shown.color(QPalette::Window), p.palette.color(QPalette::Window)) << l.name;
        }
        // A tone set before the palette changed follows it.
        EXPECT_EQ(busy->palette().color(QPalette::WindowText), Tone_Colour(Tone::Busy, p.palette));
        EXPECT_GE(Contrast_Ratio(busy->palette().color(QPalette::WindowText), p.palette.color(QPalette::Window)),
                  Text_Contrast);
        // The title strip's software code: large bold grey, readable as a graphic.
        EXPECT_GE(Contrast_Ratio(code->palette().color(QPalette::WindowText), p.palette.color(QPalette::Window)),
                  Graphic_Contrast);
    }
}

// Sets a palette for the whole program until the end of the scope.
struct Palette_For_A_While {
    explicit Palette_For_A_While(const QPalette& palette) { QApplication::setPalette(palette); }
    ~Palette_For_A_While() { QApplication::setPalette(before); }
    QPalette before = QApplication::palette();
};

// The map with the keyboard focus is drawn otherwise than without it: a bar down its offsets and a
// ring round the focus cell in the palette's highlight, standing out from the map's background and
// its free bytes under a light and a dark palette.
TEST_F(CheckWindows, TheMapShowsItsFocusInTheHighlightUnderLightAndDarkPalettes)
{
    ASSERT_TRUE(Two_Rows_In_The_Active_Editor());
    Data_Map_Widget& map = Map("DM_Publish");
    const struct {
        const char* name;
        QPalette palette;
    } palettes[] = {{"light", QApplication::style()->standardPalette()}, {"dark", Dark_Palette()}};
    for (const auto& p : palettes) {
        SCOPED_TRACE(p.name);
        Palette_For_A_While palette(p.palette);
        Settle();
        // on a row's bytes, on free bytes of the first line and of a line below
        for (const int byte : {1, 20, 3 * map.Per_Line() + 5}) {
            SCOPED_TRACE(byte);
            map.setFocus(Qt::TabFocusReason);
            map.Set_Focus_Byte(byte);
            ASSERT_TRUE(map.hasFocus());
            const QImage focused = map.grab().toImage();
            Pub().setFocus();
            ASSERT_FALSE(map.hasFocus());
            const QImage unfocused = map.grab().toImage();
            ASSERT_EQ(focused.size(), unfocused.size());

            const QColor mark = Focus_Colour(map.palette());
            EXPECT_GE(Contrast_Ratio(mark, map.palette().color(QPalette::Window)), Graphic_Contrast);
            EXPECT_GE(Contrast_Ratio(mark, map.palette().color(QPalette::Base)), Graphic_Contrast);
            // Where the two pictures differ: the bar in the margin and the ring round the cell.
            const QRect cell = map.Cell_Rect(byte);
            const QRect ring = cell.adjusted(-2, -2, 3, 3);
            int bar = 0, round_cell = 0, elsewhere = 0;
            for (int y = 0; y < focused.height(); ++y) {
                for (int x = 0; x < focused.width(); ++x) {
                    if (focused.pixel(x, y) == unfocused.pixel(x, y))
                        continue;
                    if (x < Data_Map_Widget::Focus_Bar)
                        bar += focused.pixel(x, y) == mark.rgb();
                    else if (ring.contains(x, y))
                        round_cell += focused.pixel(x, y) == mark.rgb();
                    else
                        ++elsewhere;
                }
            }
            EXPECT_GE(bar, Data_Map_Widget::Focus_Bar * map.Cell_Rect(0).height());
            EXPECT_GE(round_cell, 4 * cell.width());
            EXPECT_EQ(elsewhere, 0);
            // The ring is whole, on the first line too.
            const QPoint centre = cell.center();
            for (const QPoint at : {QPoint(centre.x(), std::max(0, ring.top())), QPoint(centre.x(), ring.bottom()),
                                    QPoint(ring.left(), centre.y()), QPoint(ring.right(), centre.y())})
                EXPECT_EQ(focused.pixel(at), mark.rgb()) << at.x() << "," << at.y();
        }
    }
}

// The exported picture of the map is printed matter: under the dark palette it is drawn in the
// paper colours, the same picture as under the light one.
TEST_F(CheckWindows, TheExportedMapIsOnPaperUnderTheDarkPalette)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "4");
    Row(pub, 2, "b", "2", "4"); // overlaps row 1
    Settle();
    const QImage light = [&] {
        Palette_For_A_While palette(QApplication::style()->standardPalette());
        Settle();
        return editor->Checks().Map_Picture();
    }();
    Palette_For_A_While palette(Dark_Palette());
    Settle();
    Data_Map_Widget& map = Map("DM_Publish");
    ASSERT_TRUE(Is_Dark(map.palette()));

    const QString png = folder.File(QStringLiteral("dark map.png"));
    ASSERT_EQ(editor->Checks().Export_Png(png), QString());
    const QImage exported = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(exported.isNull());
    EXPECT_EQ(exported, light);
    // White around the maps and on the free bytes; the rows in their paper colours.
    EXPECT_EQ(exported.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(exported.pixelColor(exported.width() - 1, exported.height() - 1), QColor(Qt::white));
    const QPoint first_cell = First_Cell_Of_Row_1(exported); // of row 1, at the map's top left
    ASSERT_GE(first_cell.y(), 0);
    const int cell = Data_Map_Widget::Cell;
    const auto centre_of = [&](int byte) { return first_cell + QPoint(byte * cell + cell / 2, cell / 2); };
    EXPECT_EQ(exported.pixelColor(centre_of(20)), QColor(Qt::white)) << "a free byte";
    EXPECT_EQ(exported.pixel(centre_of(4)), Data_Map_Widget::Row_Colour(2, Paper_Palette()).rgb()) << "row 2";
    // The window itself keeps the dark palette.
    const QImage shown = map.grab().toImage();
    EXPECT_EQ(shown.pixelColor(map.Cell_Rect(100).center()), Dark_Palette().color(QPalette::Base));
}

} // namespace
} // namespace kt
