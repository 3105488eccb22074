#pragma once

// What it costs the main thread to lay out and draw the open notch panel when the user
// switches panes and when the panel opens, in three sample workloads. Each workload runs
// the real root view on a self-check store in a hidden panel, changes the navigation
// state directly, forces one synchronous layout and paint per step and times exactly
// that; after every step it asserts that the asked-for pane is selected, uncovered and
// mounted. The raw samples go to a JSON report; no report is written unless every
// workload passed.

#include <functional>

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/modules/quillmoor_modules.h"
#include "core/sessions/agent_fwd.h"

namespace quillmoor {

class QuillmoorStore;

namespace PanelBenchmark {

inline constexpr char kSchema[] = "quillmoor.panel-benchmark.v1";
inline constexpr int kPasses = 22;
inline constexpr int kDiscardedPasses = 2;
inline constexpr int kUnchangedFrames = 20;
inline constexpr int kFramesPerOpening = 8;

struct Workload {
    QString name;
    QList<ThreadState> states;  // one sample session per state, in order
    bool longNames = false;
};

// quiet0, ordinary4, busy32.
const QList<Workload>& workloads();

// Gives a workload's store its sample sessions and every module its sample content.
using Preparation = std::function<void(QuillmoorStore& store, const Workload& workload)>;
Preparation samplePreparation();

// Frames a workload over `modules` executes: one setup frame, the switch passes, the
// unchanged frames and the opening cycles.
constexpr int expectedFrames(int modules) {
    return 1 + kPasses * modules + kUnchangedFrames + kPasses * kFramesPerOpening;
}

// Measures one workload and answers its report object. Main thread only; throws
// DiagnosticFailure.
QJsonObject runWorkload(const Workload& workload, const QList<QuillmoorModuleID>& modules,
                        const Preparation& prepare);

// The whole report object over every module.
QJsonObject report(const QList<QJsonObject>& workloadReports);

// Writes the report pretty printed with sorted keys, owner-only and atomically; throws
// DiagnosticFailure naming the path and the file system's error.
void writeReport(const QJsonObject& report, const QString& path);

// Runs the three workloads over all fourteen modules, writes the report to `path`
// (owner-only, atomically) and answers the summary line; throws DiagnosticFailure.
QString run(const QString& path, const Preparation& prepare = samplePreparation());

}  // namespace PanelBenchmark
}  // namespace quillmoor
