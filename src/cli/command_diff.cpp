// SPDX-License-Identifier: MIT
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include "cli/cli_command.h"
#include "compiler/compile_pipeline.h"
#include "compiler/image_diff.h"
#include "text/string_table.h"

namespace kt::cli {

namespace {

// Reading and compiling failures are not differences: they end the command with this code.
constexpr int Exit_Cannot_Compare = Exit_Usage;

std::optional<QByteArray> Read_File(const QString& path, QString& error)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2")
                    .arg(QDir::toNativeSeparators(path), QFileInfo(path).exists() && !QFileInfo(path).isFile()
                                                             ? QStringLiteral("not a regular file")
                                                             : file.errorString());
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    return bytes;
}

// The images a configuration folder compiles into, in memory; nothing is written.
std::optional<Bank_Images> Compile_Folder(const QString& folder, QString& error)
{
    const QDir dir(folder);
    Compile_Documents documents;
    for (const auto& [name, slot] : {std::pair{QStringLiteral("ParGen.xml"), &documents.par_gen},
                                     std::pair{QStringLiteral("MQTT_Set_Topic.xml"), &documents.topics}}) {
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path))
            continue;
        *slot = Read_File(path, error);
        if (!*slot)
            return std::nullopt;
    }
    const Build_Outcome built = Build_Bank_Images(documents);
    if (!built.ok) {
        const String_Table strings;
        error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder),
                                             Format_Compile_Error(built.error, strings,
                                                                  dir.filePath(QStringLiteral("ParGen.xml")),
                                                                  dir.filePath(QStringLiteral("MQTT_Set_Topic.xml"))));
        return std::nullopt;
    }
    return built.images;
}

QByteArray Text_Of(const Image_Diff& diff)
{
    QByteArray out;
    for (const QString& line : Diff_Lines(diff))
        out += (diff.kind + QStringLiteral(": ") + line + u'\n').toUtf8();
    for (const QString& problem : diff.problems)
        out += (diff.kind + QStringLiteral(": problem: ") + problem + u'\n').toUtf8();
    return out;
}

int Run_Diff(const QStringList& args)
{
    bool json = false;
    std::optional<Bank_Kind> kind;
    QStringList paths;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else if (a == u"--bank1")
            kind = Bank_Kind::Bank1;
        else if (a == u"--bank2")
            kind = Bank_Kind::Bank2;
        else if (a.startsWith(u"-") && a != u"-")
            return Usage_Error(QStringLiteral("unknown option %1").arg(a));
        else
            paths.append(a);
    }
    if (paths.size() != 2)
        return Usage_Error(QStringLiteral("diff needs two images or two configuration folders"));
    const bool folders = QFileInfo(paths[0]).isDir();
    if (folders != QFileInfo(paths[1]).isDir())
        return Usage_Error(QStringLiteral("diff compares two images or two configuration folders, not one of each"));
    QString error;

    if (folders) {
        if (kind)
            return Usage_Error(QStringLiteral("--bank1 and --bank2 are for images"));
        const std::optional<Bank_Images> before = Compile_Folder(paths[0], error);
        const std::optional<Bank_Images> after = before ? Compile_Folder(paths[1], error) : std::nullopt;
        if (!after) {
            Write_Error_Line(error);
            return Exit_Cannot_Compare;
        }
        const Image_Diff d1 = Diff_Bank1(before->bank1, after->bank1);
        const Image_Diff d2 = Diff_Bank2(before->bank2, after->bank2);
        const bool equal = d1.Equal() && d2.Equal();
        if (json) {
            Write_Out(QJsonDocument(QJsonObject{{QStringLiteral("equal"), equal},
                                                {QStringLiteral("bank1"), Diff_Json(d1)},
                                                {QStringLiteral("bank2"), Diff_Json(d2)}})
                          .toJson(QJsonDocument::Indented));
        } else {
            Write_Out(Text_Of(d1) + Text_Of(d2));
        }
        return equal ? Exit_Ok : Exit_Refused;
    }

    const std::optional<QByteArray> before = Read_File(paths[0], error);
    const std::optional<QByteArray> after = before ? Read_File(paths[1], error) : std::nullopt;
    if (!after) {
        Write_Error_Line(error);
        return Exit_Cannot_Compare;
    }
    if (!kind) {
        const Bank_Kind k0 = Guess_Bank_Kind(paths[0], *before).kind;
        const Bank_Kind k1 = Guess_Bank_Kind(paths[1], *after).kind;
        if (k0 != k1)
            return Usage_Error(QStringLiteral("%1 and %2 are not images of one kind (give --bank1 or --bank2)")
                                   .arg(QDir::toNativeSeparators(paths[0]), QDir::toNativeSeparators(paths[1])));
        kind = k0;
    }
    const Image_Diff diff = Diff_Images(*kind, *before, *after);
    Write_Out(json ? QJsonDocument(Diff_Json(diff)).toJson(QJsonDocument::Indented) : Text_Of(diff));
    return diff.Equal() ? Exit_Ok : Exit_Refused;
}

} // namespace

const Command Diff_Command{
    "diff",
    "  kt40518-cli diff [--json] [--bank1|--bank2] A B\n"
    "      The differences by field between two images, or between the images two configuration\n"
    "      folders compile into (nothing is written). Exit 0 when equal, 1 when they differ, 2 on a\n"
    "      usage error or when a file cannot be read or a folder cannot be compiled.\n",
    Run_Diff};

} // namespace kt::cli
