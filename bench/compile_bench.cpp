// SPDX-License-Identifier: MIT
// The compile of a maximal configuration (every parameter set with long certificate and key texts,
// every topic row filled): building both images in memory, and the whole compile from the files
// with its atomic writes, each against pugixml parsing both documents in the same run.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

#include "common/xml_document.h"
#include "compiler/compile_pipeline.h"
#include "compiler/mqtt_area.h"
#include "text/string_table.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;

// The largest configuration the compiler accepts: the full parameter document and every topic row
// with every attribute. With templates of 200 characters the MQTT data area would pass its limit,
// so the templates take the longest length that still fits.
struct Maximal_Configuration {
    QTemporaryDir dir;
    QString par_gen_path;
    QString topic_path;
    QString out_dir;
    Compile_Documents documents;
    String_Table strings;
    Bank_Images images; // as the first build made them
    int template_length = bench::Full_Template_Length;
    QString full_refusal; // why the document with 200-character templates is refused, if it is

    Maximal_Configuration()
    {
        strings.Load_Default_Strings();
        documents.par_gen = bench::Full_Par_Gen_Document();
        const auto build = [this](int length) {
            documents.topics = bench::Full_Topic_Document(length);
            return Build_Bank_Images(documents);
        };
        Build_Outcome outcome = build(template_length);
        if (!outcome.ok) {
            full_refusal =
                Format_Compile_Error(outcome.error, strings, QStringLiteral("ParGen.xml"), Topic_Document_Name);
            // The area grows with the template length: find the longest that fits.
            int fits = 48;
            int too_long = template_length;
            if (!build(fits).ok)
                bench::Fail(QStringLiteral("no configuration with every topic row compiles"));
            while (too_long - fits > 1) {
                const int middle = (fits + too_long) / 2;
                (build(middle).ok ? fits : too_long) = middle;
            }
            template_length = fits;
            outcome = build(template_length);
        }
        images = outcome.images;
        par_gen_path = dir.filePath(QStringLiteral("ParGen.xml"));
        topic_path = dir.filePath(Topic_Document_Name);
        out_dir = dir.filePath(QStringLiteral("bin"));
        bench::Write_File(par_gen_path, *documents.par_gen);
        bench::Write_File(topic_path, *documents.topics);
    }
};

Maximal_Configuration& Configuration()
{
    static Maximal_Configuration configuration;
    return configuration;
}

// The floor: pugixml parses both documents from memory, nothing more.
void BM_Pugixml_Parse_Both(benchmark::State& state)
{
    const Compile_Documents& documents = Configuration().documents;
    for (auto _ : state) {
        pugi::xml_document par_gen;
        pugi::xml_document topics;
        benchmark::DoNotOptimize(
            par_gen.load_buffer(documents.par_gen->constData(), documents.par_gen->size(), Xml_Parse_Options));
        benchmark::DoNotOptimize(
            topics.load_buffer(documents.topics->constData(), documents.topics->size(), Xml_Parse_Options));
    }
    state.SetBytesProcessed(state.iterations() * (documents.par_gen->size() + documents.topics->size()));
}
BENCHMARK(BM_Pugixml_Parse_Both)->Unit(benchmark::kMillisecond);

// Both images built in memory from the documents' bytes.
void BM_Build_Bank_Images(benchmark::State& state)
{
    const Maximal_Configuration& configuration = Configuration();
    Build_Outcome outcome;
    for (auto _ : state) {
        outcome = Build_Bank_Images(configuration.documents);
        if (!outcome.ok || outcome.images.bank2.size() != configuration.images.bank2.size())
            state.SkipWithError("the build was refused or made another image");
    }
    if (outcome.images.bank1 != configuration.images.bank1 || outcome.images.bank2 != configuration.images.bank2)
        state.SkipWithError("a later build made other images than the first");
}
BENCHMARK(BM_Build_Bank_Images)->Unit(benchmark::kMillisecond);

// The compile as the main window runs it: read both files, build, write both images atomically.
void BM_Compile_Configuration(benchmark::State& state)
{
    const Maximal_Configuration& configuration = Configuration();
    for (auto _ : state) {
        const Compile_Outcome outcome =
            Compile_Configuration(configuration.dir.path(), configuration.par_gen_path, configuration.topic_path,
                                  configuration.strings, configuration.out_dir);
        if (!outcome.ok)
            state.SkipWithError("the compile failed");
    }
    QFile bank2(QDir(configuration.out_dir).filePath(QStringLiteral("bank2.bin")));
    if (!bank2.open(QIODevice::ReadOnly) || bank2.readAll() != configuration.images.bank2)
        state.SkipWithError("bank2.bin does not hold the built image");
}
BENCHMARK(BM_Compile_Configuration)->Unit(benchmark::kMillisecond);

// The atomic writes alone of the same two images: the part of the compile that belongs to the disk.
void BM_Write_Bank_Files_Alone(benchmark::State& state)
{
    const Maximal_Configuration& configuration = Configuration();
    for (auto _ : state) {
        if (Write_Bank_Files(configuration.out_dir, configuration.images))
            state.SkipWithError("the images were not written");
    }
}
BENCHMARK(BM_Write_Bank_Files_Alone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // "--make-configuration DIR": writes the maximal configuration's two documents into DIR, for
    // the whole-process instruction counts of scripts/bench.sh.
    if (argc == 3 && std::string(argv[1]) == "--make-configuration") {
        const QDir dir(QString::fromLocal8Bit(argv[2]));
        const Maximal_Configuration& configuration = Configuration();
        bench::Write_File(dir.filePath(QStringLiteral("ParGen.xml")), *configuration.documents.par_gen);
        bench::Write_File(dir.filePath(Topic_Document_Name), *configuration.documents.topics);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Maximal_Configuration& configuration = Configuration();
    if (!configuration.full_refusal.isEmpty())
        std::printf("With 200-character templates: %s\n", qPrintable(configuration.full_refusal));
    std::printf("Maximal configuration: templates of %d characters, ParGen.xml %lld bytes, MQTT_Set_Topic.xml %lld "
                "bytes; bank1.bin %lld bytes, bank2.bin %lld bytes (limit %lld)\n",
                configuration.template_length, static_cast<long long>(configuration.documents.par_gen->size()),
                static_cast<long long>(configuration.documents.topics->size()),
                static_cast<long long>(configuration.images.bank1.size()),
                static_cast<long long>(configuration.images.bank2.size()), static_cast<long long>(MQTT_Area_Limit));
    bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto* floor = reporter.Find("BM_Pugixml_Parse_Both");
    const auto* build = reporter.Find("BM_Build_Bank_Images");
    const auto* compile = reporter.Find("BM_Compile_Configuration");
    if (!floor || !build || !compile)
        return 1;
    if (const auto* write = reporter.Find("BM_Write_Bank_Files_Alone"))
        std::printf("\nOf the compile, the atomic writes of both images alone take %.3f ms.\n", write->real_ms);
    bench::Print_Figure("Compile, images built in memory / pugixml parse of both documents",
                        bench::Ratio_Text(*build, *floor), "within 3x",
                        bench::Met(build->real_ms <= 3 * floor->real_ms));
    bench::Print_Figure("Compile, files read + built + written atomically / pugixml parse",
                        bench::Ratio_Text(*compile, *floor), "report", "-");
    return 0;
}
