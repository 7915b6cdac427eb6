// SPDX-License-Identifier: MIT
#include "gui/app/report_and_help.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

#include "common/message_boxes.h"
#include "gui/common/desktop_open.h"
#include "report/commissioning_report.h"
#include "report/report_output.h"
#include "state/program_state.h"
#include "text/text_ids.h"

namespace kt {

namespace {

} // namespace

// Builds the report from the configuration folder and name, the string table, the current UTC time
// and the job folder, then saves it in the format Report_Format_Of takes from the path's
// extension. Save_Report's text is returned unchanged, so empty still means written.
QString Write_Report(const Program_State& state, const QString& path)
{
    const Commissioning_Report report = Make_Commissioning_Report(state.Conf_Dir, state.Conf_Name, state.Strings,
                                                                  QDateTime::currentDateTimeUtc(), state.Job_Dir);
    return Save_Report(path, report, Report_Format_Of(path));
}

// Qt 6 draws text off the window's thread (its font database is shared under a lock), and the
// report core uses no widget, so the worker makes the whole PDF.
QString Write_Report_Waiting(QWidget* parent, const Program_State& state, const QString& path, bool* cancelled)
{
    const Report_Format format = Report_Format_Of(path);
    // An HTML report is written here on the calling thread; only a PDF goes to the worker.
    if (format == Report_Format::Html)
        return Write_Report(state, path);
    // The report is built on the window's thread before the worker starts. The report, the cancel
    // flag and the error text are held by shared pointers that the lambda copies, so they live as
    // long as the worker needs them.
    auto report = std::make_shared<const Commissioning_Report>(Make_Commissioning_Report(
        state.Conf_Dir, state.Conf_Name, state.Strings, QDateTime::currentDateTimeUtc(), state.Job_Dir));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto error = std::make_shared<QString>();
    std::unique_ptr<QThread> worker(QThread::create(
        [report, cancel, error, path] { *error = Save_Report(path, *report, Report_Format::Pdf, cancel.get()); }));
    // With minimum and maximum both 0 the progress window shows a busy bar with no percentage. A
    // 500 ms minimum duration means a PDF done within half a second never shows it.
    QProgressDialog progress(state.Str(text::Report_Report), state.Str(text::Box_Cancel), 0, 0, parent);
    progress.setObjectName(QStringLiteral("Report_Progress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QEventLoop loop;
    bool done = false;
    QObject::connect(worker.get(), &QThread::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [cancel] { cancel->store(true); });
    worker->start();
    // A window-modal progress dialog processes pending events in setValue, so the worker's
    // finished signal may already have set done here. The check below then keeps the loop from
    // starting with nothing left to quit it.
    progress.setValue(0);
    if (!done)
        loop.exec();
    // Waits for the thread to end before the unique_ptr deletes it and before error is read, since
    // the worker writes error.
    worker->wait();
    // Reports whether Cancel was pressed, read from the same flag the worker saw.
    if (cancelled)
        *cancelled = cancel->load();
    return *error;
}

void Make_Report(QWidget* parent, const Program_State& state, Message_Boxes& boxes)
{
    // Without a configuration there is nothing to report: one error and no file dialog.
    if (!state.Has_Configuration()) {
        boxes.Error(state.Str(text::Main_Project_Not_Valid));
        return;
    }
    // The filter text is split on ";;" as the file dialog separates filters; the first filter is
    // the one offered.
    const QStringList filters = state.Str(text::Report_Report_Filters).split(QStringLiteral(";;"));
    QString chosen = filters.value(0);
    QString path = QFileDialog::getSaveFileName(parent, state.Str(text::Report_Report),
                                                QDir(state.Conf_Dir).filePath(state.Conf_Name + QStringLiteral(".pdf")),
                                                state.Str(text::Report_Report_Filters), &chosen);
    if (path.isEmpty())
        return;
    // A name without an extension takes the one of the filter chosen.
    if (QFileInfo(path).suffix().isEmpty())
        path += filters.indexOf(chosen) == 1 ? QStringLiteral(".html") : QStringLiteral(".pdf");
    bool cancelled = false;
    const QString error = Write_Report_Waiting(parent, state, path, &cancelled);
    // A cancelled report ends silently: no error and nothing opened.
    if (cancelled)
        return;
    if (!error.isEmpty()) {
        boxes.Error(state.Str(text::Report_Report_Not_Written).arg(error));
        return;
    }
    Open_File_On_Desktop(path, state.Strings, boxes);
}

// Two places, checked in this order; cleanPath resolves the "..". For example exe_dir
// "/opt/kt/bin" gives "/opt/kt/bin/manual/index.html", then
// "/opt/kt/share/doc/kt40518/manual/index.html".
QStringList Manual_Places(const QString& exe_dir)
{
    const QDir here(exe_dir);
    return {QDir::cleanPath(here.filePath(QStringLiteral("manual/index.html"))),
            QDir::cleanPath(here.filePath(QStringLiteral("../share/doc/kt40518/manual/index.html")))};
}

void Open_Manual(const Program_State& state, Message_Boxes& boxes)
{
    const QStringList places = Manual_Places(state.Exe_Dir);
    // The first place that is an existing file is opened, in the order of Manual_Places.
    for (const QString& place : places) {
        if (QFileInfo(place).isFile()) {
            Open_File_On_Desktop(place, state.Strings, boxes);
            return;
        }
    }
    // The error names every place looked at, with the platform's separators.
    QStringList shown;
    for (const QString& place : places)
        shown << QDir::toNativeSeparators(place);
    boxes.Error(state.Str(text::Report_Manual_Missing).arg(shown.join(QStringLiteral(", "))));
}

} // namespace kt
