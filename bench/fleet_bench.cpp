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
#include "compiler/image_diff.h"
#include "fleet/bank2_quick_diff.h"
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

// The same list with its CPU time counted over all of its threads (the list works on every core,
// the compiles above on one): the figure to hold against the compiles' CPU time.
void BM_List_Fleet_200_All_Threads(benchmark::State& state)
{
    BM_List_Fleet_200(state);
}
BENCHMARK(BM_List_Fleet_200_All_Threads)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The list's parts, each over the 200 configurations on one thread, to show where its time goes.
// The histories: every entry.xml of every configuration read and parsed.
void BM_Part_Histories(benchmark::State& state)
{
    const Fleet& fleet = The_Fleet();
    const QStringList names = QDir(fleet.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (auto _ : state) {
        for (const QString& name : names)
            benchmark::DoNotOptimize(List_History(QDir(fleet.folder).filePath(name)));
    }
}
BENCHMARK(BM_Part_Histories)->Unit(benchmark::kMillisecond);

// The paths of both image pairs of every configuration: in its folder and in its last entry.
QStringList Image_Paths(const Fleet& fleet)
{
    QStringList paths;
    for (const QString& name : QDir(fleet.folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString conf = QDir(fleet.folder).filePath(name);
        const QList<History_Entry> history = List_History(conf);
        if (history.isEmpty())
            bench::Fail(QStringLiteral("a configuration has no history"));
        paths << history.front().Bank1_Path() << QDir(conf).filePath(QStringLiteral("bin/bank1.bin"))
              << history.front().Bank2_Path() << QDir(conf).filePath(QStringLiteral("bin/bank2.bin"));
    }
    return paths;
}

// Every image read, one at a time, as the list reads them.
void BM_Part_Read_Images(benchmark::State& state)
{
    const QStringList paths = Image_Paths(The_Fleet());
    for (auto _ : state) {
        for (const QString& path : paths)
            benchmark::DoNotOptimize(Read_Bounded_File(path).bytes);
    }
}
BENCHMARK(BM_Part_Read_Images)->Unit(benchmark::kMillisecond);

// Both pairs of every configuration, read once: then, now, then, now.
struct Image_Pairs {
    QList<QByteArray> images;
};

Image_Pairs Read_Image_Pairs(const Fleet& fleet)
{
    Image_Pairs pairs;
    for (const QString& path : Image_Paths(fleet))
        pairs.images.append(Read_Bounded_File(path).bytes);
    return pairs;
}

// The full field diff of both pairs: every field of all four images decoded.
void BM_Part_Full_Field_Diff(benchmark::State& state)
{
    const Image_Pairs pairs = Read_Image_Pairs(The_Fleet());
    for (auto _ : state) {
        for (qsizetype i = 0; i + 3 < pairs.images.size(); i += 4) {
            benchmark::DoNotOptimize(Diff_Bank1(pairs.images[i], pairs.images[i + 1]));
            benchmark::DoNotOptimize(Diff_Bank2(pairs.images[i + 2], pairs.images[i + 3]));
        }
    }
}
BENCHMARK(BM_Part_Full_Field_Diff)->Unit(benchmark::kMillisecond);

// The same diff as the list makes it: the MQTT areas walked side by side, only what differs decoded.
void BM_Part_Quick_Field_Diff(benchmark::State& state)
{
    const Image_Pairs pairs = Read_Image_Pairs(The_Fleet());
    for (auto _ : state) {
        for (qsizetype i = 0; i + 3 < pairs.images.size(); i += 4) {
            benchmark::DoNotOptimize(Diff_Bank1(pairs.images[i], pairs.images[i + 1]));
            benchmark::DoNotOptimize(Diff_Bank2_Quick(pairs.images[i + 2], pairs.images[i + 3]));
        }
    }
}
BENCHMARK(BM_Part_Quick_Field_Diff)->Unit(benchmark::kMillisecond);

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
