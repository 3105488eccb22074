/*
 * Runs one location request at a time, driven by the manager's signals and one deadline timer.
 * request() opens a numbered session and asks for the service's state; servicesAnswered() then
 * makes a manager, and handleAuthorization() moves it from permission to updates. A fix, a
 * failure, a refusal or the deadline ends the request through cancel(), and only afterwards is the
 * outcome's text or coordinate set. Late callbacks are told apart by session number or by manager
 * pointer, so a new request is not touched by an old one.
 */
#include "app/controllers/location/location_controller.h"

#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>

#include "app/platform/geoclue_location.h"
#include "core/foundation/boot_timer.h"
#include "core/weather/weather_place.h"

Q_LOGGING_CATEGORY(lcLocation, "app.quillmoor.Location")

namespace quillmoor {

namespace {

// The texts share the translation context "Quillmoor"; where no translation is found, translate()
// gives back the English text.
QString locationText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// Shared by a refusal seen in the authorization status and one reported as a failure, so both read
// the same.
QString locationAllowSentence() {
    return locationText("Allow Quillmoor in your desktop’s location settings, then try again.");
}

}  // namespace

DesktopLocationController::DesktopLocationController(QObject* parent) : DesktopLocationController(Settings(), parent) {}

// The status text is set directly here, so construction emits no changed().
DesktopLocationController::DesktopLocationController(Settings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_statusText(idleStatus()) {
    if (!m_settings.managerFactory)
        m_settings.managerFactory = GeoClueLocationManager::factory();
    if (!m_settings.servicesEnabled)
        m_settings.servicesEnabled = GeoClueLocationManager::servicesCheck();
    // A timer source passed in is only borrowed and has to outlive its use here; the default one
    // is kept alive by m_ownTimers.
    if (!m_settings.timers) {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_settings.timers = m_ownTimers.get();
    }
    // Seconds since 1970 with a fraction. A replacement clock must use the same scale as
    // LocationFix::timestamp, because the two are subtracted.
    if (!m_settings.now)
        m_settings.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
}

// Does not go through cancel(), which would emit changed() during destruction. The signals are cut
// before the manager is stopped, so stopping cannot call back into this object.
DesktopLocationController::~DesktopLocationController() {
    m_timeout.reset();
    if (m_manager) {
        m_manager->disconnect(this);
        m_manager->stopUpdatingLocation();
    }
}

QString DesktopLocationController::missingServiceSentence() {
    //: Location error when GeoClue is not installed or the system bus is missing.
    return locationText("This computer has no location service: GeoClue does not answer on the system bus. Install "
                        "the geoclue-2.0 package, then try again.");
}

QString DesktopLocationController::idleStatus() { return locationText("Choose this computer’s location"); }

void DesktopLocationController::request() {
    if (m_isLocating)
        return;
    // Counting up from 1 keeps 0 free for "no request". If request 1 is cancelled and request 2
    // begins, a late answer carrying 1 no longer matches.
    m_sessionID = ++m_nextSession;
    setLastError(std::nullopt);
    setCoordinate(std::nullopt);
    setLocating(true);
    m_didRequestAuthorization = false;
    m_didRequestLocation = false;
    setStatusText(locationText("Checking Location Services…"));
    // Set before the check is started, so that an answer given at once is accepted too.
    m_preparing = true;
    const quint64 session = m_sessionID;
    // The answer may come after this controller is gone; the QPointer is null by then.
    QPointer<DesktopLocationController> self(this);
    m_settings.servicesEnabled([self, session](LocationServices services) {
        if (self)
            self->servicesAnswered(session, services);
    });
}

void DesktopLocationController::servicesAnswered(quint64 session, LocationServices services) {
    if (!m_preparing || session != m_sessionID)
        return;
    // Cleared at the first answer, so a second one for the same session is ignored.
    m_preparing = false;
    if (services == LocationServices::missing) {
        qCInfo(lcLocation) << "GeoClue does not answer on the system bus.";
        // cancel() goes first because the error should be announced when the request is already
        // over: a listener then finds isLocating() false beside the new sentence.
        cancel();
        setLastError(missingServiceSentence());
        return;
    }
    if (services == LocationServices::off) {
        qCInfo(lcLocation) << "Location Services are disabled.";
        cancel();
        setLastError(locationText("Turn on Location Services in your desktop’s location settings, then try again."));
        return;
    }
    // Each request gets a manager of its own, and its address is what counts() compares to
    // recognise signals of the running request.
    m_manager = m_settings.managerFactory();
    LocationManager* manager = m_manager.get();
    connect(manager, &LocationManager::authorizationChanged, this, [this, manager] {
        if (counts(manager))
            handleAuthorization(manager->authorizationStatus());
    });
    connect(manager, &LocationManager::locationsUpdated, this,
            [this, manager](const QList<LocationFix>& fixes) { didUpdateLocations(manager, fixes); });
    connect(manager, &LocationManager::failed, this,
            [this, manager](const LocationFailure& failure) { didFail(manager, failure); });
    // Must come before handleAuthorization(), which may start the updates straight away.
    manager->setDesiredAccuracy(desiredAccuracy);
    // The present status is handled without waiting for a signal, so a permission granted earlier
    // leads directly to the updates.
    handleAuthorization(manager->authorizationStatus());
}

// May run several times in one request, once directly and again at each authorization change; the
// two m_didRequest flags let each step happen once.
void DesktopLocationController::handleAuthorization(LocationAuthorization status) {
    if (!m_isLocating || !m_manager)
        return;
    switch (status) {
    case LocationAuthorization::restricted:
    case LocationAuthorization::denied:
        cancel();
        setLastError(locationAllowSentence());
        return;
    case LocationAuthorization::authorizedAlways:
    case LocationAuthorization::authorizedWhenInUse:
        // A repeated grant must not start the updates again or push the deadline back.
        if (m_didRequestLocation)
            return;
        m_didRequestLocation = true;
        setStatusText(locationText("Finding this computer…"));
        // Replaces the permission deadline, so the search gets its full time: with the defaults, a
        // grant 50 s into the 60 s wait allows a fix until 80 s. It is set before the updates
        // start, so that a fix arriving at once can clear it through cancel().
        setDeadline(m_settings.acquisitionWait,
                    locationText("This computer could not find a recent location. Keep Wi-Fi on and try again; GeoClue "
                                 "uses nearby Wi-Fi networks to locate this computer."));
        m_manager->startUpdatingLocation();
        return;
    case LocationAuthorization::notDetermined:
        if (m_didRequestAuthorization)
            return;
        m_didRequestAuthorization = true;
        setStatusText(locationText("Allow Quillmoor’s location request in your desktop…"));
        // If the status falls back to undetermined while updates are running, their deadline stays
        // in force instead of being replaced.
        if (!m_timeout)
            setDeadline(m_settings.permissionWait,
                        locationText("Location permission is still waiting. Respond to your desktop’s location "
                                     "prompt, or open Location Services settings."));
        m_manager->requestWhenInUseAuthorization();
        return;
    }
    // Reached only with a status value that the switch does not list.
    cancel();
    setLastError(locationText("Location authorization is unavailable on this computer."));
}

// Only one deadline exists at a time; setting a new one drops the old. The session is captured so
// that a timer from an ended request does nothing, and 0 is refused because it would match the
// idle state.
void DesktopLocationController::setDeadline(double seconds, const QString& error) {
    m_timeout.reset();
    const quint64 session = m_sessionID;
    QPointer<DesktopLocationController> self(this);
    m_timeout = m_settings.timers->after(seconds, [self, session, error] {
        if (!self || self->m_sessionID != session || session == 0)
            return;
        qCInfo(lcLocation) << "The bounded location request reached its deadline.";
        self->cancel();
        self->setLastError(error);
    });
}

// A batch without an acceptable fix changes nothing: the request goes on until a later batch, a
// failure or the deadline.
void DesktopLocationController::didUpdateLocations(LocationManager* from, const QList<LocationFix>& fixes) {
    if (!counts(from))
        return;
    const double now = m_settings.now();
    std::optional<LocationFix> best;
    for (const LocationFix& fix : fixes) {
        // Negative when the fix is stamped ahead of the clock. With now at 1000, stamps from 880
        // (age 120) to 1010 (age -10) pass, while 879 and 1011 do not.
        const double age = now - fix.timestamp;
        const bool recent = age >= -maximumLead && age <= maximumAge;
        // A negative accuracy is rejected. The limit here is wider than desiredAccuracy, which is
        // only what the manager is asked for.
        const bool plausible = fix.horizontalAccuracy >= 0 && fix.horizontalAccuracy <= maximumAccuracy;
        const bool valid = std::isfinite(fix.latitude) && std::isfinite(fix.longitude) &&
                           std::fabs(fix.latitude) <= 90 && std::fabs(fix.longitude) <= 180;
        if (!recent || !plausible || !valid)
            continue;
        // The newest wins, not the most precise: a fix 5 s old within 8000 m beats one 20 s old
        // within 50 m. On equal stamps the earlier in the batch stays.
        if (!best || fix.timestamp > best->timestamp)
            best = fix;
    }
    if (!best)
        return;
    const Coordinates found{best->latitude, best->longitude, WeatherPlace::locationFixLabel()};
    cancel();
    setCoordinate(found);
    setLastError(std::nullopt);
    // Has to follow cancel(), which puts the idle text back.
    setStatusText(locationText("Location found. Press Save to use it."));
    qCInfo(lcLocation) << "A recent location was found; updates stopped.";
}

void DesktopLocationController::didFail(LocationManager* from, const LocationFailure& failure) {
    if (!counts(from))
        return;
    // Codes are compared only within our own domain; the same number from another domain gets the
    // general sentence below.
    const bool ours = failure.errorDomain == QLatin1StringView(LocationFailure::domain);
    if (ours && failure.code == LocationFailure::locationUnknown)
        return;  // transient: keep waiting
    qCWarning(lcLocation, "Location request failed: domain=%s, code=%ld.", qUtf8Printable(failure.errorDomain),
              failure.code);
    cancel();
    if (ours && failure.code == LocationFailure::denied)
        setLastError(locationAllowSentence());
    else if (ours && failure.code == LocationFailure::network)
        setLastError(locationText(
            "The location service could not connect. Check this computer’s internet connection and try again."));
    else
        setLastError(locationText("This computer could not determine a location. Turn on Wi-Fi and try again."));
}

// Also called with no request running. The last error and coordinate are kept, but a "Location
// found" text gives way to the idle one.
void DesktopLocationController::cancel() {
    m_sessionID = 0;
    m_preparing = false;
    m_timeout.reset();
    // Emptying m_manager first makes counts() false, so a signal sent while the manager is
    // stopping is ignored.
    if (auto manager = std::move(m_manager)) {
        manager->stopUpdatingLocation();
        manager->disconnect(this);
        // It may be the sender of the signal being handled.
        manager.release()->deleteLater();
    }
    m_didRequestAuthorization = false;
    m_didRequestLocation = false;
    setLocating(false);
    setStatusText(idleStatus());
}

// Each setter emits on its own and only for a real change, so one outcome can emit changed()
// several times and listeners may see the states in between.
void DesktopLocationController::setLocating(bool value) {
    if (m_isLocating == value)
        return;
    m_isLocating = value;
    Q_EMIT changed();
}

void DesktopLocationController::setLastError(std::optional<QString> value) {
    if (m_lastError == value)
        return;
    m_lastError = std::move(value);
    Q_EMIT changed();
}

// Compares the label as well as the position; clearing an already empty coordinate stays silent.
void DesktopLocationController::setCoordinate(std::optional<Coordinates> value) {
    if (m_coordinate == value)
        return;
    m_coordinate = std::move(value);
    Q_EMIT changed();
}

void DesktopLocationController::setStatusText(const QString& value) {
    if (m_statusText == value)
        return;
    m_statusText = value;
    Q_EMIT changed();
}

}  // namespace quillmoor

#include "moc_location_controller.cpp"
