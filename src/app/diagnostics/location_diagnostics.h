#pragma once

// `--check-location-flow`: drives the one-shot location controller of Weather and Flights
// through six scenarios with a synthetic location manager (no location service is asked)
// and proves that every request is bounded, single, cancellable and lets go of its
// manager.

#include <functional>

#include <QtCore/QString>

namespace quillmoor {
class TimerSource;
}

namespace quillmoor::LocationDiagnostics {

// The clocks every controller of the check runs on: the app's own unless a test hands the
// check broken ones.
struct Clocks {
    TimerSource* timers = nullptr;  // boot-time timers when empty
    std::function<double()> now;    // the wall clock when empty
};

// The summary: "Location diagnostics passed (6):" and one bulleted line per scenario.
// Throws DiagnosticFailure with the broken rule's sentence. Main thread only.
QString check(const Clocks& clocks = {});

// Fills the front door's location row.
void install();

}  // namespace quillmoor::LocationDiagnostics
