#pragma once

// The Weather module's controller: the chosen place, the forecast on show, the unit
// preference, a loading flag and the last failure. It keeps the forecast current on the
// schedule the service's "Expires" header sets, lets the service answer 304 through
// "If-Modified-Since", keeps the last good forecast in the user defaults, and turns one
// location fix into the place when the user asks. Failures become `lastError`, never a
// notice. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/location/location_controller.h"
#include "app/controllers/weather/country_lookup.h"
#include "app/platform/bounded_network_reader.h"
#include "core/network/service_endpoints.h"
#include "core/weather/temperature_unit.h"
#include "core/weather/weather_forecast.h"
#include "core/weather/weather_place.h"
#include "core/foundation/preferences.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class WeatherController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherController)

public:
    static constexpr char temperatureUnitKey[] = "temperatureUnit";
    static constexpr char placeKey[] = "weatherPlace";
    static constexpr char forecastKey[] = "weatherForecast";
    static constexpr char legacyConfigurationKey[] = "integrationConfiguration";

    static constexpr double retryWithoutForecast = 120;  // seconds after a failed fetch
    static constexpr double retryWithForecast = 900;
    static constexpr double locationPoll = 0.25;

    struct Services {
        BoundedNetworkReader* reader = nullptr;  // an own reader when empty
        ServiceEndpoints endpoints = ServiceEndpoints::defaults();
        TimerSource* timers = nullptr;           // boot-time timers when empty
        std::function<double()> now;             // the wall clock when empty
        DesktopLocationController::Settings location;
        CountryLookup countryLookup;             // none found when empty
        // The zone and locale region "Auto" reads; the system's when empty.
        std::function<QString()> timeZone;
        std::function<std::optional<QString>()> localeRegion;
    };

    // With the app's network reader, clocks, GeoClue and no country lookup.
    explicit WeatherController(Preferences& defaults, QObject* parent = nullptr);
    WeatherController(Preferences& defaults, Services services, QObject* parent = nullptr);
    ~WeatherController() override;

    const std::optional<WeatherForecast>& forecast() const { return m_forecast; }
    const std::optional<WeatherPlace>& place() const { return m_place; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    DesktopLocationController& location() { return *m_location; }
    const DesktopLocationController& location() const { return *m_location; }
    TemperatureUnitPreference unitPreference() const { return m_unitPreference; }
    // Every assignment is stored, also one that keeps the value.
    void setUnitPreference(TemperatureUnitPreference preference);
    TemperatureUnit temperatureUnit() const;

    bool running() const { return m_running; }
    double nextRefresh() const { return m_nextRefresh; }
    double now() const { return m_services.now(); }

    void start();
    void stop();
    void setPlace(std::optional<WeatherPlace> place);
    void useCurrentLocation();
    void refresh();

    // Self-checks and renders: plain assignments, nothing stored or fetched.
    void showPlace(std::optional<WeatherPlace> place);
    void showForecast(std::optional<WeatherForecast> forecast);

    // The place an older version kept in the integrations configuration, adopted once.
    static std::optional<WeatherPlace> adoptLegacyConnectionsPlace(Preferences& defaults);

Q_SIGNALS:
    // Any observed member changed (place, forecast, loading, error, unit, location).
    void changed();

private:
    struct Outcome;

    void refreshIfDue();
    void schedule();
    void cancelFetch();
    void lookUpCountry();
    void answered(const WeatherPlace& place, NetworkResult result);
    void finish(const Outcome& outcome, const WeatherPlace& place);
    void pollLocation();
    void setLoading(bool value);
    void setLastError(std::optional<QString> value);
    void writePlace();

    Preferences& m_defaults;
    Services m_services;
    std::unique_ptr<BoundedNetworkReader> m_ownReader;
    std::unique_ptr<TimerSource> m_ownTimers;
    std::optional<WeatherForecast> m_forecast;
    std::optional<WeatherPlace> m_place;
    bool m_loading = false;
    std::optional<QString> m_lastError;
    std::unique_ptr<DesktopLocationController> m_location;
    std::unique_ptr<TimerSource::Pending> m_refreshTimer;
    std::optional<QString> m_lastModified;
    double m_nextRefresh;
    bool m_running = false;
    std::unique_ptr<TimerSource::Pending> m_locationTask;
    std::unique_ptr<NetworkCall> m_fetchCall;
    // Cleared when the fetch is cancelled, so a decode finishing later is dropped.
    std::shared_ptr<bool> m_fetchLive;
    std::shared_ptr<bool> m_geocoderLive;
    TemperatureUnitPreference m_unitPreference = TemperatureUnitPreference::automatic;
};

}  // namespace quillmoor
