// SPDX-License-Identifier: MIT
// The well-formedness check against pugixml's parse of the same bytes, on the full documents of a
// configuration, and the whole reading of a document on the floods that were once quadratic:
// 100,000 attributes on one element, 200,000 "<!DOCTYPE" in attribute values.
#include <QByteArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>

#include "common/xml_document.h"
#include "common/xml_well_formed.h"
#include "storage/bounded_file.h"
#include "topics/topic_document.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;

// Builds every input in memory: the two full documents plus three synthetic floods. The attribute
// flood is one self-closing element with attributes " a0=\"1\"" through " a99999=\"1\"". The two
// DOCTYPE floods are 200,000 empty x elements inside one r root.
struct Documents {
    QByteArray topics = bench::Full_Topic_Document();
    QByteArray par_gen = bench::Full_Par_Gen_Document();
    QByteArray attribute_flood;
    QByteArray doctype_flood;     // "&lt;!DOCTYPE[" in every value: well formed
    QByteArray raw_doctype_flood; // "<!DOCTYPE" in every value: refused at the first

    Documents()
    {
        attribute_flood = "<Conf_Settings";
        for (int i = 0; i < 100000; ++i)
            attribute_flood += " a" + QByteArray::number(i) + "=\"1\"";
        attribute_flood += "/>";
        doctype_flood = "<r>";
        raw_doctype_flood = "<r>";
        for (int i = 0; i < 200000; ++i) {
            doctype_flood += "<x a=\"&lt;!DOCTYPE[\"/>";
            raw_doctype_flood += "<x a=\"<!DOCTYPE\"/>";
        }
        doctype_flood += "</r>";
        raw_doctype_flood += "</r>";
    }
};

// The function-local static builds the documents on the first call only. Later calls return the
// same object, so every benchmark reads identical bytes.
const Documents& Docs()
{
    static const Documents documents;
    return documents;
}

// Parses with pugixml alone, using Xml_Parse_Options, as the baseline for the check. A fresh
// xml_document each iteration makes every pass a full parse from scratch. DoNotOptimize keeps the
// result so the call cannot be dropped.
void Parse(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(bytes.constData(), bytes.size(), Xml_Parse_Options));
    }
    // Byte counts let the benchmark library report throughput alongside time.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Times the well-formedness check alone. A true result counts as a refusal, and a full document
// must never be refused, so the run stops with an error.
void Check(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        if (Check_Well_Formed(bytes))
            state.SkipWithError("the document was refused");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// Times the whole reading through Load_Xml_Bytes. well_formed is the expected verdict, so a run
// whose accept or refuse answer differs from it is marked as failed instead of timed.
void Load(benchmark::State& state, const QByteArray& bytes, bool well_formed)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        if (Load_Xml_Bytes(bytes, doc).ok != well_formed)
            state.SkipWithError("the verdict changed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_Parse_Topics(benchmark::State& state)
{
    Parse(state, Docs().topics);
}
void BM_Check_Topics(benchmark::State& state)
{
    Check(state, Docs().topics);
}
void BM_Parse_Par_Gen(benchmark::State& state)
{
    Parse(state, Docs().par_gen);
}
void BM_Check_Par_Gen(benchmark::State& state)
{
    Check(state, Docs().par_gen);
}
void BM_Load_Topics(benchmark::State& state)
{
    Load(state, Docs().topics, true);
}
void BM_Load_Attribute_Flood(benchmark::State& state)
{
    Load(state, Docs().attribute_flood, true);
}
void BM_Load_Doctype_Flood(benchmark::State& state)
{
    Load(state, Docs().doctype_flood, true);
}
void BM_Load_Raw_Doctype_Flood(benchmark::State& state)
{
    Load(state, Docs().raw_doctype_flood, false);
}
BENCHMARK(BM_Parse_Topics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Check_Topics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse_Par_Gen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Check_Par_Gen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load_Topics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Attribute_Flood)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Doctype_Flood)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Raw_Doctype_Flood)->Unit(benchmark::kMillisecond);

// Normalises a time to milliseconds per megabyte (10^6 bytes), for the flood and for the full
// topic document. For example, 40 ms on 2,000,000 bytes gives 20.00 ms/MB. Figures of the same
// order mean the flood reads in roughly linear time.
std::string Per_Megabyte(const bench::Ratio_Reporter::Time& time, const QByteArray& bytes,
                         const bench::Ratio_Reporter::Time& normal, const QByteArray& normal_bytes)
{
    const double per_mb = time.real_ms / (static_cast<double>(bytes.size()) / 1e6);
    const double normal_per_mb = normal.real_ms / (static_cast<double>(normal_bytes.size()) / 1e6);
    // 160 characters hold the text; snprintf truncates rather than overflows if the numbers grow
    // long.
    char text[160];
    std::snprintf(text, sizeof text, "%.2f ms/MB (%.2f MB; full topic document %.2f ms/MB)", per_mb,
                  static_cast<double>(bytes.size()) / 1e6, normal_per_mb);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Building the documents here, before any benchmark runs, keeps their construction out of the
    // first benchmark's timing. The reference stays valid for the whole program because it points
    // at the static.
    const Documents& docs = Docs();
    bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Find gives null for a benchmark with no result. The two ratios and the per-megabyte baseline
    // need all five, so any missing one ends the program with status 1.
    const auto* parse_topics = reporter.Find("BM_Parse_Topics");
    const auto* check_topics = reporter.Find("BM_Check_Topics");
    const auto* parse_par_gen = reporter.Find("BM_Parse_Par_Gen");
    const auto* check_par_gen = reporter.Find("BM_Check_Par_Gen");
    const auto* load_topics = reporter.Find("BM_Load_Topics");
    if (!parse_topics || !check_topics || !parse_par_gen || !check_par_gen || !load_topics)
        return 1;
    // Met is judged on real time: the check must take no longer than pugixml's parse of the same
    // document.
    bench::Print_Figure("Well-formedness check / pugixml parse, full topic document",
                        bench::Ratio_Text(*check_topics, *parse_topics), "within 1x",
                        bench::Met(check_topics->real_ms <= parse_topics->real_ms));
    bench::Print_Figure("Well-formedness check / pugixml parse, full parameter document",
                        bench::Ratio_Text(*check_par_gen, *parse_par_gen), "within 1x",
                        bench::Met(check_par_gen->real_ms <= parse_par_gen->real_ms));
    const struct {
        const char* benchmark;
        const char* name;
        const QByteArray& bytes;
    } floods[] = {
        {"BM_Load_Attribute_Flood", "Document read, 100,000 attributes on one element", docs.attribute_flood},
        {"BM_Load_Doctype_Flood", "Document read, 200,000 \"&lt;!DOCTYPE[\" in attribute values", docs.doctype_flood},
        {"BM_Load_Raw_Doctype_Flood", "Document refused, 200,000 \"<!DOCTYPE\" in attribute values",
         docs.raw_doctype_flood},
    };
    // A flood without a result is skipped rather than failed. Its figure is only reported, with no
    // target.
    for (const auto& flood : floods) {
        if (const auto* time = reporter.Find(flood.benchmark))
            bench::Print_Figure(flood.name, Per_Megabyte(*time, flood.bytes, *load_topics, docs.topics), "report", "-");
    }
    return 0;
}
