#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

/**
 * Google Benchmark's console output, keeping each run's real time so that
 * a benchmark can print ours beside its baseline once all have run.
 */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter();

    void ReportRuns(const std::vector<Run> &runs) override;

    /**
     * Seconds of real time per iteration of a run, by its function name
     * and arguments ("BM_Load/64"); negative when it did not run or failed.
     */
    double Seconds(const std::string &name) const;

    /** "  ours / baseline = ratio", when both ran. */
    void PrintRatio(const std::string &ours, const std::string &baseline) const;

private:
    std::map<std::string, double> seconds_;
};
