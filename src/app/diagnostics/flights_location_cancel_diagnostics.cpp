#include "app/diagnostics/flights_location_cancel_diagnostics.h"

#include <chrono>
#include <memory>
#include <optional>

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtCore/QVariant>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/flights/flights_controller.h"
#include "core/foundation/preferences.h"

using namespace Qt::StringLiterals;

namespace quillmoor::FlightsLocationCancelDiagnostics {

namespace {

using ModuleDiagnostics::require;
using FlightsDiagnostics::waitUntil;

// A fix made from a coordinate alone: exact, and taken now.
LocationFix flightsCancelFix(double latitude, double longitude) {
    return LocationFix{latitude, longitude, 0, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0};
}

// Hands the fix to the location controller through the manager it holds, as the location
// service would; once the controller has let go of its manager the fix reaches nobody.
void flightsCancelDeliver(const FlightsDiagnostics::LocationLog& log, const LocationFix& fix) {
    if (log.latest)
        log.latest->deliver({fix});
}


// The location controller is idle and has let go of the manager double.
bool flightsCancelReleased(const FlightsController& flights, const FlightsDiagnostics::LocationLog& log) {
    return !flights.location().isLocating() && !flights.location().manager() && !log.latest;
}

// Every board request fails at once; the location controller takes the manager double,
// finds the location service on, and waits 60 s for permission and 30 s for a fix.
std::unique_ptr<FlightsController> flightsCancelController(Preferences& defaults,
                                                           const std::shared_ptr<FlightsDiagnostics::LocationLog>& log) {
    FlightsController::Services services;
    services.fetch = FlightsDiagnostics::failingFetch();
    services.location.managerFactory = FlightsDiagnostics::locationManagerFactory(log);
    services.location.servicesEnabled = FlightsDiagnostics::locationServices(true);
    services.location.permissionWait = 60;
    services.location.acquisitionWait = 30;
    return std::make_unique<FlightsController>(defaults, std::move(services));
}

}  // namespace

void check(Preferences& defaults) {
    const auto log = std::make_shared<FlightsDiagnostics::LocationLog>();
    const LocationFix home = flightsCancelFix(53.4, -7.9);

    // 1: a stop ends the pending fix.
    {
        const auto first = flightsCancelController(defaults, log);
        first->useCurrentLocation();
        waitUntil([&] { return log->starts == 1; });
        first->stop();
        flightsCancelDeliver(*log, home);
        ModuleDiagnostics::pumpUntil([&] { return flightsCancelReleased(*first, *log); }, std::chrono::minutes(1));
        ModuleDiagnostics::pump(std::chrono::milliseconds(10));  // wait: quiet: room for the late fix
        require(flightsCancelReleased(*first, *log) && !first->checking() &&
                    first->reading().status == FlightsReading::Status::disabled,
                u"Stop must cancel location setup and ignore late fixes."_s);
    }

    // 2: demand changes while the fix is pending.
    const QString automaticKey = QString::fromLatin1(FlightsController::automaticKey);
    const QVariant savedAutomatic = defaults.value(automaticKey);
    defaults.setValue(FlightsController::automaticKey, false);
    std::unique_ptr<FlightsController> second;
    const auto restore = qScopeGuard([&] {
        if (second)
            second->stop();
        if (savedAutomatic.isValid())
            defaults.setValue(FlightsController::automaticKey, savedAutomatic);
        else
            defaults.remove(automaticKey);
    });
    second = flightsCancelController(defaults, log);
    const std::optional<FlightsPlace> confirmed = second->place();
    second->start();
    second->useCurrentLocation();
    waitUntil([&] { return log->starts == 2; });
    second->setVisible(true);
    second->setMCP(true);
    second->setVisible(false);
    flightsCancelDeliver(*log, flightsCancelFix(53.4, -7.9));
    waitUntil([&] {
        return second->place() && second->place()->latitude == 53.4 &&
               second->reading().status != FlightsReading::Status::unconfigured;
    });
    require(!second->location().isLocating(),
            u"A late location fix after visible and MCP demand changes must finish setup rather than orphan it."_s);

    // 3: switching automatic callouts during the fix.
    second->useCurrentLocation();
    waitUntil([&] { return log->starts == 3; });
    second->setAutomatic(true);
    flightsCancelDeliver(*log, flightsCancelFix(54.1, -6.2));
    ModuleDiagnostics::pumpUntil([&] { return flightsCancelReleased(*second, *log); }, std::chrono::minutes(1));
    ModuleDiagnostics::pump(std::chrono::milliseconds(10));  // wait: quiet: room for the late fix
    require(confirmed && second->place() == confirmed && flightsCancelReleased(*second, *log) &&
                second->reading().status != FlightsReading::Status::unconfigured,
            u"Changing automatic speech during location setup must cancel acquisition, ignore late fixes and restore "
            u"the confirmed area."_s);
}

}  // namespace quillmoor::FlightsLocationCancelDiagnostics
