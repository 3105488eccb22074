#include "app/platform/geoclue_location.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QMetaObject>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

#include "app/platform/dbus_call.h"

namespace quillmoor {

namespace {

const QString kGeoClueService = QStringLiteral("org.freedesktop.GeoClue2");
const QString kGeoClueManagerPath = QStringLiteral("/org/freedesktop/GeoClue2/Manager");
const QString kGeoClueManagerInterface = QStringLiteral("org.freedesktop.GeoClue2.Manager");
const QString kGeoClueClientInterface = QStringLiteral("org.freedesktop.GeoClue2.Client");
const QString kGeoClueLocationInterface = QStringLiteral("org.freedesktop.GeoClue2.Location");
const QString kGeoClueProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kGeoClueAccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

QDBusMessage geoClueCall(const QString& path, const QString& interface, const QString& method,
                         const QList<QVariant>& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(kGeoClueService, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage geoClueSet(const QString& path, const QString& name, const QVariant& value) {
    return geoClueCall(path, kGeoClueProperties, QStringLiteral("Set"),
                       {kGeoClueClientInterface, name, QVariant::fromValue(QDBusVariant(value))});
}

// Runs `then` with the reply once the call answers; the watcher lives under `context`.
void whenAnswered(QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                  std::function<void(const QDBusMessage&)> then) {
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(bus, message), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, then = std::move(then)] {
                         watcher->deleteLater();
                         then(watcher->reply());
                     });
}

double geoClueNumber(const QVariantMap& properties, const char* name, double fallback) {
    bool ok = false;
    const double value = properties.value(QLatin1StringView(name)).toDouble(&ok);
    return ok ? value : fallback;
}

}  // namespace

GeoClueLocationManager::GeoClueLocationManager(QDBusConnection bus, QObject* parent)
    : LocationManager(parent), m_bus(std::move(bus)) {}

GeoClueLocationManager::~GeoClueLocationManager() { release(); }

void GeoClueLocationManager::requestWhenInUseAuthorization() {
    if (m_requested || m_released)
        return;
    m_requested = true;
    whenAnswered(m_bus, geoClueCall(kGeoClueManagerPath, kGeoClueManagerInterface, QStringLiteral("CreateClient")),
                 this, [this](const QDBusMessage& reply) {
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         fail(reply.errorName());
                         return;
                     }
                     clientCreated(qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path());
                 });
}

void GeoClueLocationManager::clientCreated(const QString& path) {
    if (m_released || path.isEmpty()) {
        if (!path.isEmpty())
            m_bus.call(geoClueCall(kGeoClueManagerPath, kGeoClueManagerInterface, QStringLiteral("DeleteClient"),
                                   {QVariant::fromValue(QDBusObjectPath(path))}),
                       QDBus::NoBlock);
        else
            fail(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        return;
    }
    m_client = path;
    m_bus.connect(kGeoClueService, path, kGeoClueClientInterface, QStringLiteral("LocationUpdated"), this,
                  SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    // The bus keeps the order of one connection's messages: both settings land before Start.
    m_bus.call(geoClueSet(path, QStringLiteral("DesktopId"), QString::fromLatin1(desktopId)), QDBus::NoBlock);
    m_bus.call(geoClueSet(path, QStringLiteral("RequestedAccuracyLevel"), QVariant::fromValue(requestedAccuracyLevel)),
               QDBus::NoBlock);
    whenAnswered(m_bus, geoClueCall(path, kGeoClueClientInterface, QStringLiteral("Start")), this,
                 [this](const QDBusMessage& reply) {
                     if (m_released)
                         return;
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         fail(reply.errorName());
                         return;
                     }
                     started();
                 });
}

void GeoClueLocationManager::started() {
    m_status = LocationAuthorization::authorizedWhenInUse;
    Q_EMIT authorizationChanged();
}

void GeoClueLocationManager::fail(const QString& errorName) {
    if (m_released)
        return;
    if (errorName == kGeoClueAccessDenied) {
        m_status = LocationAuthorization::denied;
        Q_EMIT authorizationChanged();
        return;
    }
    Q_EMIT failed(LocationFailure{errorName, -1});
}

void GeoClueLocationManager::onLocationUpdated(const QDBusObjectPath&, const QDBusObjectPath& location) {
    if (m_released)
        return;
    whenAnswered(m_bus,
                 geoClueCall(location.path(), kGeoClueProperties, QStringLiteral("GetAll"), {kGeoClueLocationInterface}),
                 this, [this](const QDBusMessage& reply) {
                     if (m_released || reply.type() == QDBusMessage::ErrorMessage)
                         return;
                     const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
                     LocationFix fix;
                     fix.latitude = geoClueNumber(properties, "Latitude", qQNaN());
                     fix.longitude = geoClueNumber(properties, "Longitude", qQNaN());
                     fix.horizontalAccuracy = geoClueNumber(properties, "Accuracy", -1);
                     // Timestamp is (seconds, microseconds) since 1970.
                     quint64 seconds = 0;
                     quint64 micro = 0;
                     const QVariant stamp = properties.value(QStringLiteral("Timestamp"));
                     if (stamp.canConvert<QDBusArgument>()) {
                         const QDBusArgument argument = stamp.value<QDBusArgument>();
                         argument.beginStructure();
                         argument >> seconds >> micro;
                         argument.endStructure();
                     }
                     fix.timestamp = double(seconds) + double(micro) / 1e6;
                     if (m_updating)
                         Q_EMIT locationsUpdated({fix});
                     else
                         m_pending = fix;
                 });
}

void GeoClueLocationManager::startUpdatingLocation() {
    if (m_released || m_updating)
        return;
    m_updating = true;
    if (m_pending) {
        // Never from inside the caller's own call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_updating || !m_pending)
                    return;
                const LocationFix fix = *m_pending;
                m_pending.reset();
                Q_EMIT locationsUpdated({fix});
            },
            Qt::QueuedConnection);
    }
}

void GeoClueLocationManager::stopUpdatingLocation() { release(); }

void GeoClueLocationManager::release() {
    if (m_released)
        return;
    m_released = true;
    m_updating = false;
    m_pending.reset();
    if (m_client.isEmpty())
        return;
    m_bus.disconnect(kGeoClueService, m_client, kGeoClueClientInterface, QStringLiteral("LocationUpdated"), this,
                     SLOT(onLocationUpdated(QDBusObjectPath, QDBusObjectPath)));
    m_bus.call(geoClueCall(m_client, kGeoClueClientInterface, QStringLiteral("Stop")), QDBus::NoBlock);
    m_bus.call(geoClueCall(kGeoClueManagerPath, kGeoClueManagerInterface, QStringLiteral("DeleteClient"),
                           {QVariant::fromValue(QDBusObjectPath(m_client))}),
               QDBus::NoBlock);
    m_client.clear();
}

LocationServicesCheck GeoClueLocationManager::servicesCheck(std::optional<QDBusConnection> given) {
    return [given](std::function<void(LocationServices)> answer) {
        QDBusConnection bus = given.value_or(QDBusConnection::systemBus());
        if (!bus.isConnected()) {
            answer(LocationServices::missing);
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(
            DBusCall::send(bus, geoClueCall(kGeoClueManagerPath, kGeoClueProperties, QStringLiteral("Get"),
                                      {kGeoClueManagerInterface, QStringLiteral("AvailableAccuracyLevel")})));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [watcher, answer = std::move(answer)] {
                             watcher->deleteLater();
                             const QDBusMessage reply = watcher->reply();
                             // No GeoClue to answer (not installed, or it cannot start).
                             if (reply.type() == QDBusMessage::ErrorMessage) {
                                 answer(LocationServices::missing);
                                 return;
                             }
                             const QVariant level = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
                             answer(level.toUInt() > 0 ? LocationServices::on : LocationServices::off);
                         });
    };
}

LocationManagerFactory GeoClueLocationManager::factory(std::optional<QDBusConnection> given) {
    return [given] { return std::make_unique<GeoClueLocationManager>(given.value_or(QDBusConnection::systemBus())); };
}

}  // namespace quillmoor

#include "moc_geoclue_location.cpp"
#include "moc_location_manager.cpp"
