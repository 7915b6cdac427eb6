// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include "broker/certificate_fingerprint.h"
#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "common/escaped_text.h"
#include "storage/bounded_file.h"
#include "compiler/compile_pipeline.h"
#include "compiler/configuration.h"
#include "compiler/image_diff.h"
#include "text/string_table.h"
#include "cli/cli_texts.h"

namespace kt::cli {

namespace {

// Reading and compiling failures are not differences: they end the command with this code.
constexpr int Exit_Cannot_Compare = Exit_Usage;

// Reads a file through the storage layer; error names the file and why when it cannot be read.
// absent_ok: a file that does not exist is no error (nullopt, error empty).
std::optional<QByteArray> Read_File(const QString& path, QString& error, bool absent_ok = false)
{
    // Bounded reading reports Ok, Absent or another status. Only Ok yields bytes.
    File_Read read = Read_Bounded_File(path);
    if (read.status == File_Read_Status::Ok)
        return std::move(read.bytes);
    if (read.status == File_Read_Status::Absent && absent_ok)
        return std::nullopt;
    // A missing file gets the fixed "does not exist" text. Any other failure passes on the reason
    // the storage layer gave.
    error = Read_Refusal(path, read.status == File_Read_Status::Absent ? cli_text::Does_Not_Exist : read.error);
    return std::nullopt;
}

// The images a configuration folder compiles into, in memory; nothing is written.
std::optional<Bank_Images> Compile_Folder(const QString& folder, QString& error)
{
    const QDir dir(folder);
    const Loaded_Configuration configuration(dir.filePath(QStringLiteral("ParGen.xml")),
                                             dir.filePath(QStringLiteral("MQTT_Set_Topic.xml")));
    // Both documents are checked before Built(), so that an unreadable file is reported with its
    // own path rather than as a compile error.
    for (const Configuration_Document* document : {&configuration.Par_Gen(), &configuration.Topics()}) {
        if (document->status == File_Read_Status::Failed) {
            error = Read_Refusal(document->path, document->read_error);
            return std::nullopt;
        }
    }
    const Build_Outcome& built = configuration.Built();
    if (!built.ok) {
        const String_Table strings;
        // The folder is put first so that, of the two folders compared, the one that failed is
        // named.
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder),
                                             Format_Compile_Error(built.error, strings,
                                                                  dir.filePath(QStringLiteral("ParGen.xml")),
                                                                  dir.filePath(QStringLiteral("MQTT_Set_Topic.xml"))));
        return std::nullopt;
    }
    return built.images;
}

// Each diff line and each problem is prefixed with the diff's kind, so bank1 and bank2 output can
// be told apart once concatenated. Problem texts are escaped before printing.
QByteArray Text_Of(const Image_Diff& diff, const Diff_Output& output)
{
    QByteArray out;
    for (const QString& line : Diff_Lines(diff, output))
        out += (diff.kind + QStringLiteral(": ") + line + u'\n').toUtf8();
    for (const QString& problem : diff.problems)
        out += (diff.kind + cli_text::Problem_Separator + Escape_Control_Characters(problem) + u'\n').toUtf8();
    return out;
}

int Run_Diff(const QStringList& args)
{
    bool json = false;
    Diff_Output output;
    // The certificate fingerprints are handed to the diff output, for use when shaping its text
    // and JSON.
    output.fingerprints = Certificate_Fingerprints;
    std::optional<Bank_Kind> kind;
    QStringList paths;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else if (a == u"--show-secrets")
            output.secrets = Secrets::Shown;
        else if (a == u"--bank1")
            kind = Bank_Kind::Bank1;
        else if (a == u"--bank2")
            kind = Bank_Kind::Bank2;
        else if (a.startsWith(u"-") && a != u"-")
            return Usage_Error(cli_text::Unknown_Option.arg(a));
        else
            paths.append(a);
    }
    if (paths.size() != 2)
        return Usage_Error(cli_text::Diff_Needs_Two);
    // A link could lead anywhere: nothing is read through one. A refused argument is no
    // difference: exit 2, never the 1 of "they differ".
    for (const QString& path : paths) {
        if (const QString refused = Linked_Folder_Refusal(path); !refused.isEmpty()) {
            Write_Error_Line(refused);
            return Exit_Cannot_Compare;
        }
    }
    // Both paths must be folders or both must be files. A folder against a file is a usage error.
    const bool folders = QFileInfo(paths[0]).isDir();
    if (folders != QFileInfo(paths[1]).isDir())
        return Usage_Error(cli_text::Diff_Not_One_Of_Each);
    QString error;

    if (folders) {
        // --bank1 and --bank2 pick how an image file is read. Folders always compile into both
        // banks, so the options make no sense there.
        if (kind)
            return Usage_Error(cli_text::Banks_Are_For_Images);
        const std::optional<Bank_Images> before = Compile_Folder(paths[0], error);
        // The second folder is only compiled when the first succeeded. This keeps the shared error
        // string holding the first failure instead of overwriting it.
        const std::optional<Bank_Images> after = before ? Compile_Folder(paths[1], error) : std::nullopt;
        if (!after) {
            Write_Error_Line(error);
            return Exit_Cannot_Compare;
        }
        const Image_Diff d1 = Diff_Bank1(before->bank1, after->bank1);
        const Image_Diff d2 = Diff_Bank2(before->bank2, after->bank2);
        // The folders count as equal only when both bank images match.
        const bool equal = d1.Equal() && d2.Equal();
        if (json) {
            Write_Out(QJsonDocument(QJsonObject{{QStringLiteral("equal"), equal},
                                                {QStringLiteral("bank1"), Diff_Json(d1, output)},
                                                {QStringLiteral("bank2"), Diff_Json(d2, output)}})
                          .toJson(QJsonDocument::Indented));
        } else {
            Write_Out(Text_Of(d1, output) + Text_Of(d2, output));
        }
        return equal ? Exit_Ok : Exit_Refused;
    }

    const std::optional<QByteArray> before = Read_File(paths[0], error);
    // The same short-circuit as for folders applies: a failed first read leaves its error
    // untouched.
    const std::optional<QByteArray> after = before ? Read_File(paths[1], error) : std::nullopt;
    if (!after) {
        Write_Error_Line(error);
        return Exit_Cannot_Compare;
    }
    if (!kind) {
        // Without an explicit bank option, each file's kind is guessed separately, from its name
        // and contents. A bank1 image against a bank2 image is refused rather than compared.
        const Bank_Kind k0 = Guess_Bank_Kind(paths[0], *before).kind;
        const Bank_Kind k1 = Guess_Bank_Kind(paths[1], *after).kind;
        if (k0 != k1)
            return Usage_Error(cli_text::Images_Not_One_Kind.arg(QDir::toNativeSeparators(paths[0]),
                                                                 QDir::toNativeSeparators(paths[1])));
        kind = k0;
    }
    const Image_Diff diff = Diff_Images(*kind, *before, *after);
    // The exit code follows the diff alone. Exit_Ok means equal, and Exit_Refused means they
    // differ.
    Write_Out(json ? QJsonDocument(Diff_Json(diff, output)).toJson(QJsonDocument::Indented) : Text_Of(diff, output));
    return diff.Equal() ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Diff_Command{Diff_Name, Diff_Usage, Run_Diff};

} // namespace kt::cli
