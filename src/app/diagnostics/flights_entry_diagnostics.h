#pragma once

// The request and speech entries of the Flights controller, continued on the lifecycle
// check's controller and doubles: a place change never leaves two requests in flight nor
// publishes the old place's answer, fresh beginnings seed the callouts silently, busy
// audio neither speaks nor queues, the published reading expires by time alone and a
// stopped controller is never filled again.

#include "app/diagnostics/flights_doubles.h"

namespace quillmoor::FlightsDiagnostics {

// Expects the controller as the lifecycle check leaves it: enabled, `home` confirmed,
// the pane visible, callouts on, a live reading of the board of T0 + 70 s, no request
// waiting and the clock at T0 + 70 s. Leaves it stopped. Throws DiagnosticFailure.
void checkEntries(FlightsController& controller, const Doubles& doubles, const FlightsPlace& home);

}  // namespace quillmoor::FlightsDiagnostics
