// The one entry of every benchmark program: Qt's core application first, since the
// measured code uses its event loop, processes and text codecs.

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
