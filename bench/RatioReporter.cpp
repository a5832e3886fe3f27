#include "RatioReporter.h"

#include <cstdio>
#include <unistd.h>

RatioReporter::RatioReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
{
}

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration)
            continue;
        const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        seconds_[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Seconds(const std::string &name) const
{
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? -1 : found->second;
}

void RatioReporter::PrintRatio(const std::string &ours, const std::string &baseline) const
{
    const double a = Seconds(ours);
    const double b = Seconds(baseline);
    if (a < 0 || b <= 0)
        return;
    std::printf("  %-46s / %-34s = %7.2f\n", ours.c_str(), baseline.c_str(), a / b);
}
