#pragma once

// The Flights setup from this computer's location while the fix is still pending: a stop
// cancels it and a late fix changes nothing; pane and agent-tool demand changes leave it
// running to its end; switching automatic callouts cancels it and brings the confirmed
// area back. Location requests go to a manager double that never finds anything; the
// check hands the fixes over itself. Main thread only.

namespace quillmoor {

class Preferences;

namespace FlightsLocationCancelDiagnostics {

// `defaults` holds the confirmed home under "flightsPlace" (the lifecycle run stores it
// first). Puts "flightsAutomatic" back as it found it on every way out; throws
// DiagnosticFailure with the first broken rule.
void check(Preferences& defaults);

}  // namespace FlightsLocationCancelDiagnostics
}  // namespace quillmoor
