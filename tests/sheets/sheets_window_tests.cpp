// SPDX-License-Identifier: MIT
// The topic editor's Import... and Export... buttons, offscreen.
#include <QAbstractButton>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

#include "message_recorder.h"
#include "sheet_test_support.h"
#include "temp_folder.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_template_dialog.h"

namespace kt {
namespace {

using test::U;

// Drives the topic editor's Import... and Export... buttons offscreen and checks its messages,
// table cells and files. The fixture points the topic file into a temporary folder and hands the
// editor a Message_Recorder in place of message boxes. It also replaces Choose_Sheet_File with a
// lambda that records whether saving was asked and returns chosen, so a test sets chosen before
// each click. Members are built in declaration order: state comes before templates, which is made
// from it, and the editor is made in the constructor body once the file path is set.
class Topic_Editor_Sheets : public ::testing::Test {
  protected:
    Topic_Editor_Sheets()
    {
        state.MQTT_Set_Topic_File = folder.File(Topic_Document_Name);
        editor = std::make_unique<Topic_Editor>(state, boxes, templates);
        // save is false for an import and true for an export; an empty chosen stands for a
        // cancelled choice.
        editor->Choose_Sheet_File = [this](bool save) {
            asked.append(save);
            return chosen;
        };
    }

    // Buttons are found by object name, such as Btn_Import or Btn_OK.
    void Click(const char* button) { editor->findChild<QAbstractButton*>(QString::fromUtf8(button))->click(); }
    // Tab 1 shows the subscribe table, so import and export then act on it.
    void Show_Subscribe() { editor->findChild<QTabWidget*>(QStringLiteral("PC_MQTT_Topic"))->setCurrentIndex(1); }

    test::Temp_Folder folder;
    Program_State state;
    test::Message_Recorder boxes;
    Topic_Template_Dialog templates{state};
    std::unique_ptr<Topic_Editor> editor;
    QString chosen;
    QList<bool> asked;
};

// As a spreadsheet program saves it: semicolons, quoted line breaks, no byte-order mark, LF.
const QByteArray Spreadsheet =
    "Topic;Retained;QoS;DataType;Dimension;Position;IPAddress;Port;EthType;InputTemplate;"
    "Template;Mnemonic\n"
    "plant/+/cmd;;1;Int;4;10;;;;;\"{\"\"set\"\":$VALUE$;\r\n\"\"unit\"\":\"\"°C\"\"}\";Kessel 1\n"
    "plant/ä;N;2;String;20;30;;;;;\"two\nlines\";\"semi;colon\"\n";

TEST_F(Topic_Editor_Sheets, A_Spreadsheet_File_Imported_Waits_For_OK_And_Exports_Unchanged)
{
    folder.Write(QStringLiteral("in.csv"), Spreadsheet);
    editor->show();
    EXPECT_EQ(editor->findChild<QAbstractButton*>(QStringLiteral("Btn_Import"))->text(), U("Import..."));
    // The tooltip names the action's key.
    EXPECT_EQ(editor->findChild<QAbstractButton*>(QStringLiteral("Btn_Export"))->toolTip(),
              U("Write the rows of the table shown to a CSV file (Ctrl+E)"));
    const QByteArray document_before = folder.Read(Topic_Document_Name); // none yet
    Show_Subscribe();

    chosen = folder.File(QStringLiteral("in.csv"));
    Click("Btn_Import");
    // The only message is the question. The recorder answers yes unless Answer_Yes is set false,
    // so the rows are taken in.
    ASSERT_EQ(boxes.Messages.size(), 1) << boxes.Texts().join(u'\n').toStdString();
    EXPECT_EQ(boxes.Messages[0].kind, U("confirm"));
    EXPECT_TRUE(
        boxes.Messages[0].text.startsWith(U("Replace the rows of the table \"MQTT Subscribe\" with the 2 rows")));
    // Doubled quotes become single, and the quoted CRLF stays inside the cell.
    EXPECT_EQ(editor->Subscribe_Model().Cell(1, Subscribe_Col::Template), U("{\"set\":$VALUE$;\r\n\"unit\":\"°C\"}"));
    EXPECT_EQ(editor->Subscribe_Model().Cell(2, Subscribe_Col::Mnemonic), U("semi;colon"));
    // Only the two sheet rows are filled, and the publish table is not touched.
    EXPECT_EQ(editor->Subscribe_Model().Cell(3, Subscribe_Col::Topic), QString());
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), QString());
    // Nothing is written to disk before OK.
    EXPECT_EQ(folder.Read(Topic_Document_Name), document_before);

    boxes.Clear();
    chosen = folder.File(QStringLiteral("out.csv"));
    Click("Btn_Export");
    // One open request came from the import, then one save request from the export.
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    // The export keeps the style the import found (semicolons, LF line ends, no byte-order mark),
    // so the file comes back unchanged.
    EXPECT_EQ(folder.Read(QStringLiteral("out.csv")), Spreadsheet);
    EXPECT_EQ(boxes.Texts(), QStringList{U("2 rows written to ") + QDir::toNativeSeparators(chosen)});

    // OK writes the document, which loads back with the two subscribe rows.
    Click("Btn_OK");
    Topic_Table_Data pub(Topic_Table_Kind::Publish);
    Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
    ASSERT_TRUE(Load_Topic_File(state.MQTT_Set_Topic_File, pub, sub).Ok());
    EXPECT_EQ(Topic_List_Length(sub), 2);
    EXPECT_EQ(sub.Cell(2, Subscribe_Col::Topic), U("plant/ä"));
}

TEST_F(Topic_Editor_Sheets, A_Refused_Or_Declined_Import_Leaves_The_Table_As_It_Was)
{
    editor->show();
    editor->Publish_Model().Set_Cell(1, Publish_Col::Topic, U("kept"));

    folder.Write(QStringLiteral("bad.csv"), "Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic\n"
                                            "a,N,1,Int,3,0,m\n"
                                            "b,N,7,Float,4,0,m\n");
    chosen = folder.File(QStringLiteral("bad.csv"));
    // The sheet breaks two rules; both are listed in one error box, and nothing is imported.
    Click("Btn_Import");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].kind, U("error"));
    EXPECT_EQ(boxes.Messages[0].text,
              U("Nothing was imported from ") + QDir::toNativeSeparators(chosen) +
                  U(":\nLine 2, column 5 (Dimension): !! [MQTT Publish] Dimension must be equal to 1 or 2 or 4 or 8\n"
                    "Line 3, column 3 (QoS): \"7\" is not one of: 0, 1, 2"));
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), U("kept"));

    folder.Write(QStringLiteral("good.csv"),
                 "Topic,Retained,QoS,DataType,Dimension,Position,Mnemonic\na,N,1,Int,4,0,m\n");
    chosen = folder.File(QStringLiteral("good.csv"));
    boxes.Clear();
    // The recorder answers no to the question, so the valid sheet is declined.
    boxes.Answer_Yes = false;
    Click("Btn_Import");
    EXPECT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), U("kept"));

    boxes.Clear();
    chosen = folder.File(QStringLiteral("missing.csv"));
    // A file that does not exist gives an error naming the path.
    Click("Btn_Import");
    ASSERT_EQ(boxes.Messages.size(), 1);
    EXPECT_EQ(boxes.Messages[0].text,
              U("Cannot read ") + QDir::toNativeSeparators(chosen) + U(": the file does not exist"));

    // A cancelled file choice does nothing at all.
    boxes.Clear();
    // An empty path means the file choice was cancelled; neither button then shows anything.
    chosen.clear();
    Click("Btn_Import");
    Click("Btn_Export");
    EXPECT_TRUE(boxes.Messages.isEmpty());
    EXPECT_EQ(editor->Publish_Model().Cell(1, Publish_Col::Topic), U("kept"));
}

} // namespace
} // namespace kt
