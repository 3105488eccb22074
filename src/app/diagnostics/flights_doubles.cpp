#include "app/diagnostics/flights_doubles.h"

#include <algorithm>
#include <chrono>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QUuid>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/run_loop_runner.h"
#include "core/foundation/paths.h"

namespace quillmoor::FlightsDiagnostics {

namespace {

// The controller's end of a request held by the source: dropping it is a cancelled fetch.
class HeldBoardCall final : public NetworkCall {
public:
    // The flag is shared with the source's pending entry: destroying this call sets it to false,
    // and a later answer then skips the callback.
    explicit HeldBoardCall(std::shared_ptr<bool> live) : m_live(std::move(live)) {}
    ~HeldBoardCall() override { *m_live = false; }

private:
    std::shared_ptr<bool> m_live;
};

// For fetches that have answered before they return; nothing is left to cancel, so dropping it has
// no effect.
class AnsweredBoardCall final : public NetworkCall {};

// A function-local static is built on first use, so registering a check does not depend on the
// order in which globals are initialised.
LocationCancellationCheck& locationCancellationSlot() {
    static LocationCancellationCheck check;
    return check;
}

RecoveryCheck& recoverySlot() {
    static RecoveryCheck check;
    return check;
}

FlightsPlace flightsSamplePlace(double latitude, double longitude, const QString& label) {
    const auto place = FlightsPlace::make(latitude, longitude, label, 5);
    // A refused place ends the check with a sentence before the empty optional could be
    // dereferenced.
    ModuleDiagnostics::require(place.has_value(), QStringLiteral("Could not construct isolated Flights fixture."));
    return *place;
}

}  // namespace

std::unique_ptr<NetworkCall> Source::fetch(std::function<void(FlightsController::BoardOutcome)> done) {
    ++m_requests;
    // One flag with two holders. The pending entry takes its copy first and the call gets the
    // moved pointer after it; the other way round the entry would hold null.
    auto live = std::make_shared<bool>(true);
    // A waiting request that this one replaces is never answered.
    m_pending = Pending{std::move(done), live};
    return std::make_unique<HeldBoardCall>(std::move(live));
}

void Source::reply(const FlightsBoard& board) {
    answer(FlightsController::BoardOutcome(board));
}

void Source::fail() {
    answer(std::unexpected(QStringLiteral("cancelled")));
}

void Source::answer(const FlightsController::BoardOutcome& outcome) {
    if (!m_pending)
        return;
    // Empty before the answer runs: the controller may fetch again from inside it.
    const Pending pending = std::move(*m_pending);
    // Moving from an optional leaves it engaged, so without this reset waiting() would stay true.
    m_pending.reset();
    // A request whose call was dropped is used up as well: waiting() turns false although no
    // callback ran.
    if (*pending.live)
        pending.done(outcome);
}

FlightsController::BoardFetch sourceFetch(std::shared_ptr<Source> source) {
    return [source = std::move(source)](std::function<void(FlightsController::BoardOutcome)> done) {
        return source->fetch(std::move(done));
    };
}

FlightsController::BoardFetch failingFetch() {
    return [](std::function<void(FlightsController::BoardOutcome)> done) -> std::unique_ptr<NetworkCall> {
        // The answer arrives before the fetch has returned its call, so the controller is called
        // back while still inside its own request.
        done(std::unexpected(QStringLiteral("Invalid.response")));
        return std::make_unique<AnsweredBoardCall>();
    };
}

FlightsController::BoardFetch fixedFetch(const FlightsBoard& board) {
    // The board is captured by copy, so the caller's may change or go while the controller keeps
    // fetching.
    return [board](std::function<void(FlightsController::BoardOutcome)> done) -> std::unique_ptr<NetworkCall> {
        done(FlightsController::BoardOutcome(board));
        return std::make_unique<AnsweredBoardCall>();
    };
}

std::unique_ptr<FlightsController> wiredController(Preferences& defaults, const Doubles& doubles,
                                                   DesktopLocationController::Settings location) {
    FlightsController::Services services;
    services.fetch = sourceFetch(doubles.source);
    // Reads the shared clock at every call, so the controller sees a changed date the next time it
    // asks.
    services.now = [clock = doubles.clock] { return clock->date; };
    services.location = std::move(location);
    auto controller = std::make_unique<FlightsController>(defaults, std::move(services));
    controller->speak = [audio = doubles.audio](const QString& text) {
        audio->spoken.append(text);
        return true;
    };
    controller->stopSpeech = [audio = doubles.audio] { ++audio->stops; };
    controller->audioBusy = [audio = doubles.audio](bool) { return audio->busy; };
    return controller;
}

LocationManagerFactory locationManagerFactory(std::shared_ptr<LocationLog> log) {
    return [log = std::move(log)]() -> std::unique_ptr<LocationManager> {
        auto manager = std::make_unique<LocationManagerDouble>(log);
        // The log only observes: the caller owns the manager, and the next one made takes its
        // place here.
        log->latest = manager.get();
        return manager;
    };
}

LocationServicesCheck locationServices(bool enabled) {
    return [enabled](std::function<void(LocationServices)> answer) {
        // Queued on the application object, so the answer never arrives inside the call. It needs
        // a living application and a turning event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [answer = std::move(answer), enabled] { answer(enabled ? LocationServices::on : LocationServices::off); },
            Qt::QueuedConnection);
    };
}

// Members are initialised in declaration order, so the domain is ready when the preferences are
// opened with it. The new UUID keeps suites of the same area in separate files.
Suite::Suite(const QString& area)
    : m_domain(QStringLiteral("app.quillmoor.diagnostics.") + area + u'.' +
               QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      m_preferences(std::make_unique<Preferences>(m_domain)) {}

Suite::~Suite() {
    // The settings object writes when it goes: let it go first.
    m_preferences.reset();
    QFile::remove(paths::preferencesFile(m_domain));
}

void waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound, const QString& timedOut) {
    if (!ModuleDiagnostics::pumpUntil(condition, bound))  // wait: product time-out
        ModuleDiagnostics::fail(timedOut);
}

FlightsPlace homePlace() {
    return flightsSamplePlace(53.4, -7.9, QStringLiteral("Private home"));
}

FlightsPlace outsidePlace() {
    return flightsSamplePlace(40, -74, QStringLiteral("Unsupported"));
}

// Registering again replaces the earlier check, and an empty function empties the slot.
void setLocationCancellationCheck(LocationCancellationCheck check) {
    locationCancellationSlot() = std::move(check);
}

void setRecoveryCheck(RecoveryCheck check) {
    recoverySlot() = std::move(check);
}

// The reference is to the slot itself, so it follows later registrations. Test it before calling:
// an empty std::function throws when called.
const LocationCancellationCheck& locationCancellationCheck() {
    return locationCancellationSlot();
}

const RecoveryCheck& recoveryCheck() {
    return recoverySlot();
}

}  // namespace quillmoor::FlightsDiagnostics
