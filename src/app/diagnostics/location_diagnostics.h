#pragma once

// `--check-location-flow`: drives the one-shot location controller of Weather and Flights
// through six scenarios with a synthetic location manager (no location service is asked)
// and proves that every request is bounded, single, cancellable and lets go of its
// manager.

#include <QtCore/QString>

namespace quillmoor::LocationDiagnostics {

// The summary: "Location diagnostics passed (6):" and one bulleted line per scenario.
// Throws DiagnosticFailure with the broken rule's sentence. Main thread only.
QString check();

// Fills the front door's location row.
void install();

}  // namespace quillmoor::LocationDiagnostics
