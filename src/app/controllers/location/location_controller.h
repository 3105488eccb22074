#pragma once

// Finds where this computer is, once, when the user asks: checks that the location
// service is on, asks for permission when needed, takes the newest recent and plausible
// fix of the first batch that holds one, and stops at once. Two bounded waits (the
// permission answer, then the fix) end every request; each outcome leaves a status line
// and, on failure, a sentence that names the fix. The weather and flights controllers
// each own one.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/platform/location_manager.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

struct Coordinates {
    double latitude = 0;
    double longitude = 0;
    QString label;
    bool operator==(const Coordinates&) const = default;
};

class DesktopLocationController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopLocationController)

public:
    static constexpr double defaultPermissionWait = 60;
    static constexpr double defaultAcquisitionWait = 30;
    static constexpr double desiredAccuracy = 1000;   // metres
    static constexpr double maximumAge = 120;         // seconds
    static constexpr double maximumLead = 10;         // a fix this far ahead of the clock still counts
    static constexpr double maximumAccuracy = 10000;  // metres

    struct Settings {
        LocationManagerFactory managerFactory;  // the app's GeoClue manager when empty
        LocationServicesCheck servicesEnabled;  // GeoClue's accuracy level when empty
        double permissionWait = defaultPermissionWait;
        double acquisitionWait = defaultAcquisitionWait;
        TimerSource* timers = nullptr;          // boot-time timers when empty
        std::function<double()> now;            // the wall clock when empty
    };

    // With the app's GeoClue and clocks.
    explicit DesktopLocationController(QObject* parent = nullptr);
    explicit DesktopLocationController(Settings settings, QObject* parent = nullptr);
    ~DesktopLocationController() override;

    bool isLocating() const { return m_isLocating; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<Coordinates>& coordinate() const { return m_coordinate; }
    const QString& statusText() const { return m_statusText; }
    // The manager of the running request, for tests that tell managers apart.
    LocationManager* manager() const { return m_manager.get(); }

    void request();
    void cancel();

    static QString idleStatus();
    // The error when no GeoClue answers.
    static QString missingServiceSentence();

Q_SIGNALS:
    // Any observed member changed.
    void changed();

private:
    void servicesAnswered(quint64 session, LocationServices services);
    void handleAuthorization(LocationAuthorization status);
    void setDeadline(double seconds, const QString& error);
    void didUpdateLocations(LocationManager* from, const QList<LocationFix>& fixes);
    void didFail(LocationManager* from, const LocationFailure& failure);
    bool counts(LocationManager* from) const { return m_isLocating && from && from == m_manager.get(); }

    void setLocating(bool value);
    void setLastError(std::optional<QString> value);
    void setCoordinate(std::optional<Coordinates> value);
    void setStatusText(const QString& value);

    Settings m_settings;
    std::unique_ptr<TimerSource> m_ownTimers;
    bool m_isLocating = false;
    std::optional<QString> m_lastError;
    std::optional<Coordinates> m_coordinate;
    QString m_statusText;
    std::unique_ptr<LocationManager> m_manager;
    quint64 m_sessionID = 0;  // 0: no request
    quint64 m_nextSession = 0;
    bool m_preparing = false;
    std::unique_ptr<TimerSource::Pending> m_timeout;
    bool m_didRequestAuthorization = false;
    bool m_didRequestLocation = false;
};

}  // namespace quillmoor
