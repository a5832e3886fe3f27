#pragma once

#include "RatioReporter.h"

#include <functional>
#include <optional>

/**
 * What a benchmark program adds to the main() all of them share: Google
 * Benchmark's run with a RatioReporter, then the program's summary of
 * ratios.
 */
struct BenchProgram
{
    /** Runs a QApplication, offscreen unless QT_QPA_PLATFORM names a platform. */
    bool application = false;
    /** Before the arguments are read: a value ends the program with it (a child run of its own). */
    std::function<std::optional<int>(int argc, char **argv)> child;
    /** Before the first benchmark runs: registers benchmarks, sets windows up. */
    std::function<void()> setUp;
    /** Once every benchmark has run: the ratios. */
    std::function<void(const RatioReporter &)> summary;
    /** Before the program ends. */
    std::function<void()> tearDown;
};

/** Defined by each benchmark program. */
BenchProgram benchProgram();
