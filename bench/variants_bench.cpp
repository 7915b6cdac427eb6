// SPDX-License-Identifier: MIT
// Fleet variants: 1000 configurations made from the largest configuration (every parameter set
// with long certificate and key texts, every topic row filled), against 1000 compiles of that
// configuration shared out over the processor cores, measured in the same run.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>

#include "compiler/compile_pipeline.h"
#include "sheets/csv.h"
#include "fleet/variants.h"
#include "text/string_table.h"
#include "topics/topic_document.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;

constexpr int Variant_Count = 1000;

// The topic document of the maximal configuration, its topics starting with the site's name.
QByteArray Topics(int template_length, const QString& site)
{
    Topic_Table_Data pub(Topic_Table_Kind::Publish);
    Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
    bench::Fill_Full_Tables(pub, sub, template_length);
    for (int row = 1; row <= Topic_Data_Rows; ++row) {
        pub.Set_Cell(row, Publish_Col::Topic, QString(pub.Cell(row, Publish_Col::Topic)).replace(0, 5, site));
        sub.Set_Cell(row, Subscribe_Col::Topic, QString(sub.Cell(row, Subscribe_Col::Topic)).replace(0, 5, site));
    }
    return Serialize_Topic_Document(pub, sub);
}

struct Fleet {
    QTemporaryDir dir;
    QString conf_dir; // the maximal configuration as it is, for the one compile
    QString out_dir;
    Variant_Template templ;
    QByteArray sheet;
    String_Table strings;
    int template_length = bench::Full_Template_Length;
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

    Fleet()
    {
        // The longest templates whose MQTT area still fits, as the compile benchmark finds them.
        const QByteArray par_gen = bench::Full_Par_Gen_Document();
        const auto fits = [&](int length) {
            Compile_Documents documents;
            documents.par_gen = par_gen;
            documents.topics = Topics(length, QStringLiteral("plant"));
            return Build_Bank_Images(documents).ok;
        };
        if (!fits(template_length)) {
            int good = 48;
            int too_long = template_length;
            if (!fits(good))
                bench::Fail(QStringLiteral("no configuration with every topic row compiles"));
            while (too_long - good > 1) {
                const int middle = (good + too_long) / 2;
                (fits(middle) ? good : too_long) = middle;
            }
            template_length = good;
        }
        conf_dir = dir.filePath(QStringLiteral("maximal"));
        QDir().mkpath(conf_dir);
        bench::Write_File(QDir(conf_dir).filePath(QStringLiteral("ParGen.xml")), par_gen);
        bench::Write_File(QDir(conf_dir).filePath(Topic_Document_Name),
                          Topics(template_length, QStringLiteral("plant")));

        // The template: the device's client identifier, user and address, and the site in front of
        // every one of the 2048 topics (a five-letter site keeps the area within its limit).
        Par_Gen_Values values = bench::Full_Par_Gen_Values();
        // Variants check every line as kt40518-cli check does, and the long PEM texts only stand in
        // for real material: with the authentications off the doctor leaves them alone, and the
        // texts still fill the data area.
        values.TLS_En_Server_Auth = false;
        values.TLS_En_Client_Auth = false;
        values.MQTT_Client_ID = QStringLiteral("converter-${id}");
        values.MQTT_Username = QStringLiteral("user-${id}");
        values.Ethernet_IP = {QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("${ip3}"),
                              QStringLiteral("${ip4}")};
        templ.par_gen = Serialize_Par_Gen(values);
        templ.topics = Topics(template_length, QStringLiteral("${site}"));

        QList<QStringList> records = {{QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("ip3"),
                                       QStringLiteral("ip4"), QStringLiteral("site")}};
        for (int i = 0; i < Variant_Count; ++i) {
            const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            records.append({QStringLiteral("device-") + n, n, QString::number(i / 250), QString::number(i % 250 + 1),
                            QStringLiteral("s") + n});
        }
        sheet = Write_Csv(records);
        out_dir = dir.filePath(QStringLiteral("fleet"));
    }
};

Fleet& The_Fleet()
{
    static Fleet fleet;
    return fleet;
}

// The floor: one compile of the maximal configuration from its files, images written atomically.
void BM_One_Compile(benchmark::State& state)
{
    const Fleet& fleet = The_Fleet();
    const QDir conf(fleet.conf_dir);
    for (auto _ : state) {
        const Compile_Outcome outcome = Compile_Configuration(
            fleet.conf_dir, conf.filePath(QStringLiteral("ParGen.xml")), conf.filePath(Topic_Document_Name),
            fleet.strings, conf.filePath(QStringLiteral("bin")));
        if (!outcome.ok)
            state.SkipWithError("the compile failed");
    }
}
BENCHMARK(BM_One_Compile)->Unit(benchmark::kMillisecond);

// 1000 variants: both documents and both images of every device written, on every core.
void BM_Variants_1000(benchmark::State& state)
{
    const Fleet& fleet = The_Fleet();
    int run = 0;
    for (auto _ : state) {
        Variant_Options options;
        options.out_dir = fleet.out_dir + QString::number(run);
        const Variant_Run made = Make_Variants(fleet.templ, fleet.sheet, options, fleet.strings);
        state.PauseTiming();
        if (!made.Ok() || made.lines.size() != Variant_Count) {
            const QString why = made.lines.isEmpty() ? QStringLiteral("no line") : made.lines.front().reason;
            std::fprintf(stderr, "variants failed: %s\n", qPrintable(why));
            state.SkipWithError("a variant failed");
        }
        QDir(options.out_dir).removeRecursively();
        ++run;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Variants_1000)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Fleet& fleet = The_Fleet();
    std::printf("Template: ParGen.xml %lld bytes, MQTT_Set_Topic.xml %lld bytes (templates of %d characters); "
                "%d lines, %d cores\n",
                static_cast<long long>(fleet.templ.par_gen->size()), static_cast<long long>(fleet.templ.topics->size()),
                fleet.template_length, Variant_Count, fleet.cores);
    bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto* compile = reporter.Find("BM_One_Compile");
    const auto* variants = reporter.Find("BM_Variants_1000");
    if (!compile || !variants)
        return 1;
    // The target: 1000 compiles shared out over the cores.
    bench::Ratio_Reporter::Time floor;
    floor.real_ms = compile->real_ms * Variant_Count / fleet.cores;
    floor.cpu_ms = compile->cpu_ms * Variant_Count;
    const double ratio = variants->real_ms / floor.real_ms;
    char name[160];
    std::snprintf(name, sizeof name, "1000 variants of the maximal configuration / (1000 compiles / %d cores)",
                  fleet.cores);
    bench::Print_Figure(name, bench::Ratio_Text(*variants, floor), "within 1.2x", bench::Met(ratio <= 1.2));
    return 0;
}
