// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>

#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "compiler/compile_pipeline.h"
#include "text/string_table.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Reads the options first and exits early on any usage problem. It then compiles ParGen.xml and
// MQTT_Set_Topic.xml from the configuration folder, passing --out through, and prints one line for
// each bank file written. Any compile error is printed and ends the command with Exit_Refused.
int Run_Compile(const QStringList& args)
{
    QString conf_dir;
    QString out_dir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--out") {
            // A bare --out must be followed by a value. The index is moved past that value, so the
            // output folder is never also taken as the configuration folder.
            if (i + 1 >= args.size())
                return Usage_Error(cli_text::Out_Needs_Folder);
            out_dir = args[++i];
            if (out_dir.isEmpty())
                return Usage_Error(cli_text::Out_Needs_Folder);
        } else if (a.startsWith(u"--out=")) {
            // Six is the length of "--out=", so "--out=build" gives "build".
            out_dir = a.mid(6);
            if (out_dir.isEmpty())
                return Usage_Error(cli_text::Out_Needs_Folder);
        } else if (const int code = Take_Folder_Argument(a, conf_dir); code >= 0) {
            return code;
        }
    }
    if (const int code = Check_Folder_Argument(conf_dir, "compile"); code >= 0)
        return code;

    const QDir dir(conf_dir);
    const String_Table strings;
    const Compile_Outcome outcome =
        Compile_Configuration(conf_dir, dir.filePath(QStringLiteral("ParGen.xml")),
                              dir.filePath(QStringLiteral("MQTT_Set_Topic.xml")), strings, out_dir);
    if (!outcome.ok) {
        Write_Error_Line(outcome.error);
        return Exit_Refused;
    }
    // Each file's size is read back from disk after compiling, so the printed number is the size
    // of the file as written.
    const auto line = [](const QString& path) {
        return cli_text::Written_File_Line.arg(Escape_Control_Characters(QDir::toNativeSeparators(path)))
            .arg(QFileInfo(path).size());
    };
    Write_Out((line(outcome.bank1_path) + line(outcome.bank2_path)).toUtf8());
    return Exit_Ok;
}

} // namespace

const Command Compile_Command{"compile", cli_text::Compile_Usage, Run_Compile};

} // namespace kt::cli
