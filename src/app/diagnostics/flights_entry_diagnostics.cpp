#include "app/diagnostics/flights_entry_diagnostics.h"

#include <chrono>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/module_fixtures.h"
#include "app/diagnostics/run_loop_runner.h"

namespace quillmoor::FlightsDiagnostics {

namespace {

using ModuleDiagnostics::require;
using FlightsEntryStatus = FlightsReading::Status;

}  // namespace

void checkEntries(FlightsController& controller, const Doubles& doubles, const FlightsPlace& home) {
    Source& source = *doubles.source;
    Clock& clock = *doubles.clock;
    Audio& audio = *doubles.audio;
    const auto waitForRequests = [&source](qint64 count) {
        waitUntil([&source, count] { return source.requests() == count; });
    };
    const auto reply = [&source, &clock](const QString& hex) { source.reply(fixture(clock.date, hex, 3)); };
    const auto advanceAndRefresh = [&controller, &clock](double seconds) {
        clock.date += seconds;
        controller.diagnosticRefresh();
    };
    const auto published = [&controller, &clock] { return controller.currentReading(clock.date); };

    // 1. A request is due (T0 + 90 s).
    advanceAndRefresh(20);
    waitForRequests(5);

    // 2. The saved area is checked again while request 5 is unanswered.
    controller.checkPlace(home);
    require(source.requests() == 5, QStringLiteral("A place change must keep one physical request in flight."));

    // 3. Request 5 answers late, for the place as it stood before; the replacement follows.
    reply(QStringLiteral("000001"));
    waitForRequests(6);
    require(controller.reading().aircraft.isEmpty(), QStringLiteral("Late old-place completion must never publish."));

    // 4. The re-check is confirmed: the aircraft in view only seed the callouts.
    reply(QStringLiteral("abcdef"));
    waitUntil([&controller] { return !controller.checking(); });
    require(audio.spoken.isEmpty(), QStringLiteral("Place change must seed silently."));

    // 5. A new aircraft arrives while another module holds the audio (T0 + 110 s).
    advanceAndRefresh(20);
    waitForRequests(7);
    audio.busy = true;
    reply(QStringLiteral("000002"));
    waitUntil([&controller] {
        const QList<NearbyAircraft>& aircraft = controller.reading().aircraft;
        return !aircraft.isEmpty() && aircraft.first().hex == QStringLiteral("000002");
    });
    require(audio.spoken.isEmpty(), QStringLiteral("Busy aircraft visits must not speak."));

    // 6. The audio is free again and the same aircraft is still there (T0 + 130 s).
    audio.busy = false;
    advanceAndRefresh(20);
    waitForRequests(8);
    reply(QStringLiteral("000002"));
    waitUntil([&controller] {
        return !controller.fetching() && controller.reading().status == FlightsEntryStatus::live;
    });
    require(audio.spoken.isEmpty(), QStringLiteral("Busy visits must not create a deferred backlog."));

    // 7. A fresh aircraft with the audio free (T0 + 150 s).
    advanceAndRefresh(20);
    waitForRequests(9);
    reply(QStringLiteral("000004"));
    waitUntil([&controller] { return !controller.fetching(); });
    require(audio.spoken.size() == 1, QStringLiteral("A later fresh ordinary aircraft must speak once automatically."));

    // 8. The spoken answer comes from the reading at the clock's time.
    controller.askOverhead(true);
    require(audio.spoken.size() == 2 && audio.spoken.at(1).contains(QStringLiteral("12000 feet")),
            QStringLiteral("Explicit speech must use the validated snapshot."));

    // 9. Another module takes the audio.
    audio.busy = true;
    controller.audioPriorityChanged();
    require(audio.stops >= 1, QStringLiteral("Recording and interview priority must stop owned speech."));

    // 10. Time alone ages the published reading (T0 + 200 s, 50 s after its board).
    clock.date += 50;
    require(published().status == FlightsEntryStatus::stale,
            QStringLiteral("MCP must expire a snapshot without a new fetch."));

    // 11. A request answered after the stop.
    controller.diagnosticRefresh();
    waitForRequests(10);
    controller.stop();
    reply(QStringLiteral("000003"));
    ModuleDiagnostics::pump(std::chrono::milliseconds(10));  // wait: quiet
    require(published().status == FlightsEntryStatus::disabled && controller.reading().aircraft.isEmpty(),
            QStringLiteral("Stopped requests must never repopulate the module."));

    // 12. Started again, the first live reading only seeds (T0 + 220 s, audio still busy).
    controller.start();
    advanceAndRefresh(20);
    waitForRequests(11);
    reply(QStringLiteral("000005"));
    waitUntil([&controller] { return !controller.fetching(); });
    require(audio.spoken.size() == 2, QStringLiteral("Wake and reconnect must seed silently."));

    controller.stop();
}

}  // namespace quillmoor::FlightsDiagnostics
