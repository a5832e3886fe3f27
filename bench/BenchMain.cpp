#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    BenchProgram program = benchProgram();
    std::unique_ptr<QApplication> application;
    if (program.application) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        application = std::make_unique<QApplication>(argc, argv);
    }
    if (program.child) {
        if (const std::optional<int> code = program.child(argc, argv))
            return *code;
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (program.setUp)
        program.setUp();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (program.summary)
        program.summary(reporter);
    benchmark::Shutdown();
    if (program.tearDown)
        program.tearDown();
    return 0;
}
