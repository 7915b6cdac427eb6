// SPDX-License-Identifier: MIT
// Peak memory of the configurator with a full topic document open in the topic editor.
//
//   kt_memory_probe                  builds the main window over a temporary program folder whose
//                                    configuration holds both full documents, shows it, then shows
//                                    the topic editor (which loads the document) and prints the
//                                    process's peak resident set at each stage.
//   kt_memory_probe --make-folder D  only fills the program folder D the same way (for a run of the
//                                    real program).
#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>

#include "gui/app/main_window.h"
#include "topics/topic_document.h"
#include "gui/topics/topic_editor.h"

#include "bench_report.h"
#include "full_documents.h"
#include "window_support.h"

namespace {

using namespace kt;

// A field of /proc/self/status in kB ("VmHWM" is the peak resident set, "VmRSS" the current one).
long Status_Kb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double Mb(long kb)
{
    return static_cast<double>(kb) / 1024.0;
}

void Print_Stage(const char* stage)
{
    std::printf("  %-58s peak %7.1f MB, now %7.1f MB\n", stage, Mb(Status_Kb("VmHWM")), Mb(Status_Kb("VmRSS")));
}

void Make_Folder(const QString& folder)
{
    bench::Make_Full_Program_Folder(folder, bench::Full_Par_Gen_Document(), bench::Full_Topic_Document());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--make-folder") == 0) {
        QCoreApplication app(argc, argv);
        Make_Folder(QFile::decodeName(argv[2]));
        return 0;
    }
    bench::Default_To_Offscreen();
    QApplication app(argc, argv);
    std::printf("Platform: %s\n", qPrintable(QGuiApplication::platformName()));
    Print_Stage("application object made");

    QTemporaryDir folder;
    Make_Folder(folder.path());
    const qint64 document_size = QFile(folder.filePath(QStringLiteral("PROJECTS/Full/") + Topic_Document_Name)).size();
    Print_Stage("program folder written");

    bench::Silent_Boxes boxes;
    bench::No_Fetch fetch;
    Main_Window window(folder.path(), boxes, fetch);
    if (window.State().Conf_Name != bench::Full_Configuration_Name)
        bench::Fail(QStringLiteral("the main window did not open the full configuration"));
    if (!bench::Show_Until_Painted(window))
        bench::Fail(QStringLiteral("the main window was never painted"));
    Print_Stage("main window shown, configuration active");
    const long before_editor = Status_Kb("VmHWM");

    // The topic editor as the main window's button opens it, but shown without a modal loop; it
    // reads the document when it is shown.
    auto* editor = &window.Topic_Window();
    if (!bench::Show_Until_Painted(*editor))
        bench::Fail(QStringLiteral("the topic editor was never painted"));
    const int publish_rows = Topic_List_Length(editor->Publish_Model().Data());
    const int subscribe_rows = Topic_List_Length(editor->Subscribe_Model().Data());
    if (publish_rows != Topic_Data_Rows || subscribe_rows != Topic_Data_Rows || boxes.Shown != 0)
        bench::Fail(QStringLiteral("the editor loaded %1 + %2 rows and showed %3 messages")
                        .arg(publish_rows)
                        .arg(subscribe_rows)
                        .arg(boxes.Shown));
    Print_Stage("topic editor shown, publish page painted");
    if (auto* pages = editor->findChild<QTabWidget*>()) {
        pages->setCurrentIndex(pages->count() - 1);
        QApplication::processEvents();
        QApplication::processEvents();
    }
    Print_Stage("subscribe page shown");
    const long with_editor = Status_Kb("VmHWM");

    std::printf("Topic document: %lld bytes, %d publish and %d subscribe rows loaded\n",
                static_cast<long long>(document_size), publish_rows, subscribe_rows);
    char figure[120];
    std::snprintf(figure, sizeof figure, "%.1f MB (before opening the editor %.1f MB)", Mb(with_editor),
                  Mb(before_editor));
    bench::Print_Figure("Peak RSS in-process, full topic document open in the editor", figure, "under 150 MB",
                        bench::Met(Mb(with_editor) < 150.0));
    editor->hide();
    return 0;
}
