#pragma once

// What the Flights self-checks put in place of the world: a board source the check
// answers by hand, a clock that moves only when told, a speech recorder, a location
// manager that never finds anything, a preferences suite of the check's own, and the
// polling wait between steps. Nothing here reaches the network, a location service or
// the speakers. Main thread only.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "app/controllers/flights/flights_controller.h"
#include "app/platform/location_manager.h"
#include "core/flights/flights_board.h"
#include "core/flights/flights_place.h"
#include "core/foundation/preferences.h"

namespace quillmoor::FlightsDiagnostics {

// The aircraft pages' host for a build without the flight service's: a reserved name
// that never resolves, so rows draw and no link is ever opened.
inline constexpr char16_t kFlightsStandInWeb[] = u"https://vantorel.invalid";

// The moment every clock starts at: 2027-01-15 08:00:00 UTC.
inline constexpr double kFlightsClockStart = 1'800'000'000;

// The controller's `now`. It never moves by itself.
struct Clock {
    double date = kFlightsClockStart;
};

// Where the controller's speech goes.
struct Audio {
    QStringList spoken;  // every text handed to `speak`, in order
    qint64 stops = 0;    // calls of `stopSpeech`
    bool busy = false;   // the answer of `audioBusy`: another module holds the audio
};

// The board service, answered by the check. One request waits at a time: a new fetch
// replaces the waiting one without answering it. Dropping the controller's call (a
// cancelled fetch) does not answer it either; the request stays waiting, but an answer
// then reaches nobody.
class Source {
public:
    // Fetches started so far, answered or not.
    qint64 requests() const { return m_requests; }
    bool waiting() const { return m_pending.has_value(); }

    // The controller's fetch: counts the request and holds it until reply() or fail().
    std::unique_ptr<NetworkCall> fetch(std::function<void(FlightsController::BoardOutcome)> done);
    // Answers the waiting request with the board; with none waiting, does nothing.
    void reply(const FlightsBoard& board);
    // Fails the waiting request as a cancelled one; with none waiting, does nothing.
    void fail();

private:
    struct Pending {
        std::function<void(FlightsController::BoardOutcome)> done;
        std::shared_ptr<bool> live;  // false once the controller dropped its call
    };
    void answer(const FlightsController::BoardOutcome& outcome);

    qint64 m_requests = 0;
    std::optional<Pending> m_pending;
};

// The doubles of one check; the closures wired into a controller share them, so they
// outlive whatever the check keeps.
struct Doubles {
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<Clock> clock = std::make_shared<Clock>();
    std::shared_ptr<Audio> audio = std::make_shared<Audio>();
};

// Fetches for controllers that need no hand-answered source: every request through the
// source; every request failing at once, as an unreadable board; every request answered
// at once with a copy of `board`.
FlightsController::BoardFetch sourceFetch(std::shared_ptr<Source> source);
FlightsController::BoardFetch failingFetch();
FlightsController::BoardFetch fixedFetch(const FlightsBoard& board);

// The standard wiring: board from the source, time from the clock, speech into the
// audio recorder (every text counts as started), `audioBusy` answering `audio.busy`.
// The controller builds its own location controller from `location` (nothing starts it
// unless a check asks for this computer's location). Real timers: no step waits for one,
// the check moves the clock and runs the refresh pass itself.
std::unique_ptr<FlightsController> wiredController(Preferences& defaults, const Doubles& doubles,
                                                   DesktopLocationController::Settings location = {});

class LocationManagerDouble;

// What the location manager double saw, shared by every manager its factory makes.
struct LocationLog {
    qint64 starts = 0;                       // calls of startUpdatingLocation()
    QPointer<LocationManagerDouble> latest;  // the manager made last, while it lives
};

// A location manager that is always allowed, asks nobody and never finds a fix by
// itself: a request made with it stays open until it is cancelled, its own deadline
// ends it, or the check delivers a fix.
class LocationManagerDouble final : public LocationManager {
public:
    explicit LocationManagerDouble(std::shared_ptr<LocationLog> log) : m_log(std::move(log)) {}

    LocationAuthorization authorizationStatus() const override { return LocationAuthorization::authorizedAlways; }
    void setDesiredAccuracy(double) override {}
    void requestWhenInUseAuthorization() override {}
    void startUpdatingLocation() override { ++m_log->starts; }
    void stopUpdatingLocation() override {}

    // Hands fixes to whoever listens, as the location service would.
    void deliver(const QList<LocationFix>& fixes) { Q_EMIT locationsUpdated(fixes); }

private:
    std::shared_ptr<LocationLog> m_log;
};

// A factory of doubles that all report into `log`.
LocationManagerFactory locationManagerFactory(std::shared_ptr<LocationLog> log);
// A location services check that always answers `enabled`, on a later turn of the loop.
LocationServicesCheck locationServices(bool enabled);

// A preferences suite of the check's own, "app.quillmoor.diagnostics.<area>.<UUID>",
// whose file is removed when the suite goes, however the check ends.
class Suite {
public:
    explicit Suite(const QString& area = QStringLiteral("flights"));
    ~Suite();
    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;

    Preferences& preferences() { return *m_preferences; }
    const QString& domain() const { return m_domain; }

private:
    QString m_domain;
    std::unique_ptr<Preferences> m_preferences;
};

// The sentence of a wait that ran out.
inline constexpr char16_t kFlightsTimedOut[] = u"Flights diagnostic timed out.";

// Turns the event loop until the condition holds (the controller's completions and timers
// run meanwhile); when it has not within `bound`, which only a hang reaches, it throws
// DiagnosticFailure with `timedOut`.
void waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::minutes(1),
               const QString& timedOut = QString::fromUtf16(kFlightsTimedOut));

// The two sample places of the lifecycle run: a home inside the sample board's
// coverage ("Private home", 53.4, -7.9, 5 km) and an area outside it ("Unsupported",
// 40, -74, 5 km).
FlightsPlace homePlace();
FlightsPlace outsidePlace();

// The sub-checks that live beside the visual check register here; the lifecycle run
// calls the location-cancellation check (with its suite) and then, after the setup
// checks, the recovery check (which builds its own suite). An empty slot is skipped.
using LocationCancellationCheck = std::function<void(Preferences& defaults)>;
using RecoveryCheck = std::function<void(const FlightsPlace& home, const FlightsPlace& outside)>;
void setLocationCancellationCheck(LocationCancellationCheck check);
void setRecoveryCheck(RecoveryCheck check);
const LocationCancellationCheck& locationCancellationCheck();
const RecoveryCheck& recoveryCheck();

}  // namespace quillmoor::FlightsDiagnostics
