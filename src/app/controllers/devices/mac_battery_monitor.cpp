/*
 * Follows the computer's battery through UPower on D-Bus and keeps one reading, which is absent
 * when no battery is found. A read is a chain of asynchronous calls: the OnBattery property, the
 * device list, then the properties of one device after another until a battery turns up. UPower's
 * signals only set off a new read; their contents are not used. Every chain ends in apply(), which
 * publishes the reading, hands it to the policy for events and starts a further read if one was
 * asked for meanwhile.
 */
#include "app/controllers/devices/mac_battery_monitor.h"

#include <memory>

#include <QtCore/QLoggingCategory>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusVariant>

#include "app/platform/dbus_call.h"

Q_LOGGING_CATEGORY(lcBatteryMonitor, "app.quillmoor.Battery")

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

const QString kUPowerService = u"org.freedesktop.UPower"_s;
const QString kUPowerPath = u"/org/freedesktop/UPower"_s;
const QString kUPowerDeviceInterface = u"org.freedesktop.UPower.Device"_s;
const QString kUPowerPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// Each answer is bounded; a silent daemon only leaves the reading absent.
constexpr int kUPowerCallTimeoutMs = 5'000;
// UPower's device type and state values.
constexpr uint kUPowerBatteryType = 2;
constexpr uint kUPowerChargingState = 1;

// Calls `done` with the reply, on this thread, unless `owner` is gone by then.
void callUPower(QObject* owner, const QDBusConnection& bus, const QDBusMessage& call,
                std::function<void(const QDBusMessage&)> done) {
    auto* watcher = new QDBusPendingCallWatcher(DBusCall::send(bus, call, kUPowerCallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                         // Deleted later because the watcher is the sender of the signal being
                         // handled here, and its reply is still needed on the next line.
                         finished->deleteLater();
                         done(finished->reply());
                     });
}

}  // namespace

MacBatteryMonitor::MacBatteryMonitor(QObject* parent) : MacBatteryMonitor(QDBusConnection::systemBus(), parent) {}

MacBatteryMonitor::MacBatteryMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

MacBatteryMonitor::~MacBatteryMonitor() {
    stop();
}

std::optional<QVariantMap> MacBatteryMonitor::description(bool onBattery, const QVariantMap& device) {
    // PowerSupply is false for the batteries of mice, headsets and the like. A missing Type,
    // PowerSupply or IsPresent reads as 0 or false and rejects the device; Percentage needs its
    // own check, since a missing one would pass for 0%.
    if (device.value(u"Type"_s).toUInt() != kUPowerBatteryType || !device.value(u"PowerSupply"_s).toBool() ||
        !device.value(u"IsPresent"_s).toBool() || !device.contains(u"Percentage"_s))
        return std::nullopt;
    // UPower's percentage is already out of 100, so the maximum is fixed and 56.6 is stored as 57.
    QVariantMap result{
        {u"Type"_s, u"InternalBattery"_s},
        {u"Is Present"_s, true},
        {u"Current Capacity"_s, qint64(qRound(device.value(u"Percentage"_s).toDouble()))},
        {u"Max Capacity"_s, qint64(100)},
        {u"Power Source State"_s, onBattery ? u"Battery Power"_s : u"AC Power"_s},
        {u"Is Charging"_s, device.value(u"State"_s).toUInt() == kUPowerChargingState},
    };
    // Seconds to minutes; UPower's 0 means not known.
    if (const qint64 empty = device.value(u"TimeToEmpty"_s).toLongLong(); empty > 0)
        result.insert(u"Time to Empty"_s, empty / 60);
    // As above, the division drops the remainder: 5,399 s gives 89 minutes and 45 s gives 0.
    if (const qint64 full = device.value(u"TimeToFull"_s).toLongLong(); full > 0)
        result.insert(u"Time to Full Charge"_s, full / 60);
    return result;
}

void MacBatteryMonitor::start() {
    if (m_running)
        return;
    m_running = true;
    // The empty path matches every object of the service, so one subscription covers the daemon
    // and its devices, including those added later.
    m_bus.connect(kUPowerService, QString(), kUPowerPropertiesInterface, u"PropertiesChanged"_s, this,
                  SLOT(upowerChanged()));
    m_bus.connect(kUPowerService, kUPowerPath, kUPowerService, u"DeviceAdded"_s, this, SLOT(upowerChanged()));
    m_bus.connect(kUPowerService, kUPowerPath, kUPowerService, u"DeviceRemoved"_s, this, SLOT(upowerChanged()));
    // Read after subscribing, so a change during this first read asks for another one and is not
    // lost.
    read();
}

void MacBatteryMonitor::stop() {
    if (!m_running)
        return;
    m_running = false;
    // Replies still on their way now belong to an old generation. m_readInFlight is left alone,
    // because their chain still runs to apply(), which clears it.
    ++m_generation;
    m_readAgain = false;
    // The arguments must match those in start(), or the subscription stays in place.
    m_bus.disconnect(kUPowerService, QString(), kUPowerPropertiesInterface, u"PropertiesChanged"_s, this,
                     SLOT(upowerChanged()));
    m_bus.disconnect(kUPowerService, kUPowerPath, kUPowerService, u"DeviceAdded"_s, this, SLOT(upowerChanged()));
    m_bus.disconnect(kUPowerService, kUPowerPath, kUPowerService, u"DeviceRemoved"_s, this,
                     SLOT(upowerChanged()));
    // A fresh policy keeps readings from before the stop from influencing events after a restart.
    m_policy = MacBatteryPolicy();
    if (m_reading) {
        m_reading.reset();
        Q_EMIT changed();
    }
}

void MacBatteryMonitor::upowerChanged() {
    if (m_running)
        read();
}

void MacBatteryMonitor::read() {
    if (m_readInFlight) {
        // However many signals arrive during a read, they lead to just one more.
        m_readAgain = true;
        return;
    }
    m_readInFlight = true;
    const quint64 generation = m_generation;
    QDBusMessage onBattery = QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kUPowerPropertiesInterface,
                                                            u"Get"_s);
    onBattery << kUPowerService << u"OnBattery"_s;
    callUPower(this, m_bus, onBattery, [this, generation](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // An error or timeout also ends in apply(); returning without it would leave
            // m_readInFlight set and block later reads.
            apply(generation, std::nullopt);
            return;
        }
        // The Get reply wraps its value in a D-Bus variant, which has to be opened first; a
        // missing value counts as not on battery.
        const bool onBatteryNow = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool();
        const QDBusMessage enumerate =
            QDBusMessage::createMethodCall(kUPowerService, kUPowerPath, kUPowerService, u"EnumerateDevices"_s);
        callUPower(this, m_bus, enumerate, [this, generation, onBatteryNow](const QDBusMessage& devices) {
            // Stays empty if the listing fails, which readDevices() treats like a computer without
            // a battery.
            QStringList paths;
            if (devices.type() == QDBusMessage::ReplyMessage) {
                for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(devices.arguments().value(0)))
                    paths << path.path();
            }
            readDevices(generation, onBatteryNow, std::move(paths));
        });
    });
}

// Reads the devices one by one and takes the first power-supply battery.
void MacBatteryMonitor::readDevices(quint64 generation, bool onBattery, QStringList paths) {
    // Each round removes one path and hands the rest to the next through the reply, so the list
    // shrinks until it is empty. A stop in between ends the chain before another device is asked.
    if (paths.isEmpty() || generation != m_generation) {
        apply(generation, std::nullopt);
        return;
    }
    const QString path = paths.takeFirst();
    QDBusMessage getAll = QDBusMessage::createMethodCall(kUPowerService, path, kUPowerPropertiesInterface, u"GetAll"_s);
    getAll << kUPowerDeviceInterface;
    callUPower(this, m_bus, getAll, [this, generation, onBattery, paths](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage) {
            const auto found = description(onBattery, qdbus_cast<QVariantMap>(reply.arguments().value(0)));
            if (found) {
                apply(generation, MacBatteryReading::fromDescription(*found));
                return;
            }
        }
        // Reached when the device gave an error or is no matching battery; one bad answer does not
        // end the search.
        readDevices(generation, onBattery, paths);
    });
}

void MacBatteryMonitor::apply(quint64 generation, std::optional<MacBatteryReading> next) {
    // Cleared for outdated chains too, or read() would from then on only set m_readAgain.
    m_readInFlight = false;
    // After a stop and restart during a chain, the old result is dropped here, and the read that
    // start() asked for begins at the end of this method.
    if (generation == m_generation && m_running) {
        if (next != m_reading) {
            m_reading = next;
            Q_EMIT changed();
        }
        // The policy sees every current result, even an unchanged or absent one. It comes after
        // m_reading is set, so an onEvent handler finds the new reading in place.
        if (const auto event = m_policy.update(next); event) {
            qCInfo(lcBatteryMonitor) << "Battery event" << int(event->kind);
            if (onEvent)
                onEvent(*event);
        }
    }
    // The flag is cleared before read() runs, so a signal during the new read can set it again.
    if (m_running && std::exchange(m_readAgain, false))
        read();
}

}  // namespace quillmoor

#include "moc_mac_battery_monitor.cpp"
