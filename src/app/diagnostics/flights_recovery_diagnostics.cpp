#include "app/diagnostics/flights_recovery_diagnostics.h"

#include <chrono>
#include <memory>

#include <QtCore/QScopeGuard>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/flights/flights_controller.h"

using namespace Qt::StringLiterals;

namespace quillmoor::FlightsRecoveryDiagnostics {

namespace {

using ModuleDiagnostics::require;

// How a candidate's own board request is answered.
enum class FlightsRecoveryAnswer { fail, freshBoard };

void flightsRecoveryWait(const std::function<bool()>& condition) {
    FlightsDiagnostics::waitUntil(condition, std::chrono::minutes(1), QString::fromUtf16(kFlightsRecoveryTimedOut));
}

void flightsRecoveryReply(FlightsDiagnostics::Source& source, const FlightsDiagnostics::Clock& clock) {
    source.reply(FlightsDiagnostics::fixture(clock.date, u"abcdef"_s, 3));
}

// Ordinary monitoring after a failed setup: the first refresh keeps the 20 s pacing, the
// next request brings the home back live.
void recover(FlightsController& flights, FlightsDiagnostics::Source& source, FlightsDiagnostics::Clock& clock,
             qint64 requests) {
    flights.diagnosticRefresh();
    require(source.requests() == requests, u"Recovery must preserve the request pacing deadline."_s);
    clock.date += 20;
    flights.diagnosticRefresh();
    flightsRecoveryWait([&] { return source.requests() == requests + 1; });
    flightsRecoveryReply(source, clock);
    flightsRecoveryWait([&] { return !flights.fetching(); });
    require(flights.reading().status == FlightsReading::Status::live && flights.canEnable(),
            u"Enabled monitoring must reconfirm live coverage for the recovered home."_s);
}

}  // namespace

void check(const FlightsPlace& home, const FlightsPlace& outside) {
    FlightsDiagnostics::Suite suite(u"flights-recovery"_s);
    require(suite.preferences().sync(), u"Could not construct isolated recovery preferences."_s);
    const FlightsDiagnostics::Doubles doubles;
    FlightsDiagnostics::Source& source = *doubles.source;
    FlightsDiagnostics::Clock& clock = *doubles.clock;
    DesktopLocationController::Settings location;
    // The location service is off: no manager is ever made.
    location.servicesEnabled = FlightsDiagnostics::locationServices(false);
    location.permissionWait = 60;
    location.acquisitionWait = 30;
    std::unique_ptr<FlightsController> flights =
        FlightsDiagnostics::wiredController(suite.preferences(), doubles, std::move(location));
    // Stopped and gone before the suite goes, however the check ends.
    const auto cleanUp = qScopeGuard([&flights] {
        flights->stop();
        flights.reset();
    });
    const auto atHome = [&] { return flights->place() == home; };

    // 1: the confirmed home.
    flights->checkPlace(home);
    flightsRecoveryWait([&] { return source.requests() == 1; });
    flightsRecoveryReply(source, clock);
    flightsRecoveryWait([&] { return !flights->checking(); });

    // 2: a location setup with the location service off.
    flights->start();
    flights->setMCP(true);
    flights->useCurrentLocation();
    flightsRecoveryWait([&] { return flights->setupMessage().contains(u"Turn on Location Services"_s); });
    require(atHome() && flights->reading().status == FlightsReading::Status::stale,
            u"Failed location setup must restore the enabled home with stale data."_s);
    recover(*flights, source, clock, 1);

    // 3: coverage checks that fail, for the home itself and for an area outside, and one
    // whose fresh board does not cover the candidate.
    const struct {
        FlightsPlace candidate;
        FlightsRecoveryAnswer answer;
    } candidates[] = {
        {home, FlightsRecoveryAnswer::fail},
        {outside, FlightsRecoveryAnswer::fail},
        {outside, FlightsRecoveryAnswer::freshBoard},
    };
    qint64 index = 0;
    for (const auto& [candidate, answer] : candidates) {
        const qint64 requests = 2 * index + 3;
        flights->checkPlace(candidate);
        flightsRecoveryWait([&] { return source.requests() == requests; });
        if (answer == FlightsRecoveryAnswer::fail)
            source.fail();
        else
            flightsRecoveryReply(source, clock);
        flightsRecoveryWait([&] { return !flights->checking(); });
        require(atHome() && flights->reading().status == FlightsReading::Status::stale && !flights->canEnable(),
                u"Failed enabled setup must restore the saved home without claiming fresh coverage."_s);
        const QString message = flights->setupMessage();
        recover(*flights, source, clock, requests);
        require(flights->setupMessage() == message, u"Recovery must retain the candidate's honest setup failure."_s);
        ++index;
    }

    // 4: a location setup stopped at once.
    flights->useCurrentLocation();
    flights->stop();
    ModuleDiagnostics::pump(std::chrono::milliseconds(300));  // wait: quiet
    clock.date += 20;
    flights->diagnosticRefresh();
    require(source.requests() == 8 && flights->reading().status == FlightsReading::Status::disabled,
            u"Stopped location setup must not recover or restart demand."_s);
}

}  // namespace quillmoor::FlightsRecoveryDiagnostics
