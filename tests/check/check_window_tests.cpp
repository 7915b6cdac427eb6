// SPDX-License-Identifier: MIT
// The findings panel, the row markers, the data map and the payload preview in the topic editor,
// offscreen.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>

#include "gui/check/data_map_widget.h"
#include "gui/check/findings_panel.h"
#include "gui/topics/topic_editor_checks.h"
#include "message_recorder.h"
#include "params/par_gen_document.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor_window.h"
#include "gui/topics/topic_table_view.h"
#include "gui/topics/topic_template_window.h"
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
        editor = std::make_unique<TFMQTT_Set_Topic>(state, boxes, templates);
        editor->show();
    }
    ~CheckWindows() override { editor.reset(); }

    Topic_Table_View& Pub() { return *editor->findChild<Topic_Table_View*>(QStringLiteral("ACG_Pub")); }
    Topic_Table_View& Sub() { return *editor->findChild<Topic_Table_View*>(QStringLiteral("ACG_Sub")); }
    QTabWidget& Pages() { return *editor->findChild<QTabWidget*>(QStringLiteral("PC_MQTT_Topic")); }
    QTreeView& Findings_List() { return *editor->findChild<QTreeView*>(QStringLiteral("LV_Findings")); }
    Findings_Panel& Panel() { return *editor->findChild<Findings_Panel*>(QStringLiteral("P_Findings")); }
    Data_Map_Widget& Map(const char* name) { return *editor->findChild<Data_Map_Widget*>(QString::fromLatin1(name)); }
    const Finding_Row_Marker& Marker(Topic_Table_View& view)
    {
        return *view.verticalHeader()->findChild<Finding_Row_Marker*>(QStringLiteral("Row_Marks"));
    }
    // Edits reach the panel once the window thread is idle again.
    static void Settle() { QCoreApplication::processEvents(); }

    test::Temp_Folder folder;
    Program_State state;
    test::Message_Recorder boxes;
    TFTopicTemplate templates{state};
    std::unique_ptr<TFMQTT_Set_Topic> editor;
};

TEST_F(CheckWindows, PanelAndMarkersFollowEveryEditAndReturnSelectsTheCell)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "2");
    Row(pub, 2, "b", "2", "2");
    Settle();
    EXPECT_TRUE(Panel().All().empty());
    EXPECT_EQ(Marker(Pub()).Mark(2), 0);

    pub.Set_Cell(2, Publish_Col::QoS, QString());
    pub.Set_Cell(2, Publish_Col::Position, QStringLiteral("1")); // overlaps row 1 now
    Settle();
    ASSERT_EQ(Panel().All().size(), 3u);
    EXPECT_EQ(Marker(Pub()).Mark(1), 1 + int(Finding_Severity::Warning));
    EXPECT_EQ(Marker(Pub()).Mark(2), 1 + int(Finding_Severity::Error));
    EXPECT_EQ(Marker(Sub()).Mark(2), 0);
    EXPECT_EQ(Findings_List().model()->rowCount(), 3);

    // Return on the line of row 2's QoS finding makes that cell current, on its page.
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
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{2, Publish_Col::QoS}));

    // A double-click on the first line does the same for its cell.
    Pub().Set_Current_Cell({5, 1});
    const QRect first = Findings_List().visualRect(Findings_List().model()->index(0, 2));
    QTest::mouseClick(Findings_List().viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(Findings_List().viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(Pub().Current_Cell().row, Panel().All()[0].row);

    // Putting the QoS back and the rows apart empties the panel again.
    pub.Set_Cell(2, Publish_Col::QoS, QStringLiteral("0"));
    pub.Set_Cell(2, Publish_Col::Position, QStringLiteral("2"));
    Settle();
    EXPECT_TRUE(Panel().All().empty());
    EXPECT_EQ(Marker(Pub()).Mark(2), 0);
}

TEST_F(CheckWindows, MapColoursBytesByRowHatchesOverlapsAndAClickSelectsTheRow)
{
    Topic_Table_Model& pub = editor->Publish_Model();
    Row(pub, 1, "a", "0", "4");
    Row(pub, 2, "b", "50", "4");
    Row(pub, 3, "c", "52", "4"); // bytes 52 and 53 overlap row 2
    Settle();
    Pages().setCurrentWidget(editor->Checks().Map_Page());
    Data_Map_Widget& map = Map("DM_Publish");
    const QImage image = map.grab().toImage();
    const auto at = [&](int byte) { return image.pixel(map.Cell_Rect(byte).center()); };
    EXPECT_EQ(at(51), Data_Map_Widget::Row_Colour(2).rgb());
    EXPECT_EQ(at(55), Data_Map_Widget::Row_Colour(3).rgb());
    EXPECT_EQ(at(3), Data_Map_Widget::Row_Colour(1).rgb());
    EXPECT_EQ(at(100), map.palette().color(QPalette::Base).rgb());
    // Somewhere in an overlapping cell the red hatching shows.
    bool red = false;
    const QRect overlap = map.Cell_Rect(52).adjusted(1, 1, -1, -1);
    for (int x = overlap.left(); x <= overlap.right(); ++x) {
        for (int y = overlap.top(); y <= overlap.bottom(); ++y)
            red = red || image.pixel(x, y) == qRgb(0xD0, 0x00, 0x00);
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(map.Byte_Text(52).contains(QStringLiteral("rows 2, 3"))) << map.Byte_Text(52).toStdString();
    EXPECT_EQ(map.Byte_Text(100), QStringLiteral("Byte 100: free"));

    // A click on a byte of row 3 makes row 3 current in the publish table; the map stays shown.
    QTest::mouseClick(&map, Qt::LeftButton, {}, map.Cell_Rect(55).center());
    EXPECT_EQ(Pub().Current_Cell().row, 3);
    EXPECT_EQ(map.Selected_Row(), 3);
    EXPECT_EQ(Pages().currentWidget(), editor->Checks().Map_Page());

    // Find Free Block moves row 3 to the first block of 4 free bytes (its own bytes count as free).
    editor->findChild<QPushButton*>(QStringLiteral("Btn_Find_Free_Block"))->click();
    EXPECT_EQ(pub.Cell(3, Publish_Col::Position), QStringLiteral("4"));
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(Map("DM_Publish").Map().Owner(4), 3);
    EXPECT_FALSE(Map("DM_Publish").Map().Overlapped(52));

    // No block of the row's size: a warning, the position stays.
    pub.Set_Cell(3, Publish_Col::Dimension, QStringLiteral("1440"));
    editor->findChild<QPushButton*>(QStringLiteral("Btn_Find_Free_Block"))->click();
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
    Pages().setCurrentWidget(editor->Checks().Map_Page());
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
    QPoint first_cell(-1, -1);
    for (int y = 0; y < plain.height() && first_cell.y() < 0; ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == Data_Map_Widget::Row_Colour(1).rgb()) {
                first_cell = {x, y};
                break;
            }
        }
    }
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
    const auto mark_colour = [&](int row) -> std::optional<QRgb> {
        const QRect mark = marker.Mark_Rect(row);
        if (mark.isEmpty())
            return std::nullopt;
        return header->grab().toImage().pixel(mark.center());
    };
    EXPECT_EQ(mark_colour(3), Severity_Colour(Finding_Severity::Error).rgb());
    EXPECT_EQ(mark_colour(2), std::nullopt);
    const int row_2_middle = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    EXPECT_NE(header->grab().toImage().pixel(2, row_2_middle), Severity_Colour(Finding_Severity::Error).rgb());
    // The number itself still shows beside the mark: the header paints below it.
    const QRect section(0, header->sectionViewportPosition(2), header->width(), header->sectionSize(2));
    EXPECT_TRUE(Ink_In(header->grab(section).toImage(), 0, section.height()));
    EXPECT_EQ(mark_colour(55), std::nullopt) << "row 55 is out of view";

    // The marks follow the rows when the table scrolls.
    Pub().scrollTo(pub.index(54, 1));
    Settle();
    EXPECT_EQ(mark_colour(55), Severity_Colour(Finding_Severity::Warning).rgb());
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
        state.Strings.Load_Language_File(QStringLiteral(KT_TEST_DATA_DIR "/../../resources/languages/Italiano.lng")));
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
              (QStringList{QStringLiteral("MQTT_Server_Port \"99999\" reaches the device as 34463: the field "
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
    editor->Show_Form_Topic(Pub(), 1, Publish_Col::Template);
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

} // namespace
} // namespace kt
