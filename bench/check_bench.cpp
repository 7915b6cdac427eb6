// SPDX-License-Identifier: MIT
// Recomputing the findings of a full topic document (1024 publish and 1024 subscribe rows), as
// the topic editor does after every edit, against pugixml parsing the same document in the same
// run.
#include <QByteArray>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>

#include "check/configuration_check.h"
#include "check/data_map.h"
#include "common/xml_document.h"
#include "topics/topic_tables.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;

// Holds the document's bytes, both tables and the parameter values; the constructor fills pub and
// sub with 1024 rows each, so every benchmark reads the same data.
struct Full_Tables {
    QByteArray bytes = kt::bench::Full_Topic_Document();
    Topic_Table_Data pub{Topic_Table_Kind::Publish};
    Topic_Table_Data sub{Topic_Table_Kind::Subscribe};
    Par_Gen_Values params = kt::bench::Full_Par_Gen_Values();

    Full_Tables() { kt::bench::Fill_Full_Tables(pub, sub); }
};

// Function-local static: built on the first call, then shared by every benchmark and by main.
Full_Tables& Tables()
{
    static Full_Tables tables;
    return tables;
}

// The floor of the ratios: the same bytes parsed by pugixml, with a fresh document each iteration
// so no parse reuses the last one's tree.
void BM_Pugixml_Parse(benchmark::State& state)
{
    const QByteArray& bytes = Tables().bytes;
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(
            doc.load_buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()), Xml_Parse_Options));
    }
    state.SetBytesProcessed(state.iterations() * Tables().bytes.size());
}
BENCHMARK(BM_Pugixml_Parse)->Unit(benchmark::kMillisecond);

// Recomputes the findings from the parameters and both tables each iteration; the count from the
// last iteration is shown under the "findings" counter.
void BM_Findings_Of_The_Editor(benchmark::State& state)
{
    std::size_t count = 0;
    for (auto _ : state) {
        const Findings found = Check_Topic_Editor(&Tables().params, Tables().pub, Tables().sub);
        count = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["findings"] = static_cast<double>(count);
}
BENCHMARK(BM_Findings_Of_The_Editor)->Unit(benchmark::kMillisecond);

void BM_Data_Maps(benchmark::State& state)
{
    // Both maps are rebuilt every iteration; the sum of their Owner(0) results is consumed so that
    // construction is kept.
    for (auto _ : state) {
        const Data_Map pub(Tables().pub);
        const Data_Map sub(Tables().sub);
        benchmark::DoNotOptimize(pub.Owner(0) + sub.Owner(0));
    }
}
BENCHMARK(BM_Data_Maps)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    kt::bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Find gives nullptr for a benchmark that failed, was filtered out or had no real time, and no
    // ratio can be made without both.
    const auto* floor = reporter.Find("BM_Pugixml_Parse");
    const auto* findings = reporter.Find("BM_Findings_Of_The_Editor");
    if (!floor || !findings)
        return 1;
    std::printf("\nDocument size: %lld bytes. Ratios to the pugixml parse of the same bytes (target: within 5x):\n",
                static_cast<long long>(Tables().bytes.size()));
    for (const char* name : {"BM_Findings_Of_The_Editor", "BM_Data_Maps"}) {
        // BM_Data_Maps is optional: its line is printed only when it ran.
        if (const auto* time = reporter.Find(name))
            std::printf("  %-26s %6.2fx wall time, %6.2fx CPU time\n", name, time->real_ms / floor->real_ms,
                        time->cpu_ms / floor->cpu_ms);
    }
    // Met when the findings take at most five times the parse, e.g. 9 ms against 2 ms is 4.5x,
    // "yes".
    kt::bench::Print_Figure("Findings of the full topic document (2 x 1024 rows) / pugixml parse",
                            kt::bench::Ratio_Text(*findings, *floor), "within 5x",
                            kt::bench::Met(findings->real_ms <= 5 * floor->real_ms));
    return 0;
}
