// SPDX-License-Identifier: MIT
// Listing a fleet of 200 configurations of the maximal configuration, each with its field diff
// against its last update, against compiling those 200 configurations in memory from their files,
// measured in the same run (no echo: the list's answers are not asked).
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include "compiler/compile_pipeline.h"
#include "fleet/fleet_plan.h"
#include "storage/bounded_file.h"
#include "topics/topic_document.h"
#include "update/update_history.h"

#include "bench_report.h"
#include "full_documents.h"

namespace {

using namespace kt;

constexpr int Fleet_Size = 200;

struct Fleet {
    QTemporaryDir dir;
    QString folder;

    Fleet()
    {
        folder = dir.filePath(QStringLiteral("fleet"));
        // The longest templates whose MQTT area still fits.
        Par_Gen_Values values = bench::Full_Par_Gen_Values();
        const auto topics = [](int length) {
            Topic_Table_Data pub(Topic_Table_Kind::Publish);
            Topic_Table_Data sub(Topic_Table_Kind::Subscribe);
            bench::Fill_Full_Tables(pub, sub, length);
            return Serialize_Topic_Document(pub, sub);
        };
        const auto fits = [&](int length) {
            Compile_Documents documents;
            documents.par_gen = Serialize_Par_Gen(values);
            documents.topics = topics(length);
            return Build_Bank_Images(documents).ok;
        };
        int length = bench::Full_Template_Length;
        if (!fits(length)) {
            int good = 48;
            if (!fits(good))
                bench::Fail(QStringLiteral("no configuration with every topic row compiles"));
            while (length - good > 1) {
                const int middle = (good + length) / 2;
                (fits(middle) ? good : length) = middle;
            }
            length = good;
        }
        const QByteArray topic_document = topics(length);
        for (int i = 0; i < Fleet_Size; ++i) {
            const QString conf = QDir(folder).filePath(QStringLiteral("device-%1").arg(i, 3, 10, QLatin1Char('0')));
            // The last update sent an older client identifier; the configuration changed since.
            for (const QString& id : {QStringLiteral("old-%1").arg(i), QStringLiteral("device-%1").arg(i)}) {
                values.MQTT_Client_ID = id;
                Compile_Documents documents;
                documents.par_gen = Serialize_Par_Gen(values);
                documents.topics = topic_document;
                const Build_Outcome built = Build_Bank_Images(documents);
                if (!built.ok)
                    bench::Fail(QStringLiteral("the configuration does not compile"));
                QDir().mkpath(conf);
                bench::Write_File(QDir(conf).filePath(QStringLiteral("ParGen.xml")), *documents.par_gen);
                bench::Write_File(QDir(conf).filePath(Topic_Document_Name), *documents.topics);
                if (Write_Bank_Files(QDir(conf).filePath(QStringLiteral("bin")), built.images))
                    bench::Fail(QStringLiteral("the images cannot be written"));
                if (id.startsWith(u"old")) {
                    const Update_Job job{
                        QStringLiteral("10.0.0.1"), Update_Option::Firmware_And_Configuration, true, {}, conf};
                    Archive_Result a =
                        Archive_Update(conf, job, {}, QDateTime::currentDateTimeUtc(), {}, QStringLiteral("10.0.0.1"));
                    if (!a.error.isEmpty() || !Record_Outcome(a.entry, {Program_Wait::Ended, 0, 1000}).isEmpty())
                        bench::Fail(QStringLiteral("the history entry cannot be written"));
                }
            }
        }
    }
};

Fleet& The_Fleet()
{
    static Fleet fleet;
    return fleet;
}

// The floor: both documents of every configuration read and compiled in memory.
void BM_Compile_200_In_Memory(benchmark::State& state)
{
    const Fleet& fleet = The_Fleet();
    const QStringList names = QDir(fleet.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto _ : state) {
        for (const QString& name : names) {
            const QDir conf(QDir(fleet.folder).filePath(name));
            Compile_Documents documents;
            documents.par_gen = Read_Bounded_File(conf.filePath(QStringLiteral("ParGen.xml"))).bytes;
            documents.topics = Read_Bounded_File(conf.filePath(Topic_Document_Name)).bytes;
            const Build_Outcome built = Build_Bank_Images(documents);
            if (!built.ok)
                state.SkipWithError("the compile failed");
            benchmark::DoNotOptimize(built.images);
        }
    }
}
BENCHMARK(BM_Compile_200_In_Memory)->Unit(benchmark::kMillisecond);

// The list: every configuration with its address, last update and field diff.
void BM_List_Fleet_200(benchmark::State& state)
{
    const Fleet& fleet = The_Fleet();
    for (auto _ : state) {
        const Fleet_Plan plan = List_Fleet(fleet.folder);
        if (plan.devices.size() != Fleet_Size || plan.devices.front().change != Fleet_Device::Change::Changed)
            state.SkipWithError("the list is not what was made");
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_List_Fleet_200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    The_Fleet();
    bench::Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto* compile = reporter.Find("BM_Compile_200_In_Memory");
    const auto* list = reporter.Find("BM_List_Fleet_200");
    if (!compile || !list)
        return 1;
    const double ratio = list->real_ms / compile->real_ms;
    bench::Print_Figure("fleet list of 200 configurations with their diffs / 200 compiles in memory",
                        bench::Ratio_Text(*list, *compile), "within 2x", bench::Met(ratio <= 2.0));
    return 0;
}
