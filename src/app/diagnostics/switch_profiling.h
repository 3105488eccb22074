#pragma once

// `--profile-switching SECONDS`: switches the real panel root view through every
// module pane as fast as the main thread allows for the given time, then prints one
// line with the number of switches and the wall time, main-thread CPU and process CPU
// per switch. A profiling aid: no file, no budget.

#include <functional>

#include <QtCore/QString>

namespace quillmoor::ModuleDiagnostics {

// The printed line. Without a switch every per-switch figure is 0.00, never a division
// by zero.
QString switchProfileLine(qint64 switches, double wallSeconds, double threadCpuSeconds, double processCpuSeconds);

// Profiles for `seconds` and emits the line; throws only when the sample store cannot
// be prepared.
void profileSwitching(double seconds, const std::function<void(const QString&)>& emit);

}  // namespace quillmoor::ModuleDiagnostics
