// SPDX-License-Identifier: MIT
#include <QDir>

#include <optional>

#include "cli/cli_command.h"
#include "storage/bounded_file.h"
#include "compiler/image_dump.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Reads one image file and dumps it as text or JSON. The bank kind comes from --bank1 or --bank2,
// or else is guessed from the file. The result records how the kind was chosen.
int Run_Dump(const QStringList& args)
{
    bool json = false;
    Dump_Output output;
    std::optional<Bank_Kind> kind;
    QString path;
    for (const QString& a : args) {
        if (a == u"--json") {
            json = true;
        } else if (a == u"--show-secrets") {
            output.secrets = Secrets::Shown;
        } else if (a == u"--bank1" || a == u"--bank2") {
            // Repeating the same bank option is accepted. Giving both --bank1 and --bank2 is
            // refused, whatever their order.
            const Bank_Kind asked = a == u"--bank1" ? Bank_Kind::Bank1 : Bank_Kind::Bank2;
            if (kind && *kind != asked)
                return Usage_Error(cli_text::Banks_Exclude_Each_Other);
            kind = asked;
        } else if (a.startsWith(u"-") && a != u"-")
            return Usage_Error(cli_text::Unknown_Option.arg(a));
        else if (path.isEmpty())
            path = a;
        else
            return Usage_Error(cli_text::One_File_Only);
    }
    if (path.isEmpty())
        return Usage_Error(cli_text::Dump_Needs_File);
    const File_Read read = Read_Bounded_File(path);
    if (read.status != File_Read_Status::Ok) {
        Write_Error_Line(
            Read_Refusal(path, read.status == File_Read_Status::Absent ? cli_text::Does_Not_Exist : read.error));
        // An unreadable file, including one that is absent, ends the command before any dump is
        // attempted.
        return Exit_Refused;
    }
    const QByteArray& bytes = read.bytes;
    // An explicit option overrides guessing, and Option is recorded as the reason. Otherwise
    // Guess_Bank_Kind supplies both the kind and the reason.
    const Bank_Guess guess = kind ? Bank_Guess{*kind, Kind_Reason::Option} : Guess_Bank_Kind(path, bytes);
    Image_Dump dump = guess.kind == Bank_Kind::Bank1 ? Dump_Bank1(bytes) : Dump_Bank2(bytes);
    // The reason is stored in the dump so both text and JSON output can show why this bank kind
    // was used.
    dump.chosen_by = Kind_Reason_Name(guess.reason);
    Write_Out(json ? Dump_Json(dump, output) : Dump_Text(dump, output).toUtf8());
    // A damaged image is a finding a script must not take for success.
    return dump.problems.isEmpty() ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Dump_Command{"dump", cli_text::Dump_Usage, Run_Dump};

} // namespace kt::cli
