// SPDX-License-Identifier: MIT
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "message_recorder.h"
#include "temp_folder.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_table_view.h"
#include "gui/topics/topic_template_dialog.h"
#include "gui/topics/topic_editor_checks.h"
#include "modal_closer.h"

namespace kt {
namespace {

// Where the publish table's Time column ends, from the table's left edge: the width the table
// wants to show every column up to Time.
int Time_Column_End(const Topic_Table_View& table)
{
    int end = table.verticalHeader()->width() + 2 * table.frameWidth();
    for (int column = Publish_Col::Topic; column <= Publish_Col::Time; ++column) {
        if (!table.isColumnHidden(column))
            end += table.columnWidth(column);
    }
    return end;
}

class TopicEditor : public ::testing::Test {
  protected:
    TopicEditor()
    {
        state.MQTT_Set_Topic_File = folder.File(Topic_Document_Name);
        editor = std::make_unique<Topic_Editor>(state, boxes, templates);
    }
    ~TopicEditor() override { editor.reset(); }

    Topic_Table_View& Pub() { return *editor->findChild<Topic_Table_View*>(QStringLiteral("ACG_Pub")); }
    Topic_Table_View& Sub() { return *editor->findChild<Topic_Table_View*>(QStringLiteral("ACG_Sub")); }
    QTabWidget& Pages() { return *editor->findChild<QTabWidget*>(QStringLiteral("PC_MQTT_Topic")); }
    void Click(const char* button) { editor->findChild<QAbstractButton*>(QString::fromUtf8(button))->click(); }
    void Open() { editor->show(); }
    void Show_Subscribe() { Pages().setCurrentIndex(1); }

    void Write_Document(const Topic_Table_Data& pub, const Topic_Table_Data& sub)
    {
        folder.Write(Topic_Document_Name, Serialize_Topic_Document(pub, sub));
    }

    // A publish row that passes every rule.
    static void Good_Row(Topic_Table_Model& model, int row, const QString& topic)
    {
        model.Set_Cell(row, Publish_Col::Topic, topic);
        model.Set_Cell(row, Publish_Col::Data_Type, QStringLiteral("Int"));
        model.Set_Cell(row, Publish_Col::Dimension, QStringLiteral("2"));
        model.Set_Cell(row, Publish_Col::Position, QStringLiteral("0"));
        model.Set_Cell(row, Publish_Col::Mnemonic, QStringLiteral("m ") + topic);
    }

    void Double_Click_Cell(Topic_Table_View& view, int row, int column)
    {
        const QModelIndex index = view.model()->index(row - 1, column);
        view.scrollTo(index);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
    }

    void Double_Click_Header(Topic_Table_View& view, int column)
    {
        QHeaderView* header = view.horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    kt::test::Temp_Folder folder;
    Program_State state;
    kt::test::Message_Recorder boxes;
    Topic_Template_Dialog templates{state};
    std::unique_ptr<Topic_Editor> editor;
};

TEST_F(TopicEditor, EveryOpeningRebuildsTheTablesFromTheDocument)
{
    Topic_Table_Data pub(Topic_Table_Kind::Publish);
    Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
    pub.Set_Cell(1, Publish_Col::Topic, QStringLiteral("plant/a"));
    pub.Set_Cell(1, Publish_Col::IP_Address, QStringLiteral("kept in a hidden column"));
    sub.Set_Cell(1, Subscribe_Col::Topic, QStringLiteral("plant/cmd"));
    Write_Document(pub, sub);
    const QByteArray written = folder.Read(Topic_Document_Name);

    Open();
    EXPECT_EQ(Pages().currentWidget()->objectName(), QStringLiteral("TS_MQTT_Publish"));
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::IP_Address), QStringLiteral("kept in a hidden column"));
    EXPECT_EQ(editor->Subscribe_Model().Cell(1, Subscribe_Col::Swap), QStringLiteral("N"));
    // Column 0, the row numbers, is shown as the row header instead.
    for (int c = 0; c < 18; ++c)
        EXPECT_EQ(Pub().isColumnHidden(c), c <= 0 || c == 7 || c == 8 || (c >= 14 && c <= 16))
            << "publish column " << c;
    for (int c = 0; c < 15; ++c)
        EXPECT_EQ(Sub().isColumnHidden(c), c <= 0 || c == 2 || (c >= 7 && c <= 10) || c == 12 || c == 13)
            << "column " << c;
    EXPECT_FALSE(Pub().verticalHeader()->isHidden());
    EXPECT_EQ(Pub().model()->headerData(41, Qt::Vertical).toString(), QStringLiteral("42"));
    EXPECT_EQ(Pub().columnWidth(Publish_Col::Topic), 300);
    EXPECT_EQ(Sub().columnWidth(Subscribe_Col::Mnemonic), 220);
    EXPECT_EQ(Pub().model()->headerData(Publish_Col::On_Timer, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Enable/Disabel the Possibility to Publish the Data at Timer"));

    // Cancel writes nothing and the next opening forgets the edits.
    editor->Publish_Model().Set_Cell(1, Publish_Col::Topic, QStringLiteral("edited"));
    editor->Publish_Model().Set_Cell(5, Publish_Col::Topic, QStringLiteral("new"));
    Show_Subscribe();
    Click("Btn_Cancel");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(editor->result(), QDialog::Rejected);
    EXPECT_EQ(folder.Read(Topic_Document_Name), written);

    Open();
    EXPECT_EQ(Pages().currentIndex(), 0);
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), QStringLiteral("plant/a"));
    EXPECT_EQ(editor->Publish_Model().Cell(5, Publish_Col::Topic), QString());
    EXPECT_TRUE(boxes.Messages.isEmpty());

    // Texts follow the language.
    state.Strings.Set(715, QStringLiteral("Argomento"));
    state.Strings.Set(704, QStringLiteral("Cancella riga"));
    editor->Set_Lang();
    EXPECT_EQ(Pub().model()->headerData(Publish_Col::Topic, Qt::Horizontal).toString(), QStringLiteral("Argomento"));
    EXPECT_EQ(editor->findChild<QAbstractButton*>(QStringLiteral("Btn_DelRow"))->text(),
              QStringLiteral("Cancella riga"));
}

TEST_F(TopicEditor, ReadingErrorsAreShownAndTheRowsBeforeThemStay)
{
    QFile::copy(QStringLiteral(KT_TEST_DATA_DIR "/topics_row_without_qos.xml"), state.MQTT_Set_Topic_File);
    Open();
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(boxes.Messages[0].text.contains(QStringLiteral("no attribute QoS")));
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), QStringLiteral("plant/a"));
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(TopicEditor, ADocumentThatIsNotWellFormedIsReportedAndNeverReplaced)
{
    const QByteArray broken[] = {
        "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" QoS=\"0\" Mnemonic=\"m\"/>",
        "<MQTT_Set_Topic><MQTT_Publish></MQTT_Subscribe></MQTT_Set_Topic>",
        "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a & b\"/></MQTT_Publish></MQTT_Set_Topic>",
        "",
        // Well formed, but read by the first-node rule the tables would be empty.
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MQTT_Set_Topic><MQTT_Publish><row Topic=\"a\" Retained=\"N\" "
        "QoS=\"0\" Mnemonic=\"m\"/></MQTT_Publish></MQTT_Set_Topic>",
        "<!-- note --><MQTT_Set_Topic/>",
    };
    for (const QByteArray& bytes : broken) {
        for (const bool ok_before_the_message : {false, true}) {
            folder.Write(Topic_Document_Name, bytes);
            boxes.Clear();
            Open();
            // OK, even pressed before the message is up, leaves the file alone.
            if (ok_before_the_message)
                Click("Btn_OK");
            QApplication::processEvents();
            ASSERT_EQ(boxes.Messages.size(), 1) << bytes.constData();
            EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("error"));
            EXPECT_TRUE(boxes.Messages[0].text.contains(Topic_Document_Name)) << boxes.Messages[0].text.toStdString();
            EXPECT_FALSE(editor->isVisible());
            EXPECT_EQ(editor->result(), QDialog::Rejected);
            EXPECT_EQ(folder.Read(Topic_Document_Name), bytes);
        }
    }

    // The next opening of a readable document is edited and saved as usual.
    Write_Document(Topic_Table_Data(Topic_Table_Kind::Publish), Topic_Table_Data(Topic_Table_Kind::Subscribe));
    boxes.Clear();
    Open();
    Good_Row(editor->Publish_Model(), 1, QStringLiteral("a"));
    Click("Btn_OK");
    QApplication::processEvents();
    // No error and no question: at most the line that says how many findings remain.
    for (const auto& message : boxes.Messages)
        EXPECT_EQ(message.kind, QStringLiteral("information")) << message.text.toStdString();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(folder.Read(Topic_Document_Name).count("<row "), 1);
}

TEST_F(TopicEditor, OkAsksBeforeRowsBelowAnEmptyTopicAreLeftOut)
{
    Open();
    Good_Row(editor->Publish_Model(), 1, QStringLiteral("a"));
    Good_Row(editor->Publish_Model(), 3, QStringLiteral("c"));
    editor->Publish_Model().Set_Cell(7, Publish_Col::Mnemonic, QStringLiteral("only a note"));
    editor->Subscribe_Model().Set_Cell(2, Subscribe_Col::Topic, QStringLiteral("s"));

    // A broken rule above the gap is reported first, without a question.
    editor->Publish_Model().Set_Cell(1, Publish_Col::Position, QStringLiteral("-1"));
    Click("Btn_OK");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("error"));
    editor->Publish_Model().Set_Cell(1, Publish_Col::Position, QStringLiteral("0"));

    // No: nothing is written, and the publish page shows its first empty row.
    boxes.Clear();
    boxes.Answer_Yes = false;
    Show_Subscribe();
    Pub().Set_Current_Cell({1, Publish_Col::Mnemonic});
    Click("Btn_OK");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(boxes.Messages[0].text,
              QStringLiteral("Row 2 of MQTT Publish has an empty Topic, so only the rows above it are saved. Rows "
                             "with data below it that will not be saved: 2. Save anyway?"));
    EXPECT_FALSE(QFile::exists(state.MQTT_Set_Topic_File));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Pages().currentIndex(), 0);
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{2, Publish_Col::Topic}));

    // Fixing the publish gap leaves the subscribe one: its question names its own table and row.
    Good_Row(editor->Publish_Model(), 2, QStringLiteral("b"));
    editor->Publish_Model().Set_Cell(7, Publish_Col::Mnemonic, QString());
    boxes.Clear();
    Pages().setCurrentIndex(0);
    Click("Btn_OK");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_TRUE(boxes.Messages[0].text.startsWith(QStringLiteral("Row 1 of MQTT Subscribe has an empty Topic")))
        << boxes.Messages[0].text.toStdString();
    EXPECT_EQ(Pages().currentIndex(), 1);
    EXPECT_EQ(Sub().Current_Cell(), (Grid_Cell{1, Subscribe_Col::Topic}));

    // Yes: saved as always, up to the row before the first empty Topic.
    boxes.Clear();
    boxes.Answer_Yes = true;
    Click("Btn_OK");
    ASSERT_EQ(boxes.Messages.size(), 2); // the question, then the line about the findings that remain
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(boxes.Messages[1].kind, QStringLiteral("information"));
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(folder.Read(Topic_Document_Name),
              Serialize_Topic_Document(editor->Publish_Model().Data(), editor->Subscribe_Model().Data()));
    EXPECT_EQ(folder.Read(Topic_Document_Name).count("<row "), 3);
}

TEST_F(TopicEditor, OkWithABrokenRuleShowsOneMessageAndWritesNothing)
{
    Open();
    Good_Row(editor->Publish_Model(), 1, QStringLiteral("a"));
    Good_Row(editor->Publish_Model(), 2, QStringLiteral("b"));
    editor->Publish_Model().Set_Cell(2, Publish_Col::Position, QStringLiteral("1440"));
    Click("Btn_OK");
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("Error row 2!! [MQTT Publish] Position must be beetween 0 and 1439")});
    EXPECT_FALSE(QFile::exists(state.MQTT_Set_Topic_File));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->Publish_Model().Cell(2, Publish_Col::Position), QStringLiteral("1440"));
}

// A rule broken on OK brings its cell before the user: its table's page shown, the cell current
// and in view, the focus in the table, whichever page and cell were shown before.
TEST_F(TopicEditor, OkWithABrokenRuleLandsOnItsCell)
{
    Open();
    for (int row = 1; row <= 40; ++row)
        Good_Row(editor->Publish_Model(), row, QStringLiteral("t/%1").arg(row));
    editor->Publish_Model().Set_Cell(37, Publish_Col::Position, QStringLiteral("1440"));
    Show_Subscribe();
    Click("Btn_OK");
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(Pages().currentIndex(), 0);
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{37, Publish_Col::Position}));
    EXPECT_EQ(editor->focusWidget(), &Pub());
    const QRect cell = Pub().visualRect(Pub().currentIndex());
    EXPECT_TRUE(Pub().viewport()->rect().contains(cell)) << cell.y() << " in " << Pub().viewport()->height();
    EXPECT_FALSE(QFile::exists(state.MQTT_Set_Topic_File));

    // A subscribe row, the publish page shown.
    editor->Publish_Model().Set_Cell(37, Publish_Col::Position, QStringLiteral("74"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Topic, QStringLiteral("cmd/1"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Data_Type, QStringLiteral("Int"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Dimension, QStringLiteral("2"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Position, QStringLiteral("-3"));
    Pages().setCurrentIndex(0);
    Click("Btn_OK");
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(Pages().currentIndex(), 1);
    EXPECT_EQ(Sub().Current_Cell(), (Grid_Cell{1, Subscribe_Col::Position}));
    EXPECT_EQ(editor->focusWidget(), &Sub());
}

TEST_F(TopicEditor, OkWritesTheDocumentAndCloses)
{
    Open();
    Good_Row(editor->Publish_Model(), 1, QStringLiteral(" a "));
    editor->Publish_Model().Set_Cell(1, Publish_Col::Template, QStringLiteral("{\"v\":$VALUE$,\n\"t\":\"<&>\"}"));
    Good_Row(editor->Publish_Model(), 3, QStringLiteral("after a gap, not stored"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Topic, QStringLiteral("cmd/#"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Data_Type, QStringLiteral("String"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Dimension, QStringLiteral("20"));
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Position, QStringLiteral("$10"));
    Click("Btn_OK");
    // The row after the gap is asked about (the recorder answers Yes) and left out; findings never
    // stop the save: one line says how many remain (here no QoS in the two stored rows, the blanks
    // around " a " and the row after the gap).
    ASSERT_EQ(boxes.Messages.size(), 2);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("confirm"));
    EXPECT_TRUE(boxes.Messages[0].text.startsWith(QStringLiteral("Row 2 of MQTT Publish")));
    EXPECT_EQ(boxes.Messages[1].kind, QStringLiteral("information"));
    EXPECT_EQ(boxes.Messages[1].text, QStringLiteral("Saved. 4 findings remain: 2 errors, 1 warnings, 1 notes"));
    boxes.Clear();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_FALSE(editor->isVisible());
    const QByteArray written = folder.Read(Topic_Document_Name);
    EXPECT_EQ(written, Serialize_Topic_Document(editor->Publish_Model().Data(), editor->Subscribe_Model().Data()));
    EXPECT_EQ(written.count("<row "), 2);

    // Reopened and confirmed without changes: the same bytes.
    Open();
    Click("Btn_OK");
    EXPECT_EQ(folder.Read(Topic_Document_Name), written);
    boxes.Clear();

    // A document that cannot be written: the error is shown and the editor stays open.
    Open();
    state.MQTT_Set_Topic_File = folder.File(QStringLiteral("no such folder/") + Topic_Document_Name);
    Click("Btn_OK");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(boxes.Messages[0].text.startsWith(
        QStringLiteral("Cannot write %1: ").arg(QDir::toNativeSeparators(state.MQTT_Set_Topic_File))))
        << boxes.Messages[0].text.toStdString();
    EXPECT_TRUE(editor->isVisible());
}

TEST_F(TopicEditor, CopyInOneTablePasteInTheOtherAndAfterReopening)
{
    const QString refused = QStringLiteral("Error!!! Copy a valid row before Paste it");
    Open();
    Good_Row(editor->Publish_Model(), 1, QStringLiteral("a"));
    Pub().Set_Current_Cell({1, Publish_Col::Mnemonic});
    Click("Btn_CopyRow");
    EXPECT_TRUE(editor->Do_Copy_Pub);
    EXPECT_FALSE(editor->Do_Copy_Sub);
    EXPECT_EQ(state.Row_Clipboard.size(), 17);

    Show_Subscribe();
    Sub().Set_Current_Cell({2, 1});
    Click("Btn_PasteRow");
    EXPECT_EQ(boxes.Texts(), QStringList{refused});
    EXPECT_EQ(editor->Subscribe_Model().Cell(2, Subscribe_Col::Topic), QString());

    Pages().setCurrentIndex(0);
    Pub().Set_Current_Cell({3, 4});
    boxes.Clear();
    Click("Btn_PasteRow");
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(editor->Publish_Model().Cell(3, Publish_Col::Mnemonic), QStringLiteral("m a"));

    // A new opening refuses the clipboard until a new copy is made.
    Click("Btn_Cancel");
    Open();
    EXPECT_FALSE(editor->Do_Copy_Pub);
    EXPECT_EQ(state.Row_Clipboard.size(), 17);
    Pub().Set_Current_Cell({4, 1});
    Click("Btn_PasteRow");
    EXPECT_EQ(boxes.Texts(), QStringList{refused});
    Good_Row(editor->Publish_Model(), 1, QStringLiteral("b"));
    Pub().Set_Current_Cell({1, 1});
    Click("Btn_CopyRow");
    Pub().Set_Current_Cell({4, 1});
    boxes.Clear();
    Click("Btn_PasteRow");
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(editor->Publish_Model().Cell(4, Publish_Col::Topic), QStringLiteral("b"));
}

TEST_F(TopicEditor, RowButtonsWorkOnTheShownTableAndItsCurrentRow)
{
    Open();
    for (int row = 1; row <= 3; ++row) {
        Good_Row(editor->Publish_Model(), row, QStringLiteral("p%1").arg(row));
        editor->Subscribe_Model().Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("s%1").arg(row));
    }
    Pub().Set_Current_Cell({2, 5});

    boxes.Answer_Yes = false;
    Click("Btn_DelRow");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, QStringLiteral("confirm"));
    EXPECT_EQ(boxes.Messages[0].text, QStringLiteral("Are you sure to delete the Row number 2"));
    EXPECT_EQ(editor->Publish_Model().Cell(2, Publish_Col::Topic), QStringLiteral("p2"));

    boxes.Answer_Yes = true;
    Click("Btn_DelRow");
    EXPECT_EQ(editor->Publish_Model().Cell(2, Publish_Col::Topic), QStringLiteral("p3"));
    EXPECT_EQ(editor->Subscribe_Model().Cell(2, Subscribe_Col::Topic), QStringLiteral("s2"));

    Show_Subscribe();
    Sub().Set_Current_Cell({1, 1});
    boxes.Clear();
    Click("Btn_InsRow");
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(editor->Subscribe_Model().Cell(1, Subscribe_Col::Topic), QString());
    EXPECT_EQ(editor->Subscribe_Model().Cell(2, Subscribe_Col::Topic), QStringLiteral("s1"));
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), QStringLiteral("p1"));
}

TEST_F(TopicEditor, TemplateDialogPutsItsWholeTextIntoTheCell)
{
    Open();
    Topic_Table_Model& pub = editor->Publish_Model();
    pub.Set_Cell(2, Publish_Col::Template, QStringLiteral("$VALUE$"));
    Pub().Set_Current_Cell({2, Publish_Col::Template});

    QString shown_title;
    QString shown_text;
    int keyword_rows = -1;
    test::When_Modal_Opens(
        [&](QWidget* modal) {
            shown_title = modal->windowTitle();
            auto* text = modal->findChild<QPlainTextEdit*>(QStringLiteral("RE_TopicTemplate"));
            shown_text = text->toPlainText();
            keyword_rows = modal->findChild<QTableWidget*>(QStringLiteral("ASG_Keywords"))->rowCount();
            text->moveCursor(QTextCursor::End);
            QTest::keyClick(text, Qt::Key_Return);
            QTest::keyClicks(text, QStringLiteral("second line"));
            modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click();
        },
        editor.get());
    Double_Click_Cell(Pub(), 2, Publish_Col::Template);
    EXPECT_EQ(shown_title, QStringLiteral("Set Template"));
    EXPECT_EQ(shown_text, QStringLiteral("$VALUE$"));
    EXPECT_EQ(keyword_rows, 1);
    EXPECT_EQ(pub.Cell(2, Publish_Col::Template), QStringLiteral("$VALUE$\nsecond line"));

    // Cancel leaves the cell as it was.
    test::When_Modal_Opens(
        [](QWidget* modal) {
            auto* text = modal->findChild<QPlainTextEdit*>(QStringLiteral("RE_TopicTemplate"));
            QTest::keyClicks(text, QStringLiteral("typed"));
            modal->findChild<QPushButton*>(QStringLiteral("Btn_Cancel"))->click();
        },
        editor.get());
    Double_Click_Cell(Pub(), 2, Publish_Col::Template);
    EXPECT_EQ(pub.Cell(2, Publish_Col::Template), QStringLiteral("$VALUE$\nsecond line"));

    // The subscribe Template column opens it too; OK without a change keeps the cell's exact text.
    editor->Subscribe_Model().Set_Cell(1, Subscribe_Col::Template, QStringLiteral("a\r\nb"));
    Show_Subscribe();
    Sub().Set_Current_Cell({1, Subscribe_Col::Template});
    test::When_Modal_Opens([](QWidget* modal) { modal->findChild<QPushButton*>(QStringLiteral("Btn_OK"))->click(); },
                           editor.get());
    Double_Click_Cell(Sub(), 1, Subscribe_Col::Template);
    EXPECT_EQ(editor->Subscribe_Model().Cell(1, Subscribe_Col::Template), QStringLiteral("a\r\nb"));
    EXPECT_EQ(templates.Pub_Sub, 1);
    EXPECT_TRUE(boxes.Messages.isEmpty());
}

TEST_F(TopicEditor, CtrlEnterOnATemplateCellOpensTheTemplateWindowAndElsewhereDoesNot)
{
    Open();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    editor->Publish_Model().Set_Cell(2, Publish_Col::Template, QStringLiteral("{\"t\":$VALUE$}"));
    editor->Subscribe_Model().Set_Cell(3, Subscribe_Col::Template, QStringLiteral("$VALUE$"));
    const struct {
        bool subscribe;
        int row;
        int column;
        Qt::Key key;
        const char* opened_with; // nullptr: the window stays shut
    } cases[] = {
        {false, 2, Publish_Col::Template, Qt::Key_Return, "{\"t\":$VALUE$}"},
        {false, 2, Publish_Col::Template, Qt::Key_Enter, "{\"t\":$VALUE$}"},
        {true, 3, Subscribe_Col::Template, Qt::Key_Return, "$VALUE$"},
        {false, 2, Publish_Col::Topic, Qt::Key_Return, nullptr},
        {true, 3, Subscribe_Col::Topic, Qt::Key_Return, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.subscribe ? "subscribe" : "publish") << " column " << c.column);
        Pages().setCurrentIndex(c.subscribe ? 1 : 0);
        Topic_Table_View& view = c.subscribe ? Sub() : Pub();
        view.Set_Current_Cell({c.row, c.column});
        editor->activateWindow(); // the template window took the activation when it closed
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        view.setFocus(Qt::OtherFocusReason);
        QString shown;
        bool opened = false;
        QPointer<QTimer> closer = test::When_Modal_Opens(
            [&](QWidget* modal) {
                opened = true;
                shown = modal->findChild<QPlainTextEdit*>(QStringLiteral("RE_TopicTemplate"))->toPlainText();
                modal->findChild<QPushButton*>(QStringLiteral("Btn_Cancel"))->click();
            },
            editor.get());
        QTest::keyClick(&view, c.key,
                        c.key == Qt::Key_Enter ? Qt::ControlModifier | Qt::KeypadModifier : Qt::ControlModifier);
        QCoreApplication::processEvents();
        if (closer)
            delete closer.data();
        EXPECT_EQ(opened, c.opened_with != nullptr);
        if (c.opened_with) {
            EXPECT_EQ(shown, QString::fromUtf8(c.opened_with));
        }
        // Ctrl+Enter moves nowhere and, on another column, opens no cell editor either.
        EXPECT_EQ(view.Current_Cell().row, c.row);
        EXPECT_EQ(view.Current_Cell().column, c.column);
        if (!c.opened_with) {
            EXPECT_EQ(QApplication::focusWidget(), &view);
        }
    }
    EXPECT_EQ(editor->Publish_Model().Cell(2, Publish_Col::Template), QStringLiteral("{\"t\":$VALUE$}"));
    EXPECT_TRUE(boxes.Messages.isEmpty());
}

TEST_F(TopicEditor, HeaderDoubleClickFitsFirstThenOpensTheTemplateDialog)
{
    Open();
    Topic_Table_Model& pub = editor->Publish_Model();
    pub.Set_Cell(7, Publish_Col::Topic,
                 QStringLiteral("a/rather/long/topic/name/that/is/wider/than/the/column/x/y/z/w"));
    pub.Set_Cell(3, Publish_Col::Mnemonic, QStringLiteral("short"));

    // Option off: the header double-click changes no width; a non-Template current cell opens nothing.
    Pub().Set_Current_Cell({1, Publish_Col::Topic});
    Double_Click_Header(Pub(), Publish_Col::Topic);
    EXPECT_EQ(Pub().columnWidth(Publish_Col::Topic), 300);

    // Option on: the column is fitted before the template dialog of the current Template cell opens.
    state.Double_Click_Auto_Size = true;
    Pub().Set_Current_Cell({3, Publish_Col::Template});
    int width_when_dialog_opened = -1;
    test::When_Modal_Opens(
        [&](QWidget* modal) {
            width_when_dialog_opened = Pub().columnWidth(Publish_Col::Topic);
            static_cast<QDialog*>(modal)->reject();
        },
        editor.get());
    Double_Click_Header(Pub(), Publish_Col::Topic);
    const QFontMetrics metrics(Pub().font());
    const int text_width = metrics.horizontalAdvance(pub.Cell(7, Publish_Col::Topic));
    EXPECT_GE(width_when_dialog_opened, text_width);
    EXPECT_LT(width_when_dialog_opened, text_width + 20);
    EXPECT_EQ(Pub().currentIndex().column(), Publish_Col::Template);
    // The fitted width outlives a reopening.
    Click("Btn_Cancel");
    Open();
    EXPECT_EQ(Pub().columnWidth(Publish_Col::Topic), width_when_dialog_opened);
    pub.Set_Cell(3, Publish_Col::Mnemonic, QStringLiteral("short"));

    // A data cell never resizes its column.
    Pub().Set_Current_Cell({3, Publish_Col::Mnemonic});
    Double_Click_Cell(Pub(), 3, Publish_Col::Mnemonic);
    Pub().Commit_Editor();
    EXPECT_EQ(Pub().columnWidth(Publish_Col::Mnemonic), 170);
    EXPECT_EQ(pub.Cell(3, Publish_Col::Mnemonic), QStringLiteral("short"));
}

TEST_F(TopicEditor, EnterMovesToTheNextCellOnlyWithTheOption)
{
    Open();
    struct Case {
        Grid_Cell from;
        Grid_Cell to;
    };
    const Case cases[] = {
        {{1, Publish_Col::Position}, {1, Publish_Col::Template}}, // hidden columns skipped
        {{5, Publish_Col::Mnemonic}, {6, 1}},
        {{1024, Publish_Col::Mnemonic}, {1, 1}},
    };
    state.enable_jump_field_tables = true;
    for (const Case& c : cases) {
        Pub().Set_Current_Cell(c.from);
        QTest::keyClick(&Pub(), Qt::Key_Return);
        EXPECT_EQ(Pub().Current_Cell(), c.to) << c.from.row << "," << c.from.column;
    }

    // Enter in an open cell editor commits the text and moves on.
    Pub().Set_Current_Cell({2, Publish_Col::Dimension});
    Pub().edit(Pub().currentIndex());
    QWidget* line = Pub().indexWidget(Pub().currentIndex());
    ASSERT_NE(line, nullptr);
    QTest::keyClicks(line, QStringLiteral("4"));
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(editor->Publish_Model().Cell(2, Publish_Col::Dimension), QStringLiteral("4"));
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{2, Publish_Col::Position}));

    state.enable_jump_field_tables = false;
    Pub().Set_Current_Cell({1, 1});
    QTest::keyClick(&Pub(), Qt::Key_Return);
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{1, 1}));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(boxes.Messages.isEmpty());
}

TEST_F(TopicEditor, KeyboardStartsInThePublishTableAndCtrlTabLeavesIt)
{
    Open();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    EXPECT_EQ(QApplication::focusWidget(), &Pub());
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{1, 1}));

    // Every key goes to the widget that has the focus, as from the keyboard.
    const auto type = [](const QString& text) {
        for (const QChar ch : text)
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    };
    // Typing goes into the current cell; Tab moves from cell to cell and stays in the table.
    type(QStringLiteral("t/1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(editor->Publish_Model().Cell(1, 1), QStringLiteral("t/1"));
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{1, Publish_Col::Retained}));
    EXPECT_EQ(QApplication::focusWidget(), &Pub());

    // Ctrl+Tab from a cell reaches the row actions, Ctrl+Shift+Tab the page tabs; the table's own
    // hidden page is skipped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Btn_InsRow"));
    Pub().setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Pages().tabBar());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(Pages().currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), &Sub());

    // From an open cell editor, Ctrl+Tab keeps what was typed and leaves the table.
    type(QStringLiteral("s/1"));
    ASSERT_NE(Sub().indexWidget(Sub().currentIndex()), nullptr); // the cell editor is open
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Btn_InsRow"));
    EXPECT_EQ(editor->Subscribe_Model().Cell(1, 1), QStringLiteral("s/1"));

    // Every opening starts in the publish table again.
    editor->reject();
    Open();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    EXPECT_EQ(QApplication::focusWidget(), &Pub());
}

TEST_F(TopicEditor, CellEditorsFollowTheColumns)
{
    Open();
    Topic_Table_Model& pub = editor->Publish_Model();
    const auto editor_of = [&](int row, int column) -> QWidget* {
        Pub().Set_Current_Cell({row, column});
        Pub().edit(Pub().currentIndex());
        return Pub().indexWidget(Pub().currentIndex());
    };

    auto* qos = qobject_cast<QComboBox*>(editor_of(1, Publish_Col::QoS));
    ASSERT_NE(qos, nullptr);
    EXPECT_FALSE(qos->isEditable());
    EXPECT_EQ(qos->count(), 3);
    qos->setCurrentIndex(2);
    Pub().Commit_Editor();
    EXPECT_EQ(pub.Cell(1, Publish_Col::QoS), QStringLiteral("2"));

    auto* type = qobject_cast<QComboBox*>(editor_of(1, Publish_Col::Data_Type));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->itemText(3), QStringLiteral("Base64"));
    Pub().Commit_Editor();
    EXPECT_EQ(pub.Cell(1, Publish_Col::Data_Type), QString()); // nothing chosen, nothing stored

    // The Template cell takes free text and suggests the keyword; an unchanged multi-line text survives.
    pub.Set_Cell(1, Publish_Col::Template, QStringLiteral("line 1\nline 2 $VALUE$"));
    auto* tmpl = qobject_cast<QComboBox*>(editor_of(1, Publish_Col::Template));
    ASSERT_NE(tmpl, nullptr);
    EXPECT_TRUE(tmpl->isEditable());
    EXPECT_EQ(tmpl->itemText(0), QStringLiteral("$VALUE$"));
    Pub().Commit_Editor();
    EXPECT_EQ(pub.Cell(1, Publish_Col::Template), QStringLiteral("line 1\nline 2 $VALUE$"));
    tmpl = qobject_cast<QComboBox*>(editor_of(1, Publish_Col::Template));
    tmpl->setEditText(QStringLiteral("{$VALUE$}"));
    Pub().Commit_Editor();
    EXPECT_EQ(pub.Cell(1, Publish_Col::Template), QStringLiteral("{$VALUE$}"));

    // Check boxes have no editor and store "Y" and "N".
    const QModelIndex check = pub.index(0, Publish_Col::On_Change);
    EXPECT_EQ(Pub().itemDelegate()->createEditor(Pub().viewport(), QStyleOptionViewItem(), check), nullptr);
    const QPoint middle = Pub().visualRect(check).center();
    QTest::mouseClick(Pub().viewport(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(pub.Cell(1, Publish_Col::On_Change), QStringLiteral("Y"));
    EXPECT_EQ(Pub().Current_Cell(), (Grid_Cell{1, Publish_Col::On_Change}));
    QTest::mouseClick(Pub().viewport(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(pub.Cell(1, Publish_Col::On_Change), QStringLiteral("N"));
    QTest::keyClick(&Pub(), Qt::Key_Space);
    EXPECT_EQ(pub.Cell(1, Publish_Col::On_Change), QStringLiteral("Y"));
}

// Types a text as from the keyboard: every key goes to the widget that has the focus then.
void Type(const QString& text)
{
    for (const QChar ch : text)
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}

// The cell the keyboard is on, after one key to the widget that has the focus.
Grid_Cell Key(Topic_Table_View& table, int key, Qt::KeyboardModifiers modifiers = {})
{
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
    QApplication::processEvents();
    return table.Current_Cell();
}

TEST_F(TopicEditor, TabAndEnterNeverStopOnRowNumbersOrHiddenColumns)
{
    Open();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    using namespace Publish_Col;
    const QList<int> shown = {Retained,  QoS,    Data_Type, Dimension, Position, Template,
                              On_Change, On_CMD, On_Timer,  Time,      Mnemonic};

    // Tab walks the shown cells of a row and goes on to the next row's Topic; Shift+Tab walks back.
    Pub().Set_Current_Cell({3, Topic});
    for (const int column : shown)
        EXPECT_EQ(Key(Pub(), Qt::Key_Tab), (Grid_Cell{3, column}));
    EXPECT_EQ(Key(Pub(), Qt::Key_Tab), (Grid_Cell{4, Topic}));
    EXPECT_EQ(Key(Pub(), Qt::Key_Backtab, Qt::ShiftModifier), (Grid_Cell{3, Mnemonic}));

    // The same with cell editors open: what is typed is kept, and the last Tab lands in the next
    // row's Topic with its editor open.
    Pub().Set_Current_Cell({5, Topic});
    Type(QStringLiteral("t/5"));
    EXPECT_EQ(Key(Pub(), Qt::Key_Tab), (Grid_Cell{5, Retained}));
    Pub().Set_Current_Cell({5, Mnemonic});
    Type(QStringLiteral("note"));
    EXPECT_EQ(Key(Pub(), Qt::Key_Tab), (Grid_Cell{6, Topic}));
    EXPECT_EQ(editor->Publish_Model().Cell(5, Topic), QStringLiteral("t/5"));
    EXPECT_EQ(editor->Publish_Model().Cell(5, Mnemonic), QStringLiteral("note"));
    Pub().Commit_Editor();

    // Enter, with the option on, takes the same way.
    state.enable_jump_field_tables = true;
    Pub().setFocus();
    Pub().Set_Current_Cell({7, Time});
    EXPECT_EQ(Key(Pub(), Qt::Key_Return), (Grid_Cell{7, Mnemonic}));
    EXPECT_EQ(Key(Pub(), Qt::Key_Return), (Grid_Cell{8, Topic}));

    // The subscribe table skips its own hidden columns.
    Show_Subscribe();
    Sub().setFocus();
    Sub().Set_Current_Cell({1, Subscribe_Col::Topic});
    EXPECT_EQ(Key(Sub(), Qt::Key_Tab), (Grid_Cell{1, Subscribe_Col::QoS}));
    Sub().Set_Current_Cell({1, Subscribe_Col::Position});
    EXPECT_EQ(Key(Sub(), Qt::Key_Tab), (Grid_Cell{1, Subscribe_Col::Template}));
    EXPECT_EQ(Key(Sub(), Qt::Key_Tab), (Grid_Cell{1, Subscribe_Col::Mnemonic}));
    EXPECT_EQ(Key(Sub(), Qt::Key_Tab), (Grid_Cell{2, Subscribe_Col::Topic}));

    // A click on a row number goes to that row, in the column the keyboard was in.
    QHeaderView* numbers = Sub().verticalHeader();
    QTest::mouseClick(numbers->viewport(), Qt::LeftButton, {},
                      QPoint(numbers->width() / 2, numbers->sectionViewportPosition(3) + numbers->sectionSize(3) / 2));
    EXPECT_EQ(Sub().Current_Cell(), (Grid_Cell{4, Subscribe_Col::Topic}));
    EXPECT_TRUE(boxes.Messages.isEmpty());
}

TEST_F(TopicEditor, RowNumbersStayInViewWhenTheTableScrollsSideways)
{
    Open();
    editor->resize(700, 337);
    QApplication::processEvents();
    Topic_Table_View& table = Pub();
    table.Set_Current_Cell({1, Publish_Col::Mnemonic});
    QScrollBar* sideways = table.horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the table must be wider than its window for this test";
    sideways->setValue(sideways->maximum());
    QApplication::processEvents();

    // The Topic column has left the view; the row numbers are still left of the cells.
    EXPECT_LT(table.visualRect(table.model()->index(0, Publish_Col::Topic)).right(), 0);
    const QHeaderView* numbers = table.verticalHeader();
    EXPECT_TRUE(numbers->isVisible());
    EXPECT_GE(numbers->width(), 40);
    EXPECT_LE(numbers->geometry().right(), table.viewport()->geometry().left());
    EXPECT_EQ(numbers->logicalIndexAt(QPoint(numbers->width() / 2, 2)), 0);
}

// Scrolled sideways by any amount, the column at the left edge starts at the edge, beside the row
// numbers: no column shows only its right part, as the Topic column's empty-looking cells did.
TEST_F(TopicEditor, NoColumnIsCutAtTheLeftEdgeWhenTheTableScrollsSideways)
{
    Open();
    editor->resize(700, 337);
    QApplication::processEvents();
    Topic_Table_View& table = Pub();
    QScrollBar* sideways = table.horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 1);
    for (const int value : {1, sideways->maximum() / 2, sideways->maximum() - 1, sideways->maximum(), 0}) {
        sideways->setValue(value);
        QApplication::processEvents();
        const int left = table.columnAt(0);
        ASSERT_GE(left, 1) << value;
        EXPECT_EQ(table.columnViewportPosition(left), 0) << value;
        const QRect topic = table.visualRect(table.model()->index(0, Publish_Col::Topic));
        EXPECT_TRUE(topic.left() >= 0 || topic.right() < 0) << value; // wholly shown or wholly gone
    }
    EXPECT_EQ(table.columnAt(0), Publish_Col::Topic);
}

// The row actions in a tool bar, with icons and their keys in their tooltips; OK and Cancel in a
// button box at the foot, right-aligned; the map folds away and back with its key.
TEST_F(TopicEditor, ToolBarAboveButtonBoxBelowAndAMapThatFolds)
{
    Open();
    editor->resize(1200, 600);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    QApplication::processEvents();
    auto* tools = editor->findChild<QToolBar*>();
    ASSERT_NE(tools, nullptr);
    const char* const actions[] = {"Btn_InsRow",          "Btn_DelRow",       "Btn_CopyRow",
                                   "Btn_PasteRow",        "Btn_Import",       "Btn_Export",
                                   "Btn_Find_Free_Block", "Btn_Live_Monitor", "Btn_Map"};
    int previous_x = -1;
    for (const char* name : actions) {
        auto* button = editor->findChild<QToolButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(tools->isAncestorOf(button)) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_FALSE(button->text().isEmpty()) << name;
        EXPECT_TRUE(button->toolTip().endsWith(u')')) << name << ": " << button->toolTip().toStdString();
        EXPECT_GT(button->x(), previous_x) << name; // in this order, on one line at this width
        previous_x = button->x();
    }
    EXPECT_TRUE(
        editor->findChild<QToolButton*>(QStringLiteral("Btn_Map"))
            ->toolTip()
            .endsWith(QStringLiteral("(%1)").arg(Topic_Editor::Map_Fold_Key().toString(QKeySequence::NativeText))));

    auto* box = editor->findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    for (const char* name : {"Btn_OK", "Btn_Cancel"}) {
        auto* button = editor->findChild<QPushButton*>(QString::fromUtf8(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->parentWidget(), box) << name;
        EXPECT_FALSE(button->isDefault()) << name; // Enter belongs to the tables
        const QPoint at = button->mapTo(editor.get(), QPoint(0, 0));
        EXPECT_GT(at.x(), editor->width() / 2) << name;
        EXPECT_GT(at.y(), editor->findChild<QWidget*>(QStringLiteral("SP_Map"))->geometry().bottom()) << name;
    }

    // The map's key folds it away, the table taking its room, and brings it back.
    QWidget* map = editor->Checks().Map_Page();
    const int table_width = Pub().width();
    ASSERT_TRUE(map->isVisible());
    QTest::keySequence(QApplication::focusWidget(), Topic_Editor::Map_Fold_Key());
    QApplication::processEvents();
    EXPECT_FALSE(map->isVisible());
    EXPECT_FALSE(editor->Map_Shown());
    EXPECT_GT(Pub().width(), table_width);
    QTest::keySequence(QApplication::focusWidget(), Topic_Editor::Map_Fold_Key());
    QApplication::processEvents();
    EXPECT_TRUE(map->isVisible());

    // In a narrow window the last actions wait in the tool bar's overflow menu; their keys still work.
    editor->resize(420, 600);
    QApplication::processEvents();
    auto* more = tools->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    EXPECT_FALSE(editor->findChild<QToolButton*>(QStringLiteral("Btn_Map"))->isVisible());
    QTest::keySequence(QApplication::focusWidget(), Topic_Editor::Map_Fold_Key());
    QApplication::processEvents();
    EXPECT_FALSE(editor->Map_Shown());
    QTest::keySequence(QApplication::focusWidget(), Topic_Editor::Map_Fold_Key());
    EXPECT_TRUE(editor->Map_Shown());

    // A row action's key works as its button does: Ctrl++ inserts a row above the current one.
    editor->Publish_Model().Set_Cell(1, Publish_Col::Topic, QStringLiteral("a/1"));
    Pub().setFocus();
    Pub().Set_Current_Cell({1, Publish_Col::Topic});
    QTest::keySequence(&Pub(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), QString());
    EXPECT_EQ(editor->Publish_Model().Cell(2, Publish_Col::Topic), QStringLiteral("a/1"));
}

// At 1440 pixels the publish table shows every column up to Time beside the open map; a narrower
// window takes the room from the map first, down to the map's least width.
TEST_F(TopicEditor, TheTableGetsTheRoomBeforeTheMap)
{
    Open();
    editor->resize(1440, 700);
    QApplication::processEvents();
    QApplication::processEvents();
    Topic_Table_View& table = Pub();
    ASSERT_TRUE(editor->Checks().Map_Page()->isVisible());
    for (int column = Publish_Col::Topic; column <= Publish_Col::Time; ++column) {
        if (table.isColumnHidden(column))
            continue;
        EXPECT_LE(table.columnViewportPosition(column) + table.columnWidth(column), table.viewport()->width())
            << "column " << column;
    }
    // The map opens at its least width.
    auto* splitter = editor->findChild<QSplitter*>(QStringLiteral("SP_Map"));
    const int map_least = editor->Checks().Map_Page()->minimumSizeHint().width();
    EXPECT_EQ(splitter->sizes().at(1), map_least);

    // Widened by hand to 500 pixels, the map gives the room back first when the window narrows.
    const int total = splitter->sizes().at(0) + splitter->sizes().at(1);
    splitter->setSizes({total - 500, 500});
    QApplication::processEvents();
    const int table_before = splitter->sizes().at(0);
    ASSERT_LT(table_before, Time_Column_End(table));
    editor->resize(1440 - 100, 700);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(splitter->sizes().at(0), table_before);
    EXPECT_EQ(splitter->sizes().at(1), 400);
}

TEST_F(TopicEditor, TypingOverATemplateCellKeepsExactlyWhatWasTyped)
{
    Open();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    Topic_Table_Model& pub = editor->Publish_Model();
    // Texts the keyword suggestion "$VALUE$" would complete, and one that differs from it.
    const QString typed[] = {QStringLiteral("$VALUE"), QStringLiteral("$"), QStringLiteral("$v"),
                             QStringLiteral("{\"t\":$VALUE$}")};
    for (const QString& text : typed) {
        pub.Set_Cell(1, Publish_Col::Template, QStringLiteral("old template $VALUE$"));
        Pub().setFocus();
        Pub().Set_Current_Cell({1, Publish_Col::Template});
        Type(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(pub.Cell(1, Publish_Col::Template), text);
    }

    // The validation then judges the text as typed.
    Good_Row(pub, 1, QStringLiteral("a"));
    pub.Set_Cell(1, Publish_Col::Template, QString());
    Pub().Set_Current_Cell({1, Publish_Col::Template});
    Type(QStringLiteral("$VALUE"));
    Click("Btn_OK");
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("Error row 1!! [MQTT Publish] Template not Correct, Check the Keywords")});
}

TEST_F(TopicEditor, AutoSizeShowsTheWholeCaptionAndTheWholeWidestCell)
{
    Open();
    state.Double_Click_Auto_Size = true;
    Topic_Table_Model& pub = editor->Publish_Model();
    state.Strings.Set(738, QStringLiteral("Dimensione del valore in byte"));
    editor->Set_Lang();
    pub.Set_Cell(2, Publish_Col::Dimension, QStringLiteral("4"));
    pub.Set_Cell(9, Publish_Col::Mnemonic, QStringLiteral("a description much wider than the caption of its column"));
    pub.Set_Cell(3, Publish_Col::Template, QStringLiteral("short line\n{\"a\":$VALUE$, \"b\":\"the wider line\"}"));

    // Whether a text shows whole in a header section or a cell of the given width, measured as the
    // style lays them out when it paints.
    QHeaderView* header = Pub().horizontalHeader();
    const auto caption_fits = [&](int column, int width) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.rect = QRect(0, 0, width, header->height());
        option.section = column;
        option.text = pub.headerData(column, Qt::Horizontal).toString();
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        return QFontMetricsF(header->font()).horizontalAdvance(option.text) <= label.width();
    };
    // A cell is drawn in the rectangle the table gives it (its column less the grid line), its text
    // inside the text rectangle less a focus margin at each end.
    const auto cell_fits = [&](const QString& line, int width) {
        const int column_width = Pub().columnWidth(Publish_Col::Mnemonic);
        Pub().setColumnWidth(Publish_Col::Mnemonic, width);
        QStyleOptionViewItem option;
        option.initFrom(Pub().viewport());
        option.features = QStyleOptionViewItem::HasDisplay;
        option.text = line;
        option.rect = Pub().visualRect(pub.index(0, Publish_Col::Mnemonic));
        Pub().setColumnWidth(Publish_Col::Mnemonic, column_width);
        const QRect text = Pub().style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &Pub());
        const int margin = Pub().style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, &Pub()) + 1;
        return QFontMetricsF(option.font).horizontalAdvance(line) <= text.width() - 2 * margin;
    };

    pub.Set_Cell(1, Publish_Col::Topic, QStringLiteral("plant/a"));
    const struct {
        int column;
        QString widest_line; // empty: the caption is the widest
    } cases[] = {
        {Publish_Col::Topic, QStringLiteral("plant/a")},
        {Publish_Col::Dimension, {}},
        {Publish_Col::On_Timer, {}},
        {Publish_Col::Mnemonic, pub.Cell(9, Publish_Col::Mnemonic)},
        {Publish_Col::Template, QStringLiteral("{\"a\":$VALUE$, \"b\":\"the wider line\"}")},
    };
    for (const auto& c : cases) {
        Pub().setColumnWidth(c.column, 20);
        Double_Click_Header(Pub(), c.column);
        const int width = Pub().columnWidth(c.column);
        EXPECT_TRUE(caption_fits(c.column, width)) << "column " << c.column << ", width " << width;
        if (!c.widest_line.isEmpty()) {
            EXPECT_TRUE(cell_fits(c.widest_line, width)) << "column " << c.column << ", width " << width;
        }
        // Fitted, not merely widened: a few pixels less and something no longer shows whole.
        const bool tight =
            c.widest_line.isEmpty() ? !caption_fits(c.column, width - 4) : !cell_fits(c.widest_line, width - 4);
        EXPECT_TRUE(tight) << "column " << c.column << ", width " << width;
    }
}

TEST(TopicTemplate, CaptionsKeywordTableAndText)
{
    Program_State state;
    Topic_Template_Dialog dialog(state);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Set Topic"));
    EXPECT_EQ(dialog.size(), QSize(635, 396));
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("ASG_Keywords"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Description of Keyword"));
    EXPECT_EQ(table->columnWidth(0), 200);

    const struct {
        int topic_template;
        const char* caption;
    } cases[] = {{1, "Set Template"}, {0, "Set Topic"}, {2, "Set Template"}};
    for (const auto& c : cases) {
        dialog.TopicTemplate = c.topic_template;
        table->setRowCount(3);
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("left over")));
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("L_SW_Desc"))->text(), QString::fromUtf8(c.caption));
        ASSERT_EQ(table->rowCount(), 1);
        EXPECT_EQ(table->item(0, 0)->text(), QString());
        EXPECT_TRUE(table->item(0, 0)->flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(table->item(0, 1)->flags() & Qt::ItemIsEditable);
        // No bare strip right of the description column.
        EXPECT_EQ(table->columnViewportPosition(1) + table->columnWidth(1), table->viewport()->width());
        dialog.reject();
    }

    dialog.Set_Template_Text(QStringLiteral("x\r\ny"));
    EXPECT_EQ(dialog.Template_Text(), QStringLiteral("x\r\ny"));
    dialog.Set_Template_Text(QString());
    EXPECT_EQ(dialog.Template_Text(), QString());
}

} // namespace
} // namespace kt
