#pragma once

// `--check-flights DIR`, first line: drives the real Flights controller through its life
// with a hand-answered board, a clock that moves only when told and recorded speech, in a
// preferences suite of its own that is removed however the check ends. No network,
// location request or system speech.

#include <QtCore/QString>

namespace quillmoor::FlightsDiagnostics {

inline constexpr char16_t kFlightsLifecycleLine[] =
    u"Flights lifecycle passed with injected board, clock and speech. No network, location request or system speech.";

// Construction, an uncovered and a covered area, enabling, demand changes and the first
// silent readings; then the entry checks, the location-cancellation check, the setup
// persistence and expiry checks and the recovery check. Answers the line above or throws
// DiagnosticFailure with the first broken rule. Main thread only; turns the event loop.
QString check();

// Fills the lifecycle step of the `--check-flights` row.
void installLifecycle();

}  // namespace quillmoor::FlightsDiagnostics
