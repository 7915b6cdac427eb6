// SPDX-License-Identifier: MIT
// Loading a full topic document into the editor's tables, and the editor's OK (validate and
// write), each measured against pugixml parsing the same file in the same run.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>

#include "storage/atomic_save.h"
#include "common/xml_document.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "topics/topic_validation.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;
using kt::bench::Fill_Full_Tables;

// Fills both tables to the full size and saves them in a temporary folder. Writes from the
// benchmarks go to out_path, so the input that the load and parse benchmarks read never changes.
// The run aborts if the save returns a non-empty message.
struct Full_Document {
    QTemporaryDir dir;
    QString path;
    QString out_path;
    std::string native_path;

    Full_Document()
    {
        Topic_Table_Data pub(Topic_Table_Kind::Publish);
        Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
        Fill_Full_Tables(pub, sub);
        path = dir.filePath(Topic_Document_Name);
        out_path = dir.filePath(QStringLiteral("written.xml"));
        // pugixml's load_file takes a narrow path, so the path is encoded once here rather than on
        // every iteration.
        native_path = QFile::encodeName(path).toStdString();
        if (!Save_Topic_Document(path, pub, sub).isEmpty())
            std::abort();
    }
};

// Built on the first call and shared by every benchmark and by main.
Full_Document& Document()
{
    static Full_Document document;
    return document;
}

// The floor reads the same file from disk, just as the load does. The byte count gives a
// throughput figure beside the time.
void BM_Pugixml_Parse_File(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(Document().native_path.c_str(), Xml_Parse_Options));
    }
    state.SetBytesProcessed(state.iterations() * QFile(Document().path).size());
}
BENCHMARK(BM_Pugixml_Parse_File)->Unit(benchmark::kMillisecond);

// The models are made once outside the loop, and each iteration loads into the same pair. The row
// count is checked only after the loop, so it checks the last load: each table must hold
// Topic_Data_Rows rows.
void BM_Load_Into_Tables(benchmark::State& state)
{
    Topic_Table_Model pub(Topic_Table_Kind::Publish);
    Topic_Table_Model sub(Topic_Table_Kind::Subscribe);
    for (auto _ : state) {
        const Topic_Read_Result result = Load_Topic_File(Document().path, pub, sub);
        if (!result.Ok())
            state.SkipWithError("the document did not load");
    }
    if (Topic_List_Length(pub.Data()) != Topic_Data_Rows || Topic_List_Length(sub.Data()) != Topic_Data_Rows)
        state.SkipWithError("not every row was loaded");
}
BENCHMARK(BM_Load_Into_Tables)->Unit(benchmark::kMillisecond);

// The document is loaded once, outside the clock. Each iteration then times only what OK does: the
// rule check of both tables, then saving them to out_path.
void BM_OK_Validate_And_Write(benchmark::State& state)
{
    Topic_Table_Model pub(Topic_Table_Kind::Publish);
    Topic_Table_Model sub(Topic_Table_Kind::Subscribe);
    if (!Load_Topic_File(Document().path, pub, sub).Ok())
        state.SkipWithError("the document did not load");
    for (auto _ : state) {
        if (!Check_Topic_Tables(pub.Data(), sub.Data()).ok)
            state.SkipWithError("the full document breaks a rule");
        if (!Save_Topic_Document(Document().out_path, pub.Data(), sub.Data()).isEmpty())
            state.SkipWithError("the document was not written");
    }
}
BENCHMARK(BM_OK_Validate_And_Write)->Unit(benchmark::kMillisecond);

// The atomic save alone (temporary file, flush to disk, rename) of the same bytes: the part of OK
// that belongs to the disk.
void BM_Atomic_Save_Alone(benchmark::State& state)
{
    // The saved bytes are the input file's own, so this matches the size the OK benchmark writes.
    QFile file(Document().path);
    if (!file.open(QIODevice::ReadOnly))
        state.SkipWithError("the document cannot be read");
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        if (!Atomic_Save(Document().out_path, bytes).isEmpty())
            state.SkipWithError("the document was not written");
    }
}
BENCHMARK(BM_Atomic_Save_Alone)->Unit(benchmark::kMillisecond);

} // namespace

// No Qt application object is made here; every benchmark uses only file, table and XML code.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kt::bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto* floor = reporter.Find("BM_Pugixml_Parse_File");
    if (!floor)
        return 1;
    std::printf("\nFile size: %lld bytes. Ratios to the pugixml parse of the same file (targets: load within 5x, OK "
                "within 10x):\n",
                static_cast<long long>(QFile(Document().path).size()));
    // Prints wall and CPU ratios for each benchmark that ran. For example, a 6 ms load against a 2
    // ms parse prints 3.00x. Filtered-out benchmarks are skipped.
    for (const char* name : {"BM_Load_Into_Tables", "BM_OK_Validate_And_Write", "BM_Atomic_Save_Alone"}) {
        if (const auto* time = reporter.Find(name))
            std::printf("  %-26s %6.2fx wall time, %6.2fx CPU time\n", name, time->real_ms / floor->real_ms,
                        time->cpu_ms / floor->cpu_ms);
    }
    const auto* load = reporter.Find("BM_Load_Into_Tables");
    const auto* save = reporter.Find("BM_OK_Validate_And_Write");
    if (!load || !save)
        return 1;
    // The target compares wall times only. With a 2 ms parse, the load passes at up to 10 ms and
    // OK at up to 20 ms.
    kt::bench::Print_Figure("Topic editor load of the full document / pugixml parse",
                            kt::bench::Ratio_Text(*load, *floor), "within 5x",
                            kt::bench::Met(load->real_ms <= 5 * floor->real_ms));
    kt::bench::Print_Figure("Topic editor OK (check + atomic save) / pugixml parse",
                            kt::bench::Ratio_Text(*save, *floor), "within 10x",
                            kt::bench::Met(save->real_ms <= 10 * floor->real_ms));
    return 0;
}
