#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>
#include <QtTest/QTest>

#include "app/controllers/devices/mac_battery_monitor.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

const QString kFakeUPowerRoot = u"/org/freedesktop/UPower"_s;

// UPower with a mains adapter and one laptop battery, answering the reads the monitor
// makes and announcing changes as the daemon does.
class FakeUPower : public QDBusVirtualObject {
public:
    // QDBusConnection is a shared handle, so this keeps using the connection the test opened for
    // the fake.
    explicit FakeUPower(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeUPower() override {
        // The name goes first, so callers stop finding the service before its object disappears.
        m_bus.unregisterService(u"org.freedesktop.UPower"_s);
        m_bus.unregisterObject(u"/"_s);
    }
    // The object is registered before the name is claimed, so a client that sees the name appear
    // can be answered at once. SubPath sends calls for the paths below "/" here too. If the first
    // step fails, the name is not claimed.
    bool join() {
        return m_bus.registerVirtualObject(u"/"_s, this, QDBusConnection::SubPath) &&
               m_bus.registerService(u"org.freedesktop.UPower"_s);
    }

    bool onBattery = false;
    // The literals fix the D-Bus types: Type and State travel as unsigned 32-bit, the times as
    // signed 64-bit, and Percentage as a double. Keep the suffixes and casts when changing values,
    // or the monitor receives another type.
    QVariantMap battery{{u"Type"_s, 2u},          {u"PowerSupply"_s, true},         {u"IsPresent"_s, true},
                        {u"Percentage"_s, 55.0},  {u"State"_s, 1u},                 {u"TimeToEmpty"_s, qint64(0)},
                        {u"TimeToFull"_s, qint64(3600)}};
    // Counts Get calls on the root path only, which lets a test tell that an announcement was
    // acted upon.
    int reads = 0;

    // Carries OnBattery but nothing from the battery map, so a new State or Percentage reaches the
    // monitor only when it reads the device again.
    void announce() {
        QDBusMessage changed = QDBusMessage::createSignal(kFakeUPowerRoot, u"org.freedesktop.DBus.Properties"_s,
                                                          u"PropertiesChanged"_s);
        changed << u"org.freedesktop.UPower"_s << QVariantMap{{u"OnBattery"_s, onBattery}} << QStringList();
        m_bus.send(changed);
    }

    QString introspect(const QString&) const override { return {}; }
    // Returning false tells Qt the call was not handled, and the caller then gets an error reply.
    // The property name in a Get is not checked: each one on the root path is answered with
    // onBattery.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (member == "Get"_L1 && message.path() == kFakeUPowerRoot) {
            ++reads;
            // Properties.Get returns a variant, so the bool needs the QDBusVariant wrapper; a bare
            // bool would have the wrong signature.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(onBattery))));
        } else if (member == "EnumerateDevices"_L1) {
            // The mains adapter comes first, so a monitor that took the first device would find no
            // battery.
            connection.send(message.createReply(QVariant::fromValue(QList<QDBusObjectPath>{
                QDBusObjectPath(kFakeUPowerRoot + u"/devices/line_power_AC"_s),
                QDBusObjectPath(kFakeUPowerRoot + u"/devices/battery_BAT0"_s)})));
        } else if (member == "GetAll"_L1) {
            const bool isBattery = message.path().endsWith("BAT0"_L1);
            connection.send(message.createReply(
                isBattery ? battery : QVariantMap{{u"Type"_s, 1u}, {u"PowerSupply"_s, true}, {u"Online"_s, true}}));
        } else {
            return false;
        }
        return true;
    }

private:
    QDBusConnection m_bus;
};

TEST(MacBatteryMonitorDescription, UPowerDevicesAsReadings) {
    // Traced through the first row: 41.6 rounds to 42 percent, 3900 seconds become 65 minutes, and
    // a time of 0 becomes no value.
    const QVariantMap charging{{u"Type"_s, 2u},         {u"PowerSupply"_s, true}, {u"IsPresent"_s, true},
                               {u"Percentage"_s, 41.6}, {u"State"_s, 1u},         {u"TimeToEmpty"_s, qint64(0)},
                               {u"TimeToFull"_s, qint64(3900)}};
    // Each variant copies the charging battery. The mouse and the empty bay change a single
    // property, so that property alone explains why they give no reading.
    QVariantMap mouse = charging;
    mouse[u"PowerSupply"_s] = false;
    QVariantMap absent = charging;
    absent[u"IsPresent"_s] = false;
    QVariantMap draining = charging;
    draining[u"State"_s] = 2u;
    // 7500 seconds become the 125 minutes expected below, and the zero time to full becomes no
    // value.
    draining[u"TimeToEmpty"_s] = qint64(7500);
    draining[u"TimeToFull"_s] = qint64(0);
    const struct {
        const char* what;
        bool onBattery;
        QVariantMap device;
        std::optional<MacBatteryReading> reading;
    } cases[] = {
        {"charging on mains", false, charging, MacBatteryReading(42, true, true, std::nullopt, 65)},
        {"draining", true, draining, MacBatteryReading(42, false, false, 125, std::nullopt)},
        {"a mouse's battery", false, mouse, std::nullopt},
        {"an empty bay", false, absent, std::nullopt},
        {"line power", false, {{u"Type"_s, 1u}, {u"PowerSupply"_s, true}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto description = MacBatteryMonitor::description(c.onBattery, c.device);
        // Either step may refuse a device: an empty description and a description that yields no
        // reading both count as none.
        const auto reading = description ? MacBatteryReading::fromDescription(*description) : std::nullopt;
        EXPECT_EQ(reading, c.reading) << c.what;
    }
}

TEST(MacBatteryMonitorBus, UnpluggingRaisesOneEventAfterTheReadingChanged) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    FakeUPower upower(bus.connect());
    ASSERT_TRUE(upower.join());
    MacBatteryMonitor monitor(bus.connect());
    QList<MacBatteryPolicy::Event> events;
    monitor.onEvent = [&](const MacBatteryPolicy::Event& event) {
        // Runs inside the callback, so it fails if the monitor raised the event before storing the
        // new reading.
        EXPECT_EQ(monitor.reading(), event.reading);
        events << event;
    };
    monitor.start();
    // A second start must not subscribe twice, which would show up as a second event in the count
    // below.
    monitor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.reading().has_value(); }, 60'000));
    EXPECT_EQ(monitor.reading()->percent(), 55);
    EXPECT_TRUE(monitor.reading()->pluggedIn());
    // The first reading only sets the starting point and raises no event.
    EXPECT_TRUE(events.isEmpty());

    upower.onBattery = true;
    upower.battery[u"State"_s] = 2u;
    upower.announce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 60'000));
    // The same state announced again changes nothing.
    const int reads = upower.reads;
    upower.announce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return upower.reads > reads; }, 60'000));
    // The Get is only the start of a refresh, so these turns give the remaining replies a chance
    // to arrive and raise a wrong second event.
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.front().kind, MacBatteryPolicy::Event::Kind::unplugged);
    EXPECT_FALSE(monitor.reading()->pluggedIn());

    monitor.stop();
    EXPECT_FALSE(monitor.reading().has_value());
    // Announcements after a stop are not read.
    const int stoppedReads = upower.reads;
    upower.announce();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(upower.reads, stoppedReads);
}

TEST(MacBatteryMonitorBus, WithoutUPowerThereIsNoReading) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    MacBatteryMonitor monitor(bus.connect());
    int events = 0;
    monitor.onEvent = [&](const MacBatteryPolicy::Event&) { ++events; };
    // Starting without the service is no failure: the monitor counts as running and simply has no
    // reading.
    monitor.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(monitor.running());
    EXPECT_FALSE(monitor.reading().has_value());
    EXPECT_EQ(events, 0);
}

}  // namespace
}  // namespace quillmoor
