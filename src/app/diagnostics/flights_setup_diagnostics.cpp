/*
 * Drives real controllers through area setup and compares what they report with what is saved in
 * the preferences. The persistence check answers each board request by hand on a settable clock,
 * so it can look at the saved area while a request is still pending, after it fails and after a
 * board that does not cover the area. It then builds a second controller on the same preferences
 * to see what survives. The expiry check uses real time instead, and waits for a confirmed area to
 * lapse on its own.
 */
#include "app/diagnostics/flights_setup_diagnostics.h"

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "core/foundation/json.h"

namespace quillmoor::FlightsDiagnostics {

namespace {

using ModuleDiagnostics::require;
using FlightsSetupStatus = FlightsReading::Status;

// The area stored under "flightsPlace"; none when missing or unreadable.
std::optional<FlightsPlace> flightsStoredPlace(const Preferences& defaults) {
    const auto stored = defaults.data(QString::fromLatin1(FlightsController::placeKey));
    if (!stored)
        return std::nullopt;
    auto place = json::decode<FlightsPlace>(*stored, json::KeyStyle::Exact);
    // Missing and undecodable data both come back empty, and an empty optional never equals a
    // place, so the comparisons with `home` fail as broken rules instead of dereferencing nothing.
    if (!place)
        return std::nullopt;
    return *place;
}

double flightsSetupWallClock() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

}  // namespace

void checkSetupPersistence(Preferences& defaults, const FlightsPlace& home, const FlightsPlace& outside) {
    const Doubles doubles;
    Source& source = *doubles.source;
    // Nothing here moves this clock, so every reply carries the same date as the controller's
    // present. A stale status therefore comes from a failed request, not from a board growing old.
    const Clock& clock = *doubles.clock;
    // No speech closures: the controller's own `audioBusy` keeps it silent.
    FlightsController::Services services;
    services.fetch = sourceFetch(doubles.source);
    services.now = [clock = doubles.clock] { return clock->date; };
    FlightsController confirmed(defaults, std::move(services));
    // Declared after the controller, so it runs before the controller is destroyed, also when a
    // `require` throws.
    const auto stopped = qScopeGuard([&confirmed] { confirmed.stop(); });
    const auto waitForRequests = [&source](qint64 count) {
        // The count is a running total and must match exactly: one request too many keeps the
        // condition false until the wait gives up.
        waitUntil([&source, count] { return source.requests() == count; });
    };
    const auto reply = [&source, &clock] { source.reply(fixture(clock.date, QStringLiteral("abcdef"), 3)); };
    const auto settled = [&confirmed] { return !confirmed.checking(); };

    // 1. The home is confirmed.
    confirmed.checkPlace(home);
    waitForRequests(1);
    reply();
    waitUntil(settled);
    require(confirmed.canEnable(), QStringLiteral("The persistence check must begin with a successfully validated home."));

    // 2. A recheck of the home, then a replacement by another area, both failing.
    const QList<FlightsPlace> candidates{home, outside};
    for (qsizetype index = 0; index < candidates.size(); ++index) {
        confirmed.checkPlace(candidates.at(index));
        // Request 1 confirmed the home, so index 0 waits for 2 and index 1 for 3.
        waitForRequests(index + 2);
        // Must come before `source.fail()`: only an unanswered request shows that the candidate is
        // not saved early.
        require(flightsStoredPlace(defaults) == home,
                QStringLiteral("A pending recheck or replacement must retain the last confirmed preference."));
        source.fail();
        waitUntil(settled);
        require(flightsStoredPlace(defaults) == home && confirmed.place() == home,
                QStringLiteral("A failed recheck or replacement must retain and restore the confirmed home."));
        // The two readings differ on purpose: `reading()` keeps the failed setup visible as stale,
        // while `currentReading()` stays disabled because this controller was never started.
        require(!confirmed.canEnable() && confirmed.reading().status == FlightsSetupStatus::stale &&
                    confirmed.currentReading(clock.date).status == FlightsSetupStatus::disabled,
                QStringLiteral("Failed setup must show failure without activating Flights."));
    }

    // 3. A replacement the board answers but does not cover.
    confirmed.checkPlace(outside);
    waitForRequests(4);
    reply();
    waitUntil(settled);
    // Unavailable, not stale as in step 2: this time a board did arrive.
    require(flightsStoredPlace(defaults) == home && confirmed.place() == home && !confirmed.canEnable() &&
                confirmed.reading().status == FlightsSetupStatus::unavailable,
            QStringLiteral("An unsupported replacement must preserve the confirmed home and show the candidate's "
                           "coverage failure."));

    // 4. A controller built afresh on the same preferences; its boards never arrive.
    FlightsController::Services restartServices;
    restartServices.fetch = failingFetch();
    FlightsController restarted(defaults, std::move(restartServices));
    const auto restartStopped = qScopeGuard([&restarted] { restarted.stop(); });
    // Read straight after construction, with no wait, so the place has to come from the
    // preferences.
    require(restarted.place() == home,
            QStringLiteral("Restart must recover the confirmed home after failed setup attempts."));
}

void checkSetupExpiry(Preferences& defaults) {
    // `services.now` stays unset below, so the board is dated by the wall clock that the
    // controller itself goes by.
    const FlightsBoard board =
        fixture(flightsSetupWallClock() - kFlightsExpiryBoardAge, QStringLiteral("abcdef"), 3);
    FlightsController::Services services;
    services.fetch = fixedFetch(board);
    FlightsController expiring(defaults, std::move(services));
    const auto stopped = qScopeGuard([&expiring] { expiring.stop(); });
    const auto place = FlightsPlace::make(53.4, -7.9, QStringLiteral("Expiry sample"), 5);
    require(place.has_value(), QStringLiteral("Could not construct isolated Flights fixture."));

    expiring.checkPlace(*place);
    // Relies on `checking()` being true once `checkPlace` returns; otherwise this wait could end
    // before the board is in.
    waitUntil([&expiring] { return !expiring.checking(); });
    require(expiring.canEnable(), QStringLiteral("Fresh setup must make the feature selectable."));

    // Nothing asks for another board: the controller's own expiry timer must notice.
    waitUntil([&expiring] { return expiring.reading().status == FlightsSetupStatus::stale; },
              kFlightsExpiryWait);
    require(!expiring.canEnable() && expiring.setupMessage().contains(QStringLiteral("expired")),
            QStringLiteral("Setup expiry must update visible availability without polling."));
}

}  // namespace quillmoor::FlightsDiagnostics
