// SPDX-License-Identifier: MIT
#include <QDir>

#include <optional>

#include "cli/cli_command.h"
#include "common/bounded_file.h"
#include "compiler/image_dump.h"

namespace kt::cli {

namespace {

int Run_Dump(const QStringList& args)
{
    bool json = false;
    std::optional<Bank_Kind> kind;
    QString path;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else if (a == u"--bank1")
            kind = Bank_Kind::Bank1;
        else if (a == u"--bank2")
            kind = Bank_Kind::Bank2;
        else if (a.startsWith(u"-") && a != u"-")
            return Usage_Error(QStringLiteral("unknown option %1").arg(a));
        else if (path.isEmpty())
            path = a;
        else
            return Usage_Error(QStringLiteral("one file only"));
    }
    if (path.isEmpty())
        return Usage_Error(QStringLiteral("dump needs a file"));
    const File_Read read = Read_Bounded_File(path);
    if (read.status != File_Read_Status::Ok) {
        Write_Error_Line(QStringLiteral("cannot read %1: %2")
                             .arg(QDir::toNativeSeparators(path), read.status == File_Read_Status::Absent
                                                                      ? QStringLiteral("it does not exist")
                                                                      : read.error));
        return Exit_Refused;
    }
    const QByteArray& bytes = read.bytes;
    if (!kind)
        kind = Guess_Bank_Kind(path, bytes);
    const Image_Dump dump = *kind == Bank_Kind::Bank1 ? Dump_Bank1(bytes) : Dump_Bank2(bytes);
    Write_Out(json ? Dump_Json(dump) : Dump_Text(dump).toUtf8());
    return Exit_Ok;
}

} // namespace

const Command Dump_Command{"dump",
                           "  kt40518-cli dump [--json] [--bank1|--bank2] FILE\n"
                           "      Decodes bank1.bin or bank2.bin into named fields with their offsets; the kind\n"
                           "      comes from the file name, else from the content.\n",
                           Run_Dump};

} // namespace kt::cli
