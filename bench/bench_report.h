// SPDX-License-Identifier: MIT
// Console output of the benchmark programs: the usual table, the mean times kept for ratios, and
// one "FIGURE" line per headline figure, which scripts/bench.sh gathers into its summary.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kt::bench {

// A benchmark whose work runs in child processes reports their processor time per iteration, in
// milliseconds, under this counter; it stands for the CPU time in the ratios.
inline constexpr const char* Child_Cpu_Counter = "child_cpu_ms";

// Prints the runs as usual and keeps their times per iteration, in milliseconds, for the ratios.
class Ratio_Reporter final : public benchmark::ConsoleReporter {
  public:
    Ratio_Reporter() : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    struct Time {
        double real_ms = 0;
        double cpu_ms = 0;
    };

    // Single runs are kept as they come; with repetitions their median replaces them.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const double to_ms = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Time time{run.GetAdjustedRealTime() * to_ms, run.GetAdjustedCPUTime() * to_ms};
            if (const auto child = run.counters.find(Child_Cpu_Counter); child != run.counters.end())
                time.cpu_ms = child->second.value;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && !Medians.count(name))
                Times[name] = time;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                     run.aggregate_unit == benchmark::kTime)
                Medians[name] = Times[name] = time;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The time of a benchmark, or nullptr when it did not run or failed.
    const Time* Find(const std::string& name) const
    {
        const auto it = Times.find(name);
        return it == Times.end() || it->second.real_ms <= 0 ? nullptr : &it->second;
    }

    std::map<std::string, Time> Times;
    std::map<std::string, Time> Medians;
};

// One line of the summary: what was measured, the figure, the target ("report" when there is
// none) and whether the figure meets it ("yes", "NO", or "-" without a target).
inline void Print_Figure(const char* name, const std::string& figure, const char* target, const char* met)
{
    std::printf("FIGURE\t%s\t%s\t%s\t%s\n", name, figure.c_str(), target, met);
}

inline const char* Met(bool ok)
{
    return ok ? "yes" : "NO";
}

// "4.03x wall (9.106 / 2.261 ms), 3.50x CPU": the ratio of wall times first, the CPU ratio beside
// it, which a busy machine disturbs less.
inline std::string Ratio_Text(const Ratio_Reporter::Time& value, const Ratio_Reporter::Time& floor)
{
    char text[160];
    const int n = std::snprintf(text, sizeof text, "%.2fx wall (%.3f / %.3f ms)", value.real_ms / floor.real_ms,
                                value.real_ms, floor.real_ms);
    if (n > 0 && static_cast<size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %.2fx CPU", value.cpu_ms / floor.cpu_ms);
    return text;
}

} // namespace kt::bench
