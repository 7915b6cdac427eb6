// SPDX-License-Identifier: MIT
// The commissioning report of the largest configuration (1024 publish and 1024 subscribe rows, every
// attribute set, long certificate and key texts): the time to gather it, to lay it out as HTML and as
// PDF, and the size of each, beside pugixml parsing the same two documents in the same run.
#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

#include "common/xml_document.h"
#include "report/commissioning_report.h"
#include "report/report_output.h"
#include "text/string_table.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;

// Holds the largest configuration for every benchmark. Members are built in declaration order, so
// the temporary folder exists before the constructor body writes both documents into it. The same
// bytes stay in memory, so the pugixml floor parses exactly what the report reads from disk.
struct Full_Configuration {
    QTemporaryDir dir;
    QByteArray par_gen = kt::bench::Full_Par_Gen_Document();
    QByteArray topics = kt::bench::Full_Topic_Document();
    String_Table strings;

    Full_Configuration()
    {
        kt::bench::Write_File(dir.filePath(QStringLiteral("ParGen.xml")), par_gen);
        kt::bench::Write_File(dir.filePath(Topic_Document_Name), topics);
    }
};

// Built on the first call and shared by all benchmarks and by main. The folder is written once per
// process and removed when the static is destroyed at exit.
Full_Configuration& Full()
{
    static Full_Configuration full;
    return full;
}

// Gathered once. The HTML and PDF benchmarks then time only the layout, not the reading of the
// folder.
const Commissioning_Report& Report()
{
    static const Commissioning_Report report =
        Make_Commissioning_Report(Full().dir.path(), QStringLiteral("Full"), Full().strings);
    return report;
}

// Set on every iteration, so main prints the size from the last one. They stay 0 if their
// benchmark never runs.
qint64 Html_Size = 0;
qint64 Pdf_Size = 0;

// The floor: both documents are parsed from memory with the program's parse options on each
// iteration, with no file access.
void BM_Pugixml_Parse_Both(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray* bytes : {&Full().par_gen, &Full().topics}) {
            pugi::xml_document doc;
            benchmark::DoNotOptimize(
                doc.load_buffer(bytes->constData(), static_cast<std::size_t>(bytes->size()), Xml_Parse_Options));
        }
    }
}
BENCHMARK(BM_Pugixml_Parse_Both)->Unit(benchmark::kMillisecond);

// Gathers the whole report on each iteration, including reading both files from the folder. The
// result is taken through DoNotOptimize so the work is kept.
void BM_Report_Content(benchmark::State& state)
{
    for (auto _ : state) {
        const Commissioning_Report report =
            Make_Commissioning_Report(Full().dir.path(), QStringLiteral("Full"), Full().strings);
        benchmark::DoNotOptimize(report.parts.size());
    }
}
BENCHMARK(BM_Report_Content)->Unit(benchmark::kMillisecond);

void BM_Report_Html(benchmark::State& state)
{
    for (auto _ : state) {
        const QByteArray html = Report_Html(Report());
        Html_Size = html.size();
        benchmark::DoNotOptimize(html.constData());
    }
}
BENCHMARK(BM_Report_Html)->Unit(benchmark::kMillisecond);

void BM_Report_Pdf(benchmark::State& state)
{
    for (auto _ : state) {
        const QByteArray pdf = Report_Pdf(Report());
        Pdf_Size = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
}
// Uses the library's minimum-time setting of 0.1 s for how long iterations are repeated.
BENCHMARK(BM_Report_Pdf)->Unit(benchmark::kMillisecond)->MinTime(0.1);

// Turns a time and a byte count into one line. For example, 12.4 ms wall, 11.9 ms CPU and 204800
// bytes give "12 ms wall, 12 ms CPU, 200 KB", because %.0f rounds both times.
std::string Figure(const kt::bench::Ratio_Reporter::Time& time, qint64 bytes)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.0f ms wall, %.0f ms CPU, %.0f KB", time.real_ms, time.cpu_ms,
                  double(bytes) / 1024.0);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts and paint devices need a QGuiApplication; the report needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Qt application is constructed before benchmark::Initialize. Any argument that neither
    // consumes makes ReportUnrecognizedArguments end the run with 1.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kt::bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A benchmark left out by a filter has no entry. Any missing one ends the run with 1 and
    // prints no figures.
    const auto* floor = reporter.Find("BM_Pugixml_Parse_Both");
    const auto* content = reporter.Find("BM_Report_Content");
    const auto* html = reporter.Find("BM_Report_Html");
    const auto* pdf = reporter.Find("BM_Report_Pdf");
    if (!floor || !content || !html || !pdf)
        return 1;
    // The row count is publish plus subscribe, each Topic_Data_Rows long.
    std::printf("\nFull configuration: %lld + %lld bytes of documents; %d topic rows.\n",
                static_cast<long long>(Full().par_gen.size()), static_cast<long long>(Full().topics.size()),
                2 * Topic_Data_Rows);
    kt::bench::Print_Figure("Report of the full configuration (2 x 1024 rows): gathering / pugixml parse",
                            kt::bench::Ratio_Text(*content, *floor), "report", "-");
    kt::bench::Print_Figure("Report of the full configuration (2 x 1024 rows): HTML", Figure(*html, Html_Size).c_str(),
                            "report", "-");
    kt::bench::Print_Figure("Report of the full configuration (2 x 1024 rows): PDF", Figure(*pdf, Pdf_Size).c_str(),
                            "report", "-");
    return 0;
}
