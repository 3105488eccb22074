#include "app/diagnostics/flights_lifecycle_diagnostics.h"

#include <QtCore/QScopeGuard>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/flights_doubles.h"
#include "app/diagnostics/flights_entry_diagnostics.h"
#include "app/diagnostics/flights_setup_diagnostics.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"

namespace quillmoor::FlightsDiagnostics {

namespace {

using ModuleDiagnostics::require;
using FlightsLifecycleStatus = FlightsReading::Status;

// The lifecycle run's controller and doubles, with the steps' shared moves.
struct FlightsLifecycleRun {
    Doubles doubles;
    std::unique_ptr<FlightsController> controller;

    qint64 requests() const { return doubles.source->requests(); }
    FlightsLifecycleStatus published() const { return controller->currentReading(doubles.clock->date).status; }
    void waitForRequests(qint64 count) const {
        waitUntil([this, count] { return requests() == count; });
    }
    void replyNow() const { doubles.source->reply(fixture(doubles.clock->date, QStringLiteral("abcdef"), 3)); }
    void waitUntilSettled() const {
        waitUntil([this] {
            return !controller->fetching() && controller->reading().status == FlightsLifecycleStatus::live;
        });
    }
    void advanceAndRefresh(double seconds) const {
        doubles.clock->date += seconds;
        controller->diagnosticRefresh();
    }
};

}  // namespace

QString check() {
    // Both places before anything is written: a rejected one leaves nothing behind.
    const FlightsPlace home = homePlace();
    const FlightsPlace outside = outsidePlace();
    Suite suite;
    Preferences& defaults = suite.preferences();
    const QString placeKey = QString::fromLatin1(FlightsController::placeKey);

    FlightsLifecycleRun run;
    run.controller = wiredController(defaults, run.doubles);
    FlightsController& controller = *run.controller;
    // Declared after the suite, so the controller stops and goes before the suite's file.
    const auto stopped = qScopeGuard([&controller] { controller.stop(); });
    const Audio& audio = *run.doubles.audio;

    // Construction.
    require(run.published() == FlightsLifecycleStatus::disabled && !controller.canEnable(),
            QStringLiteral("Flights must construct disabled."));
    require(run.requests() == 0 && audio.spoken.isEmpty(),
            QStringLiteral("Disabled construction must have no external effects."));

    // An area outside the board's coverage.
    controller.checkPlace(outside);
    run.waitForRequests(1);
    run.replyNow();
    waitUntil([&controller] { return !controller.checking(); });
    require(!controller.canEnable() && controller.reading().status == FlightsLifecycleStatus::unavailable &&
                !controller.place() && !defaults.contains(placeKey) &&
                run.published() == FlightsLifecycleStatus::disabled,
            QStringLiteral("Unsupported coverage must retain its setup failure without saving a place or activating "
                           "Flights."));
    FlightsReading uncovered;
    uncovered.status = FlightsLifecycleStatus::unavailable;
    require(controller.setupMessage() == uncovered.answer() && audio.spoken.isEmpty(),
            QStringLiteral("Unsupported coverage must explain the failure without speaking."));

    // No poller after the failure: the count is read at once.
    run.advanceAndRefresh(30);
    require(run.requests() == 1, QStringLiteral("Unsupported setup must leave no active poller."));

    // A covered home.
    controller.checkPlace(home);
    run.waitForRequests(2);
    run.replyNow();
    waitUntil([&controller] { return !controller.checking(); });
    require(controller.canEnable() && defaults.contains(placeKey), QStringLiteral("Live coverage must save the local setup."));
    require(run.published() == FlightsLifecycleStatus::disabled, QStringLiteral("Setup must not activate Flights."));

    // Enabling while nobody needs Flights.
    controller.start();
    require(run.requests() == 2, QStringLiteral("Enabled Flights with no demand must remain idle."));
    require(controller.reading().status == FlightsLifecycleStatus::live,
            QStringLiteral("Enabling a confirmed setup must retain its fresh reading."));

    // The pane closed and reopened before the next request is due (T0 + 50 s).
    controller.setVisible(true);
    controller.setVisible(false);
    controller.setVisible(true);
    require(run.requests() == 2, QStringLiteral("Rapid pane close and reopen must preserve the request deadline."));

    // The first reading with the pane open; callouts still off.
    run.advanceAndRefresh(20);
    run.waitForRequests(3);
    run.replyNow();
    run.waitUntilSettled();
    require(audio.spoken.isEmpty(), QStringLiteral("First pane open must be silent."));

    // Callouts switched on, off and on before the next request is due (T0 + 70 s).
    controller.setAutomatic(true);
    controller.setAutomatic(false);
    controller.setAutomatic(true);
    require(run.requests() == 3, QStringLiteral("Automatic setting changes must preserve the request deadline."));

    // The first live reading with callouts on only seeds them.
    run.advanceAndRefresh(20);
    run.waitForRequests(4);
    run.replyNow();
    run.waitUntilSettled();
    require(audio.spoken.isEmpty(), QStringLiteral("First live automatic reading must seed silently."));

    checkEntries(controller, run.doubles, home);
    if (const LocationCancellationCheck& cancellation = locationCancellationCheck())
        cancellation(defaults);
    checkSetupPersistence(defaults, home, outside);
    checkSetupExpiry(defaults);
    if (const RecoveryCheck& recovery = recoveryCheck())
        recovery(home, outside);
    return QString::fromUtf16(kFlightsLifecycleLine);
}

void installLifecycle() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::flightsLifecycle,
                             [](const QString&) { return ModuleDiagnostics::finishedCheck(check); });
}

}  // namespace quillmoor::FlightsDiagnostics
