#pragma once

// The two Flights self-checks that use the real services: one board request proving live
// coverage at a fixed public test point, and the desktop's speech finishing and being
// stopped. Neither builds a controller or touches the preferences.

#include <chrono>

#include <QtCore/QFuture>
#include <QtCore/QString>

#include "core/network/service_endpoints.h"

namespace quillmoor::FlightsDiagnostics {

// One GET of the board; answers a one-line JSON report of the reading at the test point
// ({"count","observedAt","partial","status"}), or fails with the request's own error or
// "Live board smoke did not establish fresh coverage.".
QFuture<QString> checkLive(const ServiceEndpoints& endpoints = ServiceEndpoints::defaults());

// Speaks one sentence with the best installed voice, then stops a second one: the first
// must finish within five seconds and the stop must release the second's completion.
// `engine` empty: the app's preferred speech engine. `finishBound` replaces the five
// seconds, and `openBound` the twenty the voice has to open, where only the outcome
// counts, not the speed (a test on a loaded machine).
QFuture<QString> checkSystemVoice(const QString& engine = {},
                                  std::chrono::milliseconds finishBound = std::chrono::seconds(5),
                                  std::chrono::milliseconds openBound = std::chrono::seconds(20));

// Fills the live and voice rows.
void installLiveChecks();

}  // namespace quillmoor::FlightsDiagnostics
