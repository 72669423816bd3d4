#include <QApplication>
#include <benchmark/benchmark.h>

#include "platform/Http.h"

int main(int argc, char** argv)
{
    Http::keepTlsLibraryUntilExit();
    // The views are drawn offscreen; the whole-program benchmarks start their own X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
