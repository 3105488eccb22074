/*
 * Two checks that run against real services and hand their outcome back as a future of one text
 * line. The board check is asynchronous: it starts a fetch, and the completion turns the board
 * into a JSON summary or stores the failure in the promise. The voice check is one sequential body
 * that turns the event loop while it waits for the engine and for the first text, then cancels a
 * second text. In both, a broken rule surfaces as a DiagnosticFailure, and the install function at
 * the end ties each check to its diagnostic step.
 */
#include "app/diagnostics/flights_live_diagnostics.h"

#include <memory>

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPromise>
#include <QtCore/QScopeGuard>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/today/system_day_plan_speaker.h"
#include "app/controllers/flights/flights_controller.h"
#include "app/platform/bounded_network_reader.h"
#include "core/flights/flights_place.h"

namespace quillmoor::FlightsDiagnostics {

namespace {

using namespace std::chrono_literals;

// Reads the board as seen from the test point at the present wall-clock time, passed in seconds
// with fractions (1500 ms becomes 1.5). Only the live status is accepted, so an empty sky still
// passes when the reading is live: count 0 and an empty observedAt list. Each aircraft adds one
// observedAt entry, so the list is as long as count.
QString liveSummary(const FlightsBoard& board) {
    const auto point = FlightsPlace::make(53.4, -7.9, QStringLiteral("Public board test point"), 5);
    if (!point)
        ModuleDiagnostics::fail(QStringLiteral("Invalid fixed public test point."));
    const FlightsReading reading = board.reading(*point, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    if (reading.status != FlightsReading::Status::live)
        ModuleDiagnostics::fail(QStringLiteral("Live board smoke did not establish fresh coverage."));
    QJsonArray observed;
    for (const NearbyAircraft& aircraft : reading.aircraft)
        observed.append(aircraft.observedAt);
    // A QJsonObject keeps its keys sorted.
    const QJsonObject summary{{QStringLiteral("count"), reading.aircraft.size()},
                              {QStringLiteral("observedAt"), observed},
                              {QStringLiteral("partial"), reading.partial},
                              {QStringLiteral("status"), QStringLiteral("live")}};
    return QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact));
}

}  // namespace

QFuture<QString> checkLive(const ServiceEndpoints& endpoints) {
    // Keeps the promise, the reader and the running call together, because the fetch uses the
    // reader and its completion fills the promise after checkLive has returned.
    struct Request {
        QPromise<QString> promise;
        BoundedNetworkReader reader;
        std::unique_ptr<NetworkCall> call;
    };
    auto request = std::make_shared<Request>();
    request->promise.start();
    QFuture<QString> future = request->promise.future();
    // The completion is handed to the call that the request itself owns. A strong pointer there
    // could make the request keep itself alive, so the completion locks a weak one and does
    // nothing once the request is gone.
    std::weak_ptr<Request> weak = request;
    request->call = FlightsController::fetchBoard(
        request->reader, endpoints, [weak](const FlightsController::BoardOutcome& outcome) {
            const auto held = weak.lock();
            if (!held)
                return;
            // A fetch error and a reading that is not live take the same way out: both are raised
            // as DiagnosticFailure and stored in the promise instead of escaping into the network
            // callback.
            try {
                if (!outcome)
                    ModuleDiagnostics::fail(outcome.error());
                held->promise.addResult(liveSummary(*outcome));
            } catch (const DiagnosticFailure& failure) {
                held->promise.setException(failure);
            }
            // Reached after a result and after a stored failure alike; without it the future would
            // never complete and its waiter would hang.
            held->promise.finish();
        });
    // The request lives until the check has its answer.
    return future.then([request](const QString& line) { return line; });
}

// The two bounds apply one after the other, so the defaults allow about 25 seconds of waiting: 20
// to open, then 5 to finish the first text.
QFuture<QString> checkSystemVoice(const QString& engine, std::chrono::milliseconds finishBound,
                                  std::chrono::milliseconds openBound) {
    return ModuleDiagnostics::finishedCheck([engine, finishBound, openBound] {
        // The flags outlive the speaker, whose last stop may still call a completion.
        bool firstFinished = false;
        bool secondFinished = false;
        SystemDayPlanSpeaker speaker(std::nullopt, engine);
        // No speech outlives the check, whichever way it ends.
        const auto silence = qScopeGuard([&speaker] { speaker.stop(); });
        bool firstSpoken = false;
        // Starting the speech server on first use takes seconds: the text's five seconds
        // count from an open engine.
        ModuleDiagnostics::pumpUntil([&speaker] { return speaker.state().has_value(); },
                                     openBound);  // wait: product time-out
        // The state is tested again here, so a wait that ran out fails with its own message. Other
        // bounds are printed in whole seconds, cut down: 2500 ms reads as 2.
        ModuleDiagnostics::require(
            speaker.state().has_value(),
            openBound == std::chrono::seconds(20)
                ? QStringLiteral("Installed system voice did not open within twenty seconds.")
                : QStringLiteral("Installed system voice did not open within %1 seconds.")
                      .arg(std::chrono::duration_cast<std::chrono::seconds>(openBound).count()));
        // Only a text the engine spoke and finished counts: an engine in error, or one
        // without voices, ends a text at once without a sound.
        speaker.speak(QStringLiteral("Nearby aircraft."), [&firstFinished, &firstSpoken, &speaker] {
            firstFinished = true;
            firstSpoken = speaker.lastTextSpoken();
        });
        ModuleDiagnostics::pumpUntil([&firstFinished] { return firstFinished; },
                                     finishBound);  // wait: product time-out
        // An engine in error ends the text at once: its own reason says more than a time-out.
        if (speaker.state() == QTextToSpeech::Error) {
            const QString reason = speaker.error().trimmed();
            ModuleDiagnostics::fail(reason.isEmpty()
                                        ? QStringLiteral("The system voice is in error and gives no reason.")
                                        : QStringLiteral("The system voice is in error: ") + reason);
        }
        // Finishing is tested before speaking, so a text that never ended is reported as a
        // time-out and not as a silent ending.
        ModuleDiagnostics::require(
            firstFinished, finishBound == std::chrono::seconds(5)
                               ? QStringLiteral("Installed system voice did not complete within five seconds.")
                               : QStringLiteral("Installed system voice did not complete within %1 seconds.")
                                     .arg(std::chrono::duration_cast<std::chrono::seconds>(finishBound).count()));
        ModuleDiagnostics::require(firstSpoken,
                                   QStringLiteral("Installed system voice ended the text without speaking it."));
        speaker.speak(QStringLiteral("This is a cancellation check for local aircraft speech."),
                      [&secondFinished] { secondFinished = true; });
        speaker.stop();
        // The event loop is not turned between the stop and this test, so the completion must have
        // run by the time stop() returns; one queued for later would fail the check.
        ModuleDiagnostics::require(secondFinished, QStringLiteral("Owned speech cancellation must release its completion."));
        return QStringLiteral("Local text-to-speech completion and cancellation passed. This does not establish audible "
                              "output at the speakers.");
    });
}

// Both steps ignore their text argument and run with the default endpoints, engine and time
// bounds.
void installLiveChecks() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::flightsLive, [](const QString&) { return checkLive(); });
    DiagnosticSlots::setStep(DiagnosticSlots::Step::flightsVoice, [](const QString&) { return checkSystemVoice(); });
}

}  // namespace quillmoor::FlightsDiagnostics
