// Main-thread cost of the open notch panel: each of the three sample workloads runs once
// through the panel benchmark (every pane switched to 22 times, 22 opening cycles), and
// the median and p95 of each kind of frame are printed beside the goal it is held to.
// The goals: a pane switch and a warm reveal fit in one 60 Hz frame at p95, a cold reveal
// in two, and a frame with nothing changed costs under a millisecond. Run it on an
// optimised build; CI does not.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include "app/diagnostics/panel_benchmark.h"

namespace {

namespace Bench = quillmoor::PanelBenchmark;

constexpr double kFrameMs = 1000.0 / 60.0;

struct Goal {
    const char* kind;       // the report's sample list, or "switches" for every pane's
    double p95CeilingMs;    // main-thread CPU
};
constexpr Goal kGoals[] = {
    {"switches", kFrameMs},
    {"warmReveal", kFrameMs},
    {"coldInbox", 2 * kFrameMs},
    {"unchanged", 1.0},
};

QList<double> cpuSamples(const QJsonObject& workload, const char* kind) {
    QJsonArray samples;
    if (QLatin1String(kind) == QLatin1String("switches")) {
        const QJsonObject switches = workload.value(QLatin1String("switches")).toObject();
        for (const QJsonValue& pane : switches)
            for (const QJsonValue& sample : pane.toArray())
                samples.append(sample);
    } else {
        samples = workload.value(QLatin1String(kind)).toArray();
    }
    QList<double> values;
    for (const QJsonValue& sample : samples)
        values.append(sample.toObject().value(QLatin1String("mainThreadCPUMs")).toDouble());
    std::sort(values.begin(), values.end());
    return values;
}

// The nearest-rank percentile of sorted values.
double percentile(const QList<double>& sorted, double fraction) {
    if (sorted.isEmpty())
        return 0;
    const auto rank = qsizetype(std::ceil(double(sorted.size()) * fraction));
    return sorted.at(std::clamp<qsizetype>(rank - 1, 0, sorted.size() - 1));
}

void panelWorkload(benchmark::State& state) {
    const Bench::Workload& workload = Bench::workloads().at(state.range(0));
    const QList<quillmoor::QuillmoorModuleID> modules(quillmoor::kAllQuillmoorModules.begin(),
                                                      quillmoor::kAllQuillmoorModules.end());
    QJsonObject report;
    for (auto _ : state)
        report = Bench::runWorkload(workload, modules, Bench::samplePreparation());
    state.SetLabel(workload.name.toStdString());
    for (const Goal& goal : kGoals) {
        const QList<double> samples = cpuSamples(report, goal.kind);
        const std::string kind = goal.kind;
        state.counters[kind + "_median_ms"] = percentile(samples, 0.5);
        state.counters[kind + "_p95_ms"] = percentile(samples, 0.95);
        state.counters[kind + "_goal_p95_ms"] = goal.p95CeilingMs;
    }
}
BENCHMARK(panelWorkload)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Offscreen and in a home of its own: the panel is never shown and nothing of the
    // user's is read or written.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
