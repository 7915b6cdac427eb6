// SPDX-License-Identifier: MIT
#include <QDir>

#include "cli/cli_command.h"
#include "cli/topic_sheet_arguments.h"
#include "storage/atomic_save.h"
#include "storage/bounded_file.h"
#include "sheets/topic_csv.h"
#include "topics/topic_document.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Exports one section of a configuration folder's topic document as CSV, either to a file or to
// standard output.
int Run_Export_Topics(const QStringList& args)
{
    Topic_Sheet_Arguments arguments;
    if (const QString usage = Parse_Topic_Sheet_Arguments(args, true, arguments); !usage.isEmpty())
        return Usage_Error(usage);
    // A configuration folder that is a link could lead anywhere: nothing is read from it.
    if (const QString refused = Linked_Folder_Refusal(arguments.conf_dir); !refused.isEmpty()) {
        Write_Error_Line(refused);
        return Exit_Refused;
    }

    const QString document = QDir(arguments.conf_dir).filePath(Topic_Document_Name);
    // Load_Topic_File fills both tables at once, even though only the section asked for is
    // exported.
    Topic_Table_Data publish(Topic_Table_Kind::Publish);
    Topic_Table_Data subscribe(Topic_Table_Kind::Subscribe);
    const Topic_Read_Result read = Load_Topic_File(document, publish, subscribe);
    if (!read.Ok()) {
        Write_Error_Line(read.error);
        return Exit_Refused;
    }
    // Warnings are reported on the error stream but do not stop the export.
    for (const QString& warning : read.warnings)
        Write_Error_Line(warning);

    const Topic_Table_Data& table = arguments.section == Topic_Table_Kind::Publish ? publish : subscribe;
    // Lines end in CRLF, and the separator comes from the arguments.
    const QByteArray csv = Export_Topic_Csv(table, Csv_Style{arguments.separator, QStringLiteral("\r\n"), true});
    // A CSV path of "-" writes the CSV alone to standard output. No summary line is added, so the
    // output stays pure CSV.
    if (arguments.csv == u"-") {
        Write_Out(csv);
        return Exit_Ok;
    }
    // Atomic_Save returns an empty string on success, or the error text on failure.
    if (const QString error = Atomic_Save(arguments.csv, csv); !error.isEmpty()) {
        Write_Error_Line(error);
        return Exit_Refused;
    }
    // The row count in the summary comes from the exported table. Rows_Word picks the wording to
    // match that count.
    const int rows = Topic_List_Length(table);
    Write_Out(cli_text::Topics_Written
                  .arg(QString::number(rows), Section_Name(arguments.section), Rows_Word(rows),
                       QDir::toNativeSeparators(arguments.csv))
                  .toUtf8());
    return Exit_Ok;
}

} // namespace

const Command Export_Topics_Command{"export-topics", cli_text::Export_Topics_Usage, Run_Export_Topics};

} // namespace kt::cli
