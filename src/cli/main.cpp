// SPDX-License-Identifier: MIT
// kt40518-cli: compiles a configuration folder into its two device images, decodes an image,
// and prints the default string table as a language file.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <optional>

#include "app/program_state.h"
#include "compiler/compile_pipeline.h"
#include "compiler/image_dump.h"
#include "text/string_table.h"

namespace {

constexpr int Exit_Ok = 0;
constexpr int Exit_Refused = 1;
constexpr int Exit_Usage = 2;

const char Usage[] = "Usage:\n"
                     "  kt40518-cli compile CONFIG_DIR [--out DIR]\n"
                     "      Compiles ParGen.xml and MQTT_Set_Topic.xml of CONFIG_DIR into bank1.bin and\n"
                     "      bank2.bin, written into CONFIG_DIR/bin or DIR. Exit 0 when written, 1 when the\n"
                     "      compile is refused or cannot write (no file is written), 2 on a usage error.\n"
                     "  kt40518-cli dump [--json] [--bank1|--bank2] FILE\n"
                     "      Decodes bank1.bin or bank2.bin into named fields with their offsets; the kind\n"
                     "      comes from the file name, else from the content.\n"
                     "  kt40518-cli lng-template\n"
                     "      Prints the default string table as a language file.\n"
                     "  kt40518-cli --help | --version\n";

void Write_Out(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Errors go to standard error as exactly one line.
void Write_Error_Line(QString text)
{
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray bytes = QStringLiteral("kt40518-cli: %1\n").arg(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

int Usage_Error(const QString& why)
{
    Write_Error_Line(why);
    std::fputs(Usage, stderr);
    return Exit_Usage;
}

int Run_Compile(const QStringList& args)
{
    QString conf_dir;
    QString out_dir;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--out") {
            if (i + 1 >= args.size())
                return Usage_Error(QStringLiteral("--out needs a folder"));
            out_dir = args[++i];
            if (out_dir.isEmpty())
                return Usage_Error(QStringLiteral("--out needs a folder"));
        } else if (a.startsWith(u"--out=")) {
            out_dir = a.mid(6);
            if (out_dir.isEmpty())
                return Usage_Error(QStringLiteral("--out needs a folder"));
        } else if (a.startsWith(u"-") && a != u"-") {
            return Usage_Error(QStringLiteral("unknown option %1").arg(a));
        } else if (conf_dir.isEmpty()) {
            conf_dir = a;
        } else {
            return Usage_Error(QStringLiteral("one configuration folder only"));
        }
    }
    if (conf_dir.isEmpty())
        return Usage_Error(QStringLiteral("compile needs a configuration folder"));
    if (!QFileInfo(conf_dir).isDir())
        return Usage_Error(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(conf_dir)));

    const QDir dir(conf_dir);
    const kt::String_Table strings;
    const kt::Compile_Outcome outcome =
        kt::Compile_Configuration(conf_dir, dir.filePath(QStringLiteral("ParGen.xml")),
                                  dir.filePath(QStringLiteral("MQTT_Set_Topic.xml")), strings, out_dir);
    if (!outcome.ok) {
        Write_Error_Line(outcome.error);
        return Exit_Refused;
    }
    const auto line = [](const QString& path) {
        return QStringLiteral("%1 (%2 bytes)\n").arg(QDir::toNativeSeparators(path)).arg(QFileInfo(path).size());
    };
    Write_Out((line(outcome.bank1_path) + line(outcome.bank2_path)).toUtf8());
    return Exit_Ok;
}

int Run_Dump(const QStringList& args)
{
    bool json = false;
    std::optional<kt::Bank_Kind> kind;
    QString path;
    for (const QString& a : args) {
        if (a == u"--json")
            json = true;
        else if (a == u"--bank1")
            kind = kt::Bank_Kind::Bank1;
        else if (a == u"--bank2")
            kind = kt::Bank_Kind::Bank2;
        else if (a.startsWith(u"-") && a != u"-")
            return Usage_Error(QStringLiteral("unknown option %1").arg(a));
        else if (path.isEmpty())
            path = a;
        else
            return Usage_Error(QStringLiteral("one file only"));
    }
    if (path.isEmpty())
        return Usage_Error(QStringLiteral("dump needs a file"));
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        Write_Error_Line(QStringLiteral("cannot read %1: %2")
                             .arg(QDir::toNativeSeparators(path),
                                  QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString()));
        return Exit_Refused;
    }
    const QByteArray bytes = file.readAll();
    if (!kind)
        kind = kt::Guess_Bank_Kind(path, bytes);
    const kt::Image_Dump dump = *kind == kt::Bank_Kind::Bank1 ? kt::Dump_Bank1(bytes) : kt::Dump_Bank2(bytes);
    Write_Out(json ? kt::Dump_Json(dump) : kt::Dump_Text(dump).toUtf8());
    return Exit_Ok;
}

int Run_Language_Template(const QStringList& args)
{
    if (!args.isEmpty())
        return Usage_Error(QStringLiteral("lng-template takes no arguments"));
    const kt::String_Table strings;
    Write_Out(kt::Language_Template(strings).toUtf8());
    return Exit_Ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt40518-cli"));
    QCoreApplication::setApplicationVersion(kt::Software_Version);

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        return Usage_Error(QStringLiteral("a command is needed"));
    const QString command = args.takeFirst();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        std::fputs(Usage, stdout);
        return Exit_Ok;
    }
    if (command == u"--version") {
        Write_Out(QStringLiteral("kt40518-cli %1 (%2, %3)\n")
                      .arg(kt::Software_Version, kt::Software_Code, kt::Software_Desc)
                      .toUtf8());
        return Exit_Ok;
    }
    if (command == u"compile")
        return Run_Compile(args);
    if (command == u"dump")
        return Run_Dump(args);
    if (command == u"lng-template")
        return Run_Language_Template(args);
    return Usage_Error(QStringLiteral("unknown command %1").arg(command));
}
