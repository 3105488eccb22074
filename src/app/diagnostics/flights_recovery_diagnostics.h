#pragma once

// Whenever a new Flights setup fails, the controller falls back to its confirmed home
// without claiming fresh coverage and keeps its 20 s request pacing: a location setup
// with the location service off, coverage checks whose board request fails or whose
// board does not cover the candidate, and a location setup stopped while it runs. Board
// requests go to the hand-answered source, time to the settable clock. Main thread only.

#include "core/flights/flights_place.h"

namespace quillmoor::FlightsRecoveryDiagnostics {

inline constexpr char16_t kFlightsRecoveryTimedOut[] = u"Flights recovery diagnostic timed out.";

// `home` lies inside the sample board's coverage, `outside` beyond it. Runs in a
// preferences suite of its own, removed on every way out; throws DiagnosticFailure with
// the first broken rule.
void check(const FlightsPlace& home, const FlightsPlace& outside);

}  // namespace quillmoor::FlightsRecoveryDiagnostics
