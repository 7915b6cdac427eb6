// SPDX-License-Identifier: MIT
// The findings panel, the row markers, the data map and the payload preview in the topic editor,
// offscreen.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "check/data_map_widget.h"
#include "check/findings_panel.h"
#include "check/topic_editor_checks.h"
#include "message_recorder.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "topics/topic_editor_window.h"
#include "topics/topic_table_view.h"
#include "topics/topic_template_window.h"

namespace kt {
namespace {

// Runs an action on the next modal window other than the one given; one left open after five
// seconds is rejected so that a test never hangs.
void On_Next_Modal(std::function<void(QWidget*)> action, QWidget* besides)
{
    auto* poll = new QTimer(qApp);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, qApp, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == besides) {
            if (++*ticks > 500)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        action(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
            QTimer::singleShot(5000, dialog, [dialog] { dialog->reject(); });
    });
    poll->start(10);
}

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
        return *static_cast<Finding_Row_Marker*>(view.itemDelegateForColumn(0));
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

    // The picture holds both maps side by side.
    const QString png = folder.File(QStringLiteral("map.png"));
    EXPECT_EQ(editor->Checks().Export_Png(png), QString());
    const QImage written(png);
    ASSERT_FALSE(written.isNull());
    EXPECT_GT(written.width(), 2 * map.sizeHint().width());
    EXPECT_EQ(written.pixel(map.Cell_Rect(1).center()), Data_Map_Widget::Row_Colour(1).rgb());
    EXPECT_NE(editor->Checks().Export_Png(folder.File(QStringLiteral("no such folder/map.png"))), QString());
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
    On_Next_Modal(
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
