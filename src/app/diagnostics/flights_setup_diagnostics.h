#pragma once

// How a confirmed Flights area is kept and lost: failed rechecks and replacements leave
// the stored area alone and come back to it, a restart finds it, and coverage confirmed
// from an ageing board expires by itself.

#include "app/diagnostics/flights_doubles.h"

namespace quillmoor::FlightsDiagnostics {

// The expiry board is built this many seconds old and stays live for two more (its data
// is 3 s old, a board counts for 45 s): a slow step cannot age it out before the setup is
// confirmed. The wait for its expiry ends when it expires; only a hang reaches its bound.
inline constexpr double kFlightsExpiryBoardAge = 40;
inline constexpr std::chrono::milliseconds kFlightsExpiryWait = std::chrono::minutes(1);

// On its own controller over `defaults` (the lifecycle suite); leaves `home` stored.
// Throws DiagnosticFailure.
void checkSetupPersistence(Preferences& defaults, const FlightsPlace& home, const FlightsPlace& outside);

// On its own controller over `defaults`, with the wall clock and real timers; leaves its
// "Expiry sample" area stored. Throws DiagnosticFailure.
void checkSetupExpiry(Preferences& defaults);

}  // namespace quillmoor::FlightsDiagnostics
