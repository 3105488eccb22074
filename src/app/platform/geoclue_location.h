#pragma once

// GeoClue2 on the system bus behind the location manager seam. Every call is
// asynchronous. GeoClue has no permission prompt of its own to ask first: a client's
// Start is the request, so the status is not determined until Start answers (success:
// when in use; AccessDenied: denied; any other error: a failure of the request).

#include <optional>

#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusObjectPath>

#include "app/platform/location_manager.h"

namespace quillmoor {

class GeoClueLocationManager final : public LocationManager {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeoClueLocationManager)

public:
    static constexpr char desktopId[] = "quillmoor";
    // GeoClue's accuracy levels run 0 (none) to 8 (exact); 5 is street level, the
    // nearest it offers to a kilometre.
    static constexpr unsigned requestedAccuracyLevel = 5;

    explicit GeoClueLocationManager(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~GeoClueLocationManager() override;

    LocationAuthorization authorizationStatus() const override { return m_status; }
    void setDesiredAccuracy(double) override {}
    void requestWhenInUseAuthorization() override;
    void startUpdatingLocation() override;
    void stopUpdatingLocation() override;

    // Services on: the manager's AvailableAccuracyLevel is above 0. No GeoClue is off.
    // Without a bus, the system bus, reached only when the check or the factory runs.
    static LocationServicesCheck servicesCheck(std::optional<QDBusConnection> bus = std::nullopt);
    static LocationManagerFactory factory(std::optional<QDBusConnection> bus = std::nullopt);

private Q_SLOTS:
    void onLocationUpdated(const QDBusObjectPath& previous, const QDBusObjectPath& location);

private:
    void clientCreated(const QString& path);
    void started();
    void fail(const QString& errorName);
    void release();

    QDBusConnection m_bus;
    LocationAuthorization m_status = LocationAuthorization::notDetermined;
    QString m_client;  // object path of our client, once created
    bool m_requested = false;
    bool m_updating = false;
    bool m_released = false;
    std::optional<LocationFix> m_pending;  // a fix that came before updates were asked for
};

}  // namespace quillmoor
