// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstring>

#include "cli/broker_commands.h"
#include "cli/cli_command.h"
#include "cli/device_update.h"
#include "platform/programs.h"
#include "report/commissioning_report.h"
#include "report/report_output.h"
#include "state/program_folders.h"
#include "storage/folders.h"
#include "languages/language_file.h"
#include "text/string_table.h"
#include "cli/cli_texts.h"

namespace kt::cli {

// The program of this file draws: the report needs fonts and a paint device, so it runs under a
// QGuiApplication. A report needs no screen, so unless the user names a platform it takes the
// offscreen one, which works without a display (over ssh, in a service, in CI).
//
// Starting the platform looks into the user's runtime folder (XDG_RUNTIME_DIR), and without one in
// the environment Qt warns on standard error and makes one of its own in the temporary folder.
// A report run without it (over ssh, in a service, in CI) gets a private one for its own run
// instead, removed when the program ends.
std::unique_ptr<QCoreApplication> Make_Application(int& argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], Report_Name) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The offscreen platform on Windows reads the faces of one folder: the system's own, where
        // the report's faces are, unless the user names another.
        if (const QString fonts = System_Fonts_Folder();
            !fonts.isEmpty() && qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
            qputenv("QT_QPA_FONTDIR", fonts.toLocal8Bit());
#ifndef Q_OS_WIN
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            struct Runtime_Folder final {
                QString path;
                ~Runtime_Folder()
                {
                    if (!path.isEmpty())
                        (void)Remove_Folder_Tree(path);
                }
            };
            static Runtime_Folder runtime;
            int error = 0;
            runtime.path = Make_Private_Folder(QDir::tempPath(), QStringLiteral("kt40518-cli-runtime-"), error);
            if (!runtime.path.isEmpty())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path));
        }
#endif
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

namespace {

// The string table of a language: a language file's path, or a language of the configurator
// looked up where the configurator keeps them (the user's folder first, then the installed one).
bool Load_Language(String_Table& strings, const QString& language)
{
    QString path;
    if (QFileInfo(language).isFile()) {
        path = language;
    } else {
        const Program_Folders folders = Decide_Program_Folders(QCoreApplication::applicationDirPath());
        path = Language_File_Path(QStringList{folders.Language_Dir} + folders.Shipped_Language_Dirs, language);
    }
    return !path.isEmpty() && Load_Language_File(strings, path);
}

int Run_Report(const QStringList& args)
{
    QString conf_dir;
    QString language;
    QList<std::pair<QString, Report_Format>> outputs;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--pdf" || a == u"--html" || a == u"--lang") {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
                return Usage_Error(cli_text::Needs_Value.arg(a));
            const QString& value = args[++i];
            if (a == u"--lang")
                language = value;
            else
                outputs.append({value, a == u"--pdf" ? Report_Format::Pdf : Report_Format::Html});
        } else if (const int code = Take_Folder_Argument(a, conf_dir); code >= 0) {
            return code;
        }
    }
    if (const int code = Check_Folder_Argument(conf_dir, Report_Name); code >= 0)
        return code;
    if (outputs.isEmpty())
        return Usage_Error(cli_text::Report_Needs_Output);

    String_Table strings;
    if (!language.isEmpty() && language != u"English" && !Load_Language(strings, language))
        return Usage_Error(cli_text::Unknown_Language.arg(language));
    // The refusals of the layers below (a file that cannot be read or written) speak it too.
    Set_Current_Texts(strings);

    const QString name = QFileInfo(QDir::cleanPath(QDir(conf_dir).absolutePath())).fileName();
    const Commissioning_Report report = Make_Commissioning_Report(
        conf_dir, name, strings, QDateTime::currentDateTimeUtc(), Configurator_Folders().Job_Dir);
    int exit_code = Exit_Ok;
    for (const auto& [path, format] : outputs) {
        if (const QString error = Save_Report(path, report, format); !error.isEmpty()) {
            Write_Error_Line(error);
            exit_code = Exit_Refused;
        }
    }
    return exit_code;
}

} // namespace

const Command Report_Command{Report_Name, Report_Usage, Run_Report};

} // namespace kt::cli
