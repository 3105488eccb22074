#pragma once

// `--check-performance BUDGETS REPORT`: the real panel root view over sample data in an
// invisible panel, measured on the main thread (first renders, unchanged frames, tab
// switches, the opening frame cold and built on hover, collapsed idle CPU, footprint)
// and held against the four budgets of the budgets file. The report is written
// whatever the verdict; the program carries no default budget.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/foundation/json_fwd.h"

namespace quillmoor::ModuleDiagnostics {

struct PerformanceBudgets {
    double firstRenderMilliseconds = 0;
    double steadyRenderP95Milliseconds = 0;
    double collapsedIdleCPUPercent = 0;
    double memoryFootprintMegabytes = 0;

    // All four keys required; unknown keys are ignored.
    static json::Result<PerformanceBudgets> fromJson(const json::Value& value);
    bool operator==(const PerformanceBudgets&) const = default;
};

struct PerformanceModuleEntry {
    QString module;  // a module's raw id, or "today-voice-plan"
    double firstRenderMs = 0;
    std::optional<double> switchP95Ms;  // modules only
    bool operator==(const PerformanceModuleEntry&) const = default;
};

struct PerformanceMeasurements {
    QList<PerformanceModuleEntry> modules;  // the fourteen modules, then the voice plan
    double unchangedFrameMs = 0;
    std::optional<double> openingColdMs;
    std::optional<double> openingWarmMs;
    double collapsedIdleCPUPercent = 0;
    double memoryFootprintMegabytes = 0;
};

// The element at ceil(count x 0.95) - 1 of samples already sorted ascending; the
// caller never passes an empty list.
double nearestRankP95(const QList<double>& sorted);
// The self-test of that rule; throws its sentence.
void checkPercentileCalculation();

// User plus system CPU seconds of the whole process.
double processCPUSeconds();
// RssAnon + RssShmem + VmSwap of a /proc/<pid>/status text, in MiB; none when a field
// is missing or unreadable.
std::optional<double> footprintFromStatus(const QByteArray& status);
// This process's footprint in MiB from `statusPath`; throws "The memory footprint could
// not be read." rather than counting nothing.
double memoryFootprintMegabytes(const QString& statusPath = QStringLiteral("/proc/self/status"));

// The failure items in the order of the check: first renders, the voice plan, switch
// p95s, idle CPU, footprint. A value equal to its budget holds.
QStringList performanceFailures(const PerformanceMeasurements& measured, const PerformanceBudgets& budgets);
// The report's nine keys.
QJsonObject performanceReport(const PerformanceMeasurements& measured, const PerformanceBudgets& budgets,
                              const QStringList& failures);
QString performanceSummary(const PerformanceMeasurements& measured);

// The whole check: the summary, or "Performance budget exceeded: <items>" after the
// report is written. A budgets file that cannot be read or decoded fails with the
// reader's sentence before anything is measured or written.
QString checkPerformance(const QString& budgetsPath, const QString& reportPath);

}  // namespace quillmoor::ModuleDiagnostics
