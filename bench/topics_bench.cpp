// SPDX-License-Identifier: MIT
// Loading a full topic document into the editor's tables, and the editor's OK (validate and
// write), each measured against pugixml parsing the same file in the same run.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdio>
#include <map>
#include <string>

#include "common/atomic_save.h"
#include "common/xml_document.h"
#include "topics/topic_document.h"
#include "topics/topic_tables.h"
#include "topics/topic_validation.h"

namespace {

using namespace kt;

// 1024 publish and 1024 subscribe rows, every attribute set, templates of 200 characters.
void Fill_Full_Tables(Topic_Table_Data& pub, Topic_Table_Data& sub)
{
    QString tmpl = QStringLiteral("{\"value\":$VALUE$,\"unit\":\"kWh\",\"line\":\"");
    while (tmpl.size() < 198)
        tmpl += QLatin1Char('a' + static_cast<char>(tmpl.size() % 26));
    tmpl += QStringLiteral("\"}");
    for (int row = 1; row <= Topic_Data_Rows; ++row) {
        const QString n = QString::number(row);
        for (Topic_Table_Data* t : {&pub, &sub}) {
            for (int c = 1; c < t->Column_Count(); ++c)
                t->Set_Cell(row, c, QStringLiteral("text %1 of row %2").arg(c).arg(n));
        }
        using namespace Publish_Col;
        pub.Set_Cell(row, Topic, QStringLiteral("plant/line%1/sensor/%2/value").arg(row % 7).arg(n));
        pub.Set_Cell(row, Retained, QStringLiteral("N"));
        pub.Set_Cell(row, QoS, QStringLiteral("1"));
        pub.Set_Cell(row, Data_Type, QStringLiteral("Int"));
        pub.Set_Cell(row, Dimension, QStringLiteral("1"));
        pub.Set_Cell(row, Position, QString::number(row % 1440));
        // Every row its own template, so that no two values are alike.
        pub.Set_Cell(row, Template, n + tmpl.mid(n.size()));
        pub.Set_Cell(row, On_Change, QStringLiteral("Y"));
        pub.Set_Cell(row, On_CMD, QStringLiteral("N"));
        pub.Set_Cell(row, On_Timer, QStringLiteral("Y"));
        pub.Set_Cell(row, Time, QStringLiteral("1000"));
        sub.Set_Cell(row, Subscribe_Col::Topic, QStringLiteral("plant/line%1/command/%2").arg(row % 7).arg(n));
        sub.Set_Cell(row, Subscribe_Col::Retained, QStringLiteral("N"));
        sub.Set_Cell(row, Subscribe_Col::QoS, QStringLiteral("2"));
        sub.Set_Cell(row, Subscribe_Col::Data_Type, QStringLiteral("Float"));
        sub.Set_Cell(row, Subscribe_Col::Dimension, QStringLiteral("4"));
        sub.Set_Cell(row, Subscribe_Col::Position, QString::number(row % 1400));
        sub.Set_Cell(row, Subscribe_Col::Eth_Type, QStringLiteral("TCP"));
        sub.Set_Cell(row, Subscribe_Col::Template, tmpl.mid(n.size()) + n);
    }
}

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
        native_path = QFile::encodeName(path).toStdString();
        if (!Save_Topic_Document(path, pub, sub).isEmpty())
            std::abort();
    }
};

Full_Document& Document()
{
    static Full_Document document;
    return document;
}

void BM_Pugixml_Parse_File(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(Document().native_path.c_str(), Xml_Parse_Options));
    }
    state.SetBytesProcessed(state.iterations() * QFile(Document().path).size());
}
BENCHMARK(BM_Pugixml_Parse_File)->Unit(benchmark::kMillisecond);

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

// Prints the runs as usual and keeps their times for the ratios.
class Ratio_Reporter final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                Times[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Time {
        double real;
        double cpu;
    };
    std::map<std::string, Time> Times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Ratio_Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto floor = reporter.Times.find("BM_Pugixml_Parse_File");
    if (floor == reporter.Times.end() || floor->second.real <= 0 || floor->second.cpu <= 0)
        return 0;
    std::printf("\nFile size: %lld bytes. Ratios to the pugixml parse of the same file (target: within 10x):\n",
                static_cast<long long>(QFile(Document().path).size()));
    for (const char* name : {"BM_Load_Into_Tables", "BM_OK_Validate_And_Write", "BM_Atomic_Save_Alone"}) {
        const auto it = reporter.Times.find(name);
        if (it != reporter.Times.end())
            std::printf("  %-26s %6.2fx wall time, %6.2fx CPU time\n", name, it->second.real / floor->second.real,
                        it->second.cpu / floor->second.cpu);
    }
    return 0;
}
