#pragma once

// The update hand-off self-check: seven scenarios prove that the update controller holds
// an installation or relaunch while approvals wait, runs it exactly once when they clear,
// lets a newer hand-off replace an older one, forgets a held step when the cycle aborts,
// and takes an automatic installation over only while automatic downloads are on. Fresh
// controllers that are never started, inactive updaters and handlers that only count:
// nothing is fetched, installed or relaunched, and the app keeps running. The switches
// are set as overrides on a preferences object of the check's own, never written.

#include <functional>

#include <QtCore/QString>

namespace quillmoor {

class Preferences;
class TimerSource;

namespace UpdateLifecycleDiagnostics {

// The updater named in the summary line and the opt-out sentence.
inline constexpr char kUpdaterName[] = "Quillmoor updater";

// Where time comes from: the controllers' timers and a wait that lets them fire. The
// defaults are Qt timers and the event loop.
struct Clock {
    TimerSource* timers = nullptr;
    std::function<void(double seconds)> pump;
};

// "7 update lifecycle scenarios passed. Inactive Quillmoor updater; fake install
// handlers; no network or app termination.", or a DiagnosticFailure with the sentence.
// `defaults` is the preferences the controllers read (the app's own, with overrides only,
// when none is given).
QString check(const Clock& clock = {}, Preferences* defaults = nullptr);

// Fills the harness's update-lifecycle step.
void install();

}  // namespace UpdateLifecycleDiagnostics
}  // namespace quillmoor
