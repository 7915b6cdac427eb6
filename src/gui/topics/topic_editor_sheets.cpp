// SPDX-License-Identifier: MIT
// The topic editor's Import... and Export...: the table shown to and from a CSV file.
#include <QDir>
#include <QFileDialog>
#include <QToolButton>

#include "gui/common/qt_message_boxes.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "sheets/csv.h"
#include "sheets/topic_csv.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor.h"
#include "gui/topics/topic_table_view.h"
#include "text/text_ids.h"

namespace kt {

namespace {

// Opens the save or open dialog in State.Conf_Dir with the sheet filter; a cancelled dialog
// returns an empty string, which both callers take as nothing to do.
QString Ask_For_File(QWidget* parent, const Program_State& state, bool save)
{
    const QString caption = state.Str(save ? text::Sheet_Export_Caption : text::Sheet_Import_Caption);
    const QString filter = state.Str(text::Sheet_File_Filter);
    return save ? QFileDialog::getSaveFileName(parent, caption, state.Conf_Dir, filter)
                : QFileDialog::getOpenFileName(parent, caption, state.Conf_Dir, filter);
}

} // namespace

void Topic_Editor::Set_Sheet_Texts()
{
    Import_Button->setText(State.Str(text::Sheet_Import_Button));
    Import_Button->setToolTip(State.Str(text::Sheet_Import_Hint));
    Export_Button->setText(State.Str(text::Sheet_Export_Button));
    Export_Button->setToolTip(State.Str(text::Sheet_Export_Hint));
}

void Topic_Editor::Import_Sheet()
{
    Run_Guarded(Boxes, [&] {
        // Called before the shown table's model is read or replaced, so both actions start from
        // what the table holds at that moment.
        Commit_Editors();
        Topic_Table_View& table = Shown_Table();
        Topic_Table_Model& model = *table.Topic_Model();
        // Choose_Sheet_File, when set, takes the place of the dialog, with false asking for a file
        // to open; an empty path ends the import with no message.
        const QString path = Choose_Sheet_File ? Choose_Sheet_File(false) : Ask_For_File(this, State, false);
        if (path.isEmpty())
            return;
        const QString shown = QDir::toNativeSeparators(path);
        QString error;
        // Failure comes back through error, not the return value; any non-empty error stops here,
        // before parsing.
        const QByteArray bytes = Read_Sheet_File(path, error);
        if (!error.isEmpty()) {
            Boxes.Error(Read_Refusal(path, error));
            return;
        }
        // The file is parsed for the kind of the shown table; on problems the table is left as it
        // was and every problem is listed under the file name.
        Topic_Csv_Import imported = Import_Topic_Csv(bytes, model.Kind());
        if (!imported.Ok()) {
            Boxes.Error(State.Str(text::Sheet_Not_Imported).arg(shown) + u'\n' +
                        Sheet_Problem_List(imported.problems, State.Strings));
            return;
        }
        const QString page =
            State.Str(model.Kind() == Topic_Table_Kind::Publish ? text::Publish_Table : text::Subscribe_Table);
        // Declining leaves both the table and its stored style unchanged; the question names the
        // page, the row count and the native path.
        if (!Boxes.Confirm(State.Str(Sheet_Count_Text(text::Sheet_Replace_Rows, imported.rows))
                               .arg(page, QString::number(imported.rows), shown)))
            return;
        // Slot 0 holds the Publish table's style and slot 1 the other; Export_Sheet uses the same
        // mapping, so an export writes in the style of the last file imported into that table.
        const int index = model.Kind() == Topic_Table_Kind::Publish ? 0 : 1;
        Sheet_Style[index] = imported.style;
        model.Replace_Data(std::move(imported.table));
        // Row 1, column 1 is the first data row in the first column after the numbering.
        table.Set_Current_Cell({1, 1});
    });
}

void Topic_Editor::Export_Sheet()
{
    Run_Guarded(Boxes, [&] {
        Commit_Editors();
        const Topic_Table_Model& model = *Shown_Table().Topic_Model();
        // true asks for a path to save to.
        const QString path = Choose_Sheet_File ? Choose_Sheet_File(true) : Ask_For_File(this, State, true);
        if (path.isEmpty())
            return;
        const int index = model.Kind() == Topic_Table_Kind::Publish ? 0 : 1;
        const QByteArray csv = Export_Topic_Csv(model.Data(), Sheet_Style[index]);
        const QString shown = QDir::toNativeSeparators(path);
        // The storage layer's refusal, as every refused write reads.
        if (const QString error = Atomic_Save(path, csv); !error.isEmpty()) {
            Boxes.Error(error);
            return;
        }
        // The count in the message comes from Topic_List_Length, not from the table's fixed number
        // of rows.
        const int rows = Topic_List_Length(model.Data());
        Boxes.Information(State.Str(Sheet_Count_Text(text::Sheet_Exported, rows)).arg(QString::number(rows), shown));
    });
}

} // namespace kt
