#pragma once

// The location service as the one-shot location controller uses it: an authorization
// status, a request for permission, and updates that start and stop. GeoClue2 stands
// behind it in the app; tests drive a substitute.

#include <functional>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace quillmoor {

enum class LocationAuthorization : quint8 { notDetermined, restricted, denied, authorizedAlways, authorizedWhenInUse };

struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;  // metres; negative when unknown
    double timestamp = 0;           // seconds since 1970
    bool operator==(const LocationFix&) const = default;
};

struct LocationFailure {
    // The location service's own error domain and its codes.
    static constexpr char domain[] = "app.quillmoor.Location";
    enum Code : int { locationUnknown = 0, denied = 1, network = 2 };

    QString errorDomain;  // `domain`, or another service's error name
    long code = -1;
};

class LocationManager : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocationManager)

public:
    using QObject::QObject;

    virtual LocationAuthorization authorizationStatus() const = 0;
    virtual void setDesiredAccuracy(double metres) = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    virtual void startUpdatingLocation() = 0;
    virtual void stopUpdatingLocation() = 0;

Q_SIGNALS:
    void authorizationChanged();
    void locationsUpdated(const QList<quillmoor::LocationFix>& fixes);
    void failed(const quillmoor::LocationFailure& failure);
};

// What the location service answered: on, turned off, or not there at all (GeoClue not
// installed, or no system bus to reach it on).
enum class LocationServices : quint8 { on, off, missing };

// Whether the location service is on; answers once, on the calling thread's loop.
using LocationServicesCheck = std::function<void(std::function<void(LocationServices)>)>;
using LocationManagerFactory = std::function<std::unique_ptr<LocationManager>()>;

}  // namespace quillmoor
