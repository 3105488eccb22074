#include "app/platform/bluez_devices.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

#include "app/platform/dbus_call.h"

Q_LOGGING_CATEGORY(lcBluezDevices, "app.quillmoor.Bluetooth")

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

const QString kBluezService = u"org.bluez"_s;
const QString kBluezDeviceInterface = u"org.bluez.Device1"_s;
const QString kBluezBatteryInterface = u"org.bluez.Battery1"_s;

// BlueZ's icon names for audio devices, as the report's minor types.
QString bluezMinorType(const QString& icon) {
    if (icon == "audio-headphones"_L1)
        return u"Headphones"_s;
    if (icon == "audio-headset"_L1)
        return u"Headset"_s;
    if (icon == "audio-card"_L1 || icon == "audio-speakers"_L1)
        return u"Speaker"_s;
    return {};
}

void registerBluezTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<BluezInterfaces>();
        qDBusRegisterMetaType<BluezObjects>();
        return true;
    }();
    Q_UNUSED(registered);
}

bool isBluezTimeout(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

}  // namespace

BluetoothReadError BluetoothReadError::make(Code code) {
    switch (code) {
    case timedOut:
        return {code, u"Bluetooth information took too long to load."_s};
    case tooLarge:
        return {code, u"Bluetooth information was unexpectedly large."_s};
    case unavailable:
        break;
    }
    return {unavailable, u"Bluetooth isn’t available on this system."_s};
}

BluezDevices::BluezDevices(QObject* parent) : BluezDevices(QDBusConnection::systemBus(), Timeouts{}, parent) {}

BluezDevices::BluezDevices(QDBusConnection bus, Timeouts timeouts, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_timeouts(timeouts) {
    registerBluezTypes();
}

BluezDevices::~BluezDevices() = default;

bool BluezDevices::isAddress(const QString& address) {
    static const QRegularExpression pattern(u"^([0-9A-F]{2}:){5}[0-9A-F]{2}$"_s);
    return pattern.match(address).hasMatch();
}

QByteArray BluezDevices::report(const BluezObjects& objects, QHash<QString, QString>* paths) {
    QJsonArray connected;
    QJsonArray notConnected;
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        const auto device = it.value().constFind(kBluezDeviceInterface);
        if (device == it.value().constEnd())
            continue;
        const QVariantMap& properties = device.value();
        const QString address = properties.value(u"Address"_s).toString();
        // Only a well-formed address may later name a device to link.
        if (!properties.value(u"Paired"_s).toBool() || !isAddress(address))
            continue;
        QString name = properties.value(u"Alias"_s).toString();
        if (name.isEmpty())
            name = properties.value(u"Name"_s).toString();
        if (name.isEmpty())
            name = address;
        QJsonObject entry{{u"device_address"_s, address}};
        if (const QString minor = bluezMinorType(properties.value(u"Icon"_s).toString()); !minor.isEmpty())
            entry.insert(u"device_minorType"_s, minor);
        const auto battery = it.value().constFind(kBluezBatteryInterface);
        if (battery != it.value().constEnd() && battery->contains(u"Percentage"_s))
            entry.insert(u"device_batteryLevelMain"_s,
                         QString(QString::number(battery->value(u"Percentage"_s).toUInt()) + u'%'));
        (properties.value(u"Connected"_s).toBool() ? connected : notConnected).append(QJsonObject{{name, entry}});
        if (paths)
            paths->insert(address, it.key().path());
    }
    const QJsonObject controller{{u"device_connected"_s, connected}, {u"device_not_connected"_s, notConnected}};
    return QJsonDocument(QJsonObject{{u"SPBluetoothDataType"_s, QJsonArray{controller}}})
        .toJson(QJsonDocument::Compact);
}

void BluezDevices::readReport(std::function<void(ReportResult)> done) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        kBluezService, u"/"_s, u"org.freedesktop.DBus.ObjectManager"_s, u"GetManagedObjects"_s);
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(m_bus, call, m_timeouts.readMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<BluezObjects> reply = *finished;
                if (reply.isError()) {
                    if (isBluezTimeout(reply.error())) {
                        qCWarning(lcBluezDevices) << "BlueZ timed out";
                        done(std::unexpected(BluetoothReadError::make(BluetoothReadError::timedOut)));
                        return;
                    }
                    qCInfo(lcBluezDevices) << "BlueZ unavailable:" << reply.error().name();
                    done(std::unexpected(BluetoothReadError::make(BluetoothReadError::unavailable)));
                    return;
                }
                QHash<QString, QString> paths;
                QByteArray json = report(reply.value(), &paths);
                if (json.size() > reportLimit) {
                    done(std::unexpected(BluetoothReadError::make(BluetoothReadError::tooLarge)));
                    return;
                }
                m_paths = std::move(paths);
                done(std::move(json));
            });
}

void BluezDevices::connectDevice(const QString& address, std::function<void(bool)> done) {
    link(address, u"Connect"_s, std::move(done));
}

void BluezDevices::disconnectDevice(const QString& address, std::function<void()> done) {
    link(address, u"Disconnect"_s, [done = std::move(done)](bool) { done(); });
}

void BluezDevices::link(const QString& address, const QString& member, std::function<void(bool)> done) {
    const QString path = isAddress(address) ? m_paths.value(address) : QString();
    if (path.isEmpty()) {
        // Answers later all the same, as callers expect of every link.
        QTimer::singleShot(0, this, [done = std::move(done)] { done(false); });
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(kBluezService, path, kBluezDeviceInterface, member);
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(m_bus, call, m_timeouts.linkMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [member, done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (finished->isError())
                    qCInfo(lcBluezDevices) << member << "failed:" << finished->error().name();
                done(!finished->isError());
            });
}

}  // namespace quillmoor

#include "moc_bluez_devices.cpp"
