// SPDX-License-Identifier: MIT
#include "cli/cli_command.h"
#include "languages/language_file.h"
#include "text/string_table.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Prints the template built from a default string table, with no language loaded, to standard
// output; any argument at all is a usage error, so the output never depends on the command line.
int Run_Language_Template(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage_Error(cli_text::Template_Takes_No_Arguments);
    const String_Table strings;
    Write_Out(Language_Template(strings).toUtf8());
    return Exit_Ok;
}

} // namespace

const Command Language_Template_Command{"lng-template", cli_text::Language_Template_Usage, Run_Language_Template};

} // namespace kt::cli
