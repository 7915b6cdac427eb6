// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include "check/configuration_check.h"
#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "compiler/configuration.h"
#include "storage/bounded_file.h"
#include "text/string_table.h"
#include "topics/topic_document.h"

namespace kt::cli {

namespace {

int Run_Check(const QStringList& args)
{
    QString conf_dir;
    bool json = false;
    bool strict = false;
    for (const QString& a : args) {
        if (a == u"--json") {
            json = true;
        } else if (a == u"--strict") {
            strict = true;
        } else if (const int code = Take_Folder_Argument(a, conf_dir); code >= 0) {
            return code;
        }
    }
    if (const int code = Check_Folder_Argument(conf_dir, "check"); code >= 0)
        return code;

    const QDir dir(conf_dir);
    const QString par_gen_name = QStringLiteral("ParGen.xml");
    const String_Table strings;
    const Loaded_Configuration configuration(dir.filePath(par_gen_name), dir.filePath(Topic_Document_Name));
    // A document the storage layer refuses is refused here as every command refuses it: there is
    // nothing to check in it.
    bool refused = false;
    for (const Configuration_Document* document : {&configuration.Par_Gen(), &configuration.Topics()}) {
        if (document->status == File_Read_Status::Failed) {
            Write_Error_Line(Read_Refusal(document->path, document->read_error));
            refused = true;
        }
    }
    if (refused)
        return Exit_Refused;
    const Findings findings = Check_Configuration(configuration, strings);
    if (json) {
        Write_Out(Findings_Json(findings, strings, par_gen_name, Topic_Document_Name));
    } else {
        // One line per finding in the form file:section:row:column: severity: text, no prefix, so
        // that editors and scripts read them as they read a compiler's messages.
        QByteArray lines;
        for (const Finding& f : findings)
            lines += Finding_Line(f, strings, par_gen_name, Topic_Document_Name).toUtf8() + '\n';
        std::fwrite(lines.constData(), 1, static_cast<size_t>(lines.size()), stderr);
    }
    const Finding_Counts counts = Count_Findings(findings);
    if (counts.errors > 0 || (strict && counts.warnings > 0))
        return Exit_Refused;
    return Exit_Ok;
}

} // namespace

const Command Check_Command{Check_Name, Check_Usage, Run_Check};

} // namespace kt::cli
