// SPDX-License-Identifier: MIT
#include <QDir>

#include "cli/cli_command.h"
#include "cli/topic_sheet_arguments.h"
#include "sheets/csv.h"
#include "storage/bounded_file.h"
#include "sheets/topic_csv.h"
#include "text/string_table.h"
#include "topics/topic_document.h"
#include "text/text_ids.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// At most this many lines name the problems of a sheet; the last of them says how many more there are.
constexpr qsizetype Problem_Lines_Shown = 20;

// The first row below the stored ones that still holds a value, 0 when none: writing the document
// would leave it out.
int Row_Left_Out(const Topic_Table_Data& table)
{
    const QList<Topic_Column>& columns = Topic_Columns(table.Kind());
    for (int row = Topic_List_Length(table) + 1; row <= Topic_Data_Rows; ++row) {
        for (int c = 1; c < columns.size(); ++c) {
            if (columns.at(c).attribute && !table.Cell(row, c).isEmpty())
                return row;
        }
    }
    return 0;
}

int Run_Import_Topics(const QStringList& args)
{
    Topic_Sheet_Arguments arguments;
    if (const QString usage = Parse_Topic_Sheet_Arguments(args, false, arguments); !usage.isEmpty())
        return Usage_Error(usage);
    // A configuration folder that is a link could lead anywhere: nothing is read from it.
    if (const QString refused = Linked_Folder_Refusal(arguments.conf_dir); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }
    const String_Table strings;

    QString error;
    const QByteArray bytes = Read_Sheet_File(arguments.csv, error);
    if (!error.isEmpty()) {
        Write_Error_Line(Read_Refusal(arguments.csv, error));
        return Exit_Refused;
    }

    const QString document = QDir(arguments.conf_dir).filePath(Topic_Document_Name);
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    const Topic_Read_Result read = Load_Topic_File(document, publish, subscribe);
    // Writing a document that was not read whole would lose the rest of it.
    if (read.refused) {
        Write_Error_Line(read.error);
        return Exit_Refused;
    }
    if (!read.Ok() || !read.warnings.isEmpty()) {
        Write_Error_Line((read.Ok() ? read.warnings.join(u' ') : read.error) + cli_text::Nothing_Changed_Suffix);
        return Exit_Refused;
    }
    Topic_Table_Data& other = arguments.section == Topic_Table_Kind::Publish ? subscribe : publish;
    if (const int row = Row_Left_Out(other); row != 0) {
        Write_Error_Line(cli_text::Row_After_Empty_Topic.arg(QDir::toNativeSeparators(document))
                             .arg(row)
                             .arg(Section_Name(other.Kind())));
        return Exit_Refused;
    }

    Topic_Csv_Import imported = Import_Topic_Csv(bytes, arguments.section);
    if (!imported.Ok()) {
        // A sheet that is not a topic table at all (thousands of unknown columns) is told in a
        // screenful: the first problems, then how many more there are.
        const QString shown = QDir::toNativeSeparators(arguments.csv) + QStringLiteral(": ");
        const qsizetype count = imported.problems.size();
        const qsizetype listed = count > Problem_Lines_Shown ? Problem_Lines_Shown - 1 : count;
        for (qsizetype i = 0; i < listed; ++i)
            Write_Error_Line(shown + Sheet_Problem_Text(imported.problems[i], strings));
        if (const qsizetype more = count - listed; more > 0)
            Write_Error_Line(shown + strings[Sheet_Count_Text(text::Sheet_More_Problems, more)].arg(more));
        return Exit_Refused;
    }
    // What the device will do with the new rows: reported, never refused, as in the topic editor.
    for (const QString& line : Import_Finding_Lines(imported, other, strings))
        Write_Error_Line(QDir::toNativeSeparators(arguments.csv) + QStringLiteral(": ") + line);
    Topic_Table_Data& target = arguments.section == Topic_Table_Kind::Publish ? publish : subscribe;
    target = std::move(imported.table);
    if (const QString saved = Save_Topic_Document(document, publish, subscribe); !saved.isEmpty()) {
        Write_Error_Line(saved);
        return Exit_Refused;
    }
    Write_Out(cli_text::Topics_Imported
                  .arg(QString::number(imported.rows), Section_Name(arguments.section), Rows_Word(imported.rows),
                       QDir::toNativeSeparators(document))
                  .toUtf8());
    return Exit_Ok;
}

} // namespace

const Command Import_Topics_Command{"import-topics", cli_text::Import_Topics_Usage, Run_Import_Topics};

} // namespace kt::cli
