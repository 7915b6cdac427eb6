// SPDX-License-Identifier: MIT
#include "gui/app/report_and_help.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "common/message_boxes.h"
#include "report/commissioning_report.h"
#include "report/report_output.h"
#include "state/program_state.h"

namespace kt {

namespace {

enum : int {
    Str_No_Configuration = 18,
    Str_Report = 1328,
    Str_Report_Filters = 1330,
    Str_Report_Not_Written = 1331,
    Str_Manual_Missing = 1335,
};

} // namespace

QString Write_Report(const Program_State& state, const QString& path)
{
    const Commissioning_Report report = Make_Commissioning_Report(state.Conf_Dir, state.Conf_Name, state.Strings);
    return Save_Report(path, report, Report_Format_Of(path));
}

void Make_Report(QWidget* parent, const Program_State& state, Message_Boxes& boxes)
{
    if (!state.Has_Configuration()) {
        boxes.Error(state.Str(Str_No_Configuration));
        return;
    }
    const QStringList filters = state.Str(Str_Report_Filters).split(QStringLiteral(";;"));
    QString chosen = filters.value(0);
    QString path = QFileDialog::getSaveFileName(parent, state.Str(Str_Report),
                                                QDir(state.Conf_Dir).filePath(state.Conf_Name + QStringLiteral(".pdf")),
                                                state.Str(Str_Report_Filters), &chosen);
    if (path.isEmpty())
        return;
    // A name without an extension takes the one of the filter chosen.
    if (QFileInfo(path).suffix().isEmpty())
        path += filters.indexOf(chosen) == 1 ? QStringLiteral(".html") : QStringLiteral(".pdf");
    if (const QString error = Write_Report(state, path); !error.isEmpty()) {
        boxes.Error(state.Str(Str_Report_Not_Written).arg(error));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QStringList Manual_Places(const QString& exe_dir)
{
    const QDir here(exe_dir);
    return {QDir::cleanPath(here.filePath(QStringLiteral("manual/index.html"))),
            QDir::cleanPath(here.filePath(QStringLiteral("../share/doc/kt40518/manual/index.html")))};
}

void Open_Manual(const Program_State& state, Message_Boxes& boxes)
{
    const QStringList places = Manual_Places(state.Exe_Dir);
    for (const QString& place : places) {
        if (QFileInfo(place).isFile()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(place));
            return;
        }
    }
    QStringList shown;
    for (const QString& place : places)
        shown << QDir::toNativeSeparators(place);
    boxes.Error(state.Str(Str_Manual_Missing).arg(shown.join(QStringLiteral(", "))));
}

} // namespace kt
