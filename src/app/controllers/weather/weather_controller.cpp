/*
 * Keeps the weather forecast for one place, fetches it again when it is due and stores place,
 * forecast and unit in the preferences. Starting, a new place, a manual refresh and the timer all
 * lead to refreshIfDue, which sends at most one request at a time. The answer is decoded on a
 * background pool and returns to the main thread, where finish applies it and sets the next due
 * time. Shared flags tell late fetch and country answers that they were cancelled, and they must
 * be cleared before the controller goes away.
 */
#include "app/controllers/weather/weather_controller.h"

#include <cmath>
#include <limits>

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include "app/platform/background_pool.h"
#include "core/foundation/json.h"
#include "core/weather/weather_error.h"
#include "core/weather/weather_service.h"
#include "core/foundation/boot_timer.h"

namespace quillmoor {

namespace {

// Stands for "due now": no time is earlier than it, so refreshIfDue goes ahead, and schedule sets
// no timer for it.
constexpr double kWeatherDistantPast = -std::numeric_limits<double>::infinity();

// The members an older version kept in the integrations configuration.
struct LegacyWeatherConnection {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> locationLabel;

    // The members are all optional, so a configuration that never held a place still decodes; the
    // caller checks what is there.
    static json::Result<LegacyWeatherConnection> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        LegacyWeatherConnection legacy;
        legacy.latitude = r.optional<double>(u"latitude");
        legacy.longitude = r.optional<double>(u"longitude");
        legacy.locationLabel = r.optional<QString>(u"locationLabel");
        return r.finish(std::move(legacy));
    }
};

QString weatherFailureText(const WeatherFailure& failure) {
    if (const auto* error = std::get_if<WeatherError>(&failure))
        return error->description();
    return std::get<json::DecodeError>(failure).description();
}

}  // namespace

// One fetch's result, as the main thread applies it.
struct WeatherController::Outcome {
    std::optional<QString> failure;  // set: the fetch failed with this text
    // Stays 0 when the request failed before any answer came.
    int status = 0;
    std::optional<double> expires;
    std::optional<QString> lastModified;
    std::optional<WeatherForecast> forecast;
    // The forecast encoded on the pool thread, so the main thread only has to store the bytes.
    std::optional<QByteArray> cachedForecast;
};

WeatherController::WeatherController(Preferences& defaults, QObject* parent)
    : WeatherController(defaults, Services(), parent) {}

WeatherController::WeatherController(Preferences& defaults, Services services, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_services(std::move(services)), m_nextRefresh(kWeatherDistantPast) {
    // Services the caller left out get the app's defaults. A reader or timer source that was
    // passed in is not owned here and has to outlive the controller.
    if (!m_services.reader) {
        m_ownReader = std::make_unique<BoundedNetworkReader>();
        m_services.reader = m_ownReader.get();
    }
    if (!m_services.timers) {
        m_ownTimers = std::make_unique<BootTimerSource>();
        m_services.timers = m_ownTimers.get();
    }
    if (!m_services.now)
        m_services.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!m_services.countryLookup)
        m_services.countryLookup = noCountryLookup();
    if (!m_services.timeZone)
        m_services.timeZone = [] { return QString::fromUtf8(QTimeZone::systemTimeZoneId()); };
    if (!m_services.localeRegion)
        m_services.localeRegion = []() -> std::optional<QString> {
            const QLocale locale;
            if (locale.territory() == QLocale::AnyTerritory)
                return std::nullopt;
            return QLocale::territoryToCode(locale.territory());
        };
    // The location controller falls back to this controller's timers and clock, so this has to
    // follow the lines that fill them in.
    DesktopLocationController::Settings location = m_services.location;
    if (!location.timers)
        location.timers = m_services.timers;
    if (!location.now)
        location.now = m_services.now;
    m_location = std::make_unique<DesktopLocationController>(std::move(location));
    connect(m_location.get(), &DesktopLocationController::changed, this, &WeatherController::changed);

    m_unitPreference = TemperatureUnitPreferences::stored(m_defaults.string(QString::fromLatin1(temperatureUnitKey)));
    // A stored place that does not decode is ignored, which leaves m_place empty and lets the
    // older configuration be tried next.
    if (const auto stored = m_defaults.data(QString::fromLatin1(placeKey)))
        if (auto place = json::decode<WeatherPlace>(*stored, json::KeyStyle::Exact))
            m_place = std::move(*place);
    if (!m_place)
        m_place = adoptLegacyConnectionsPlace(m_defaults);
    if (const auto stored = m_defaults.data(QString::fromLatin1(forecastKey)))
        if (auto forecast = json::decode<WeatherForecast>(*stored, json::KeyStyle::Exact))
            m_forecast = std::move(*forecast);
    // A forecast for another place is not shown; the stored one stays until replaced.
    if (m_forecast && m_place &&
        (m_forecast->latitude != m_place->latitude || m_forecast->longitude != m_place->longitude))
        m_forecast.reset();
}

// Pool jobs and country lookups may still hold this pointer along with their flag. Clearing the
// flags makes a late answer return before it touches the controller.
WeatherController::~WeatherController() {
    if (m_fetchLive)
        *m_fetchLive = false;
    if (m_geocoderLive)
        *m_geocoderLive = false;
    m_locationTask.reset();
    m_refreshTimer.reset();
}

std::optional<WeatherPlace> WeatherController::adoptLegacyConnectionsPlace(Preferences& defaults) {
    const auto stored = defaults.data(QString::fromLatin1(legacyConfigurationKey));
    if (!stored)
        return std::nullopt;
    const auto legacy = json::decode<LegacyWeatherConnection>(*stored, json::KeyStyle::Exact);
    if (!legacy || !legacy->latitude || !legacy->longitude)
        return std::nullopt;
    const double latitude = *legacy->latitude;
    const double longitude = *legacy->longitude;
    // Refuses values that are not finite or lie outside 90 degrees of latitude and 180 of
    // longitude.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90 || std::fabs(longitude) > 180)
        return std::nullopt;
    WeatherPlace place{WeatherPlace::rounded(latitude), WeatherPlace::rounded(longitude),
                       legacy->locationLabel.value_or(QString()), std::nullopt};
    // Saved under the current key, so the next launch finds the place there and does not come here
    // again. The older entry is left as it is.
    defaults.setData(placeKey, json::toBytes(place.toJson()));
    return place;
}

void WeatherController::setUnitPreference(TemperatureUnitPreference preference) {
    m_unitPreference = preference;
    m_defaults.setValue(temperatureUnitKey, toRaw(preference));
    Q_EMIT changed();
}

// Worked out on each call, so a changed time zone or locale region counts the next time it is
// asked for.
TemperatureUnit WeatherController::temperatureUnit() const {
    return TemperatureUnits::resolve(m_unitPreference, m_place ? m_place->countryCode : std::nullopt,
                                     m_services.timeZone(), m_services.localeRegion());
}

void WeatherController::start() {
    if (m_running)
        return;
    // Has to be set before the two calls below, since both do nothing useful while the controller
    // is stopped.
    m_running = true;
    lookUpCountry();
    refreshIfDue();
}

// The due time is kept: starting again before it only sets the timer, while a fetch cut off here
// is still due and is sent again at once.
void WeatherController::stop() {
    m_running = false;
    if (m_geocoderLive)
        *m_geocoderLive = false;
    m_geocoderLive.reset();
    m_refreshTimer.reset();
    m_locationTask.reset();
    cancelFetch();
    m_location->cancel();
}

// While stopped, this only makes the next start fetch at once. During a fetch no second one
// begins, and finish sets a new due time.
void WeatherController::refresh() {
    m_nextRefresh = kWeatherDistantPast;
    refreshIfDue();
}

// Changes only what is shown: unlike setPlace it saves nothing, cancels nothing and fetches
// nothing.
void WeatherController::showPlace(std::optional<WeatherPlace> place) {
    m_place = std::move(place);
    Q_EMIT changed();
}

void WeatherController::showForecast(std::optional<WeatherForecast> forecast) {
    m_forecast = std::move(forecast);
    Q_EMIT changed();
}

void WeatherController::refreshIfDue() {
    // When stopped, not yet due or already loading, nothing is sent; schedule then sets the timer
    // again if one is needed.
    if (!m_running || now() < m_nextRefresh || m_loading) {
        schedule();
        return;
    }
    const QString noPlace = WeatherError::noPlace().description();
    if (!m_place) {
        // No timer is set without a place; setPlace comes back here once there is one.
        setLastError(noPlace);
        return;
    }
    // The request is conditional only while a forecast is held. A 304 answer carries no body, so
    // without one there would be nothing to show.
    const std::optional<QString> ifModifiedSince = m_forecast ? m_lastModified : std::nullopt;
    const auto request =
        WeatherService::request(m_place->latitude, m_place->longitude, ifModifiedSince, m_services.endpoints);
    if (!request) {
        setLastError(noPlace);
        return;
    }
    setLoading(true);
    // Each fetch has its own flag and its pool job keeps a copy, so cancelling one fetch cannot
    // silence the next.
    m_fetchLive = std::make_shared<bool>(true);
    // Copied because the place may change while the request runs; finish compares the two.
    const WeatherPlace place = *m_place;
    m_fetchCall = m_services.reader->send(*request, {{}, WeatherService::maximumBytes, std::nullopt},
                                          [this, place](NetworkResult result) { answered(place, std::move(result)); });
}

// The body streams in under the cap; decoding and the cache encoding run off the main
// thread and come back to it.
void WeatherController::answered(const WeatherPlace& place, NetworkResult result) {
    m_fetchCall.reset();
    const std::shared_ptr<bool> live = m_fetchLive;
    if (!live || !*live)
        return;
    if (!result) {
        Outcome outcome;
        outcome.failure = result.error().description;
        finish(outcome, place);
        return;
    }
    Outcome outcome;
    outcome.status = result->status;
    if (const auto expires = result->header("Expires"))
        outcome.expires = WeatherService::httpDate(QString::fromLatin1(*expires));
    if (const auto lastModified = result->header("Last-Modified"))
        outcome.lastModified = QString::fromLatin1(*lastModified);
    // Other statuses have no forecast to decode and go straight to finish.
    if (outcome.status != 200) {
        finish(outcome, place);
        return;
    }
    // Taken before the job is queued, so waiting in the pool does not make the forecast look newer
    // than it is.
    const double receivedAt = now();
    // The job works on captured copies only and merely passes this along, as the controller may be
    // gone before it ends.
    BackgroundPools::feeds().start([this, live, place, outcome, receivedAt, body = std::move(result->body)] {
        Outcome decoded = outcome;
        auto forecast = WeatherForecast::decode(body, place.latitude, place.longitude, receivedAt);
        if (forecast) {
            decoded.cachedForecast = json::toBytes(forecast->toJson());
            decoded.forecast = std::move(*forecast);
        } else {
            decoded.failure = weatherFailureText(forecast.error());
        }
        // Posted to the application object because the controller may no longer exist. The flag is
        // read on the main thread, where it is also cleared, so a plain bool is enough.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, live, place, decoded] {
                if (*live)
                    finish(decoded, place);
            },
            Qt::QueuedConnection);
    });
}

void WeatherController::finish(const Outcome& outcome, const WeatherPlace& place) {
    m_fetchCall.reset();
    m_fetchLive.reset();
    // Has to come before the refreshIfDue below, which would take the fetch as still running and
    // send nothing.
    setLoading(false);
    const double at = now();
    // showPlace can change the place without cancelling the fetch. An answer for the old
    // coordinates is dropped and the new place fetched at once.
    if (!m_place || m_place->latitude != place.latitude || m_place->longitude != place.longitude) {
        m_nextRefresh = kWeatherDistantPast;
        refreshIfDue();
        return;
    }
    if (outcome.failure) {
        // The delay after a failure depends on whether there is still a forecast to show. A body
        // that did not decode takes this path too.
        m_nextRefresh = at + (m_forecast ? retryWithForecast : retryWithoutForecast);
        setLastError(outcome.failure);
        schedule();
        return;
    }
    m_nextRefresh = WeatherService::nextRefresh(outcome.expires, at);
    if (outcome.lastModified)
        m_lastModified = outcome.lastModified;
    if (outcome.status == 200) {
        // A 200 that gets this far has a forecast, since a decoding failure returned above. The
        // error is cleared directly so that one signal covers both changes.
        m_forecast = outcome.forecast;
        m_lastError.reset();
        if (outcome.cachedForecast)
            m_defaults.setData(forecastKey, *outcome.cachedForecast);
        Q_EMIT changed();
    } else if (outcome.status == 304) {
        // Not modified: the forecast held stays and only the error is cleared.
        setLastError(std::nullopt);
    } else {
        // The earlier forecast stays here too, and the next try follows the Expires time and not
        // the retry delays.
        setLastError(WeatherError::http(outcome.status).description());
    }
    schedule();
}

void WeatherController::schedule() {
    // Dropping the old handle first keeps it to one wait at a time. With a due time of 1600 and
    // the clock at 1000, the new wait is 600.
    m_refreshTimer.reset();
    if (!m_running)
        return;
    const double at = now();
    if (!(m_nextRefresh > at))
        return;
    // The wait's handle lives in this controller, so the call cannot outlive it.
    m_refreshTimer = m_services.timers->after(m_nextRefresh - at, [this] { refreshIfDue(); });
}

void WeatherController::cancelFetch() {
    // The flag is cleared before the pointer is dropped, because a pool job may hold the same flag
    // and would otherwise still deliver its result.
    if (m_fetchLive)
        *m_fetchLive = false;
    m_fetchLive.reset();
    m_fetchCall.reset();
    setLoading(false);
}

// The old fetch is cancelled first, and the forecast, error and Last-Modified value go with it
// because they belong to the old place. An empty place also removes the stored one, and
// refreshIfDue then reports that there is none.
void WeatherController::setPlace(std::optional<WeatherPlace> place) {
    cancelFetch();
    m_place = std::move(place);
    m_forecast.reset();
    m_defaults.remove(QString::fromLatin1(forecastKey));
    m_lastError.reset();
    m_lastModified.reset();
    if (m_place)
        writePlace();
    else
        m_defaults.remove(QString::fromLatin1(placeKey));
    Q_EMIT changed();
    lookUpCountry();
    m_nextRefresh = kWeatherDistantPast;
    refreshIfDue();
}

// Needs m_place to be set; both callers check that first.
void WeatherController::writePlace() {
    m_defaults.setData(placeKey, json::toBytes(m_place->toJson()));
}

void WeatherController::lookUpCountry() {
    if (m_geocoderLive)
        *m_geocoderLive = false;
    m_geocoderLive.reset();
    if (!m_running || !m_place || m_place->countryCode)
        return;
    auto live = std::make_shared<bool>(true);
    // Stored before the lookup is called, because the answer may come before that call returns.
    m_geocoderLive = live;
    const WeatherPlace asked = *m_place;
    m_services.countryLookup(asked.latitude, asked.longitude, [this, live, asked](std::optional<QString> country) {
        if (!*live || !country)
            return;
        // The whole place is compared, label included, so an answer for an earlier place is not
        // written into a new one.
        if (!m_place || *m_place != asked)
            return;
        m_geocoderLive.reset();
        m_place->countryCode = *country;
        writePlace();
        Q_EMIT changed();
    });
}

void WeatherController::useCurrentLocation() {
    m_location->request();
    m_locationTask.reset();
    pollLocation();
}

// Asks again after each locationPoll while the location controller is still locating. If that ends
// without a coordinate, polling stops and the current place stays.
void WeatherController::pollLocation() {
    m_locationTask.reset();
    if (const auto& coordinate = m_location->coordinate()) {
        // The country is left empty, so setPlace starts a lookup for it.
        setPlace(WeatherPlace{WeatherPlace::rounded(coordinate->latitude), WeatherPlace::rounded(coordinate->longitude),
                              coordinate->label, std::nullopt});
        return;
    }
    if (m_location->isLocating())
        m_locationTask = m_services.timers->after(locationPoll, [this] { pollLocation(); });
}

void WeatherController::setLoading(bool value) {
    if (m_loading == value)
        return;
    m_loading = value;
    Q_EMIT changed();
}

// An unchanged error sends no signal, so repeated failures with the same text do not notify
// listeners again.
void WeatherController::setLastError(std::optional<QString> value) {
    if (m_lastError == value)
        return;
    m_lastError = std::move(value);
    Q_EMIT changed();
}

}  // namespace quillmoor

#include "moc_weather_controller.cpp"
