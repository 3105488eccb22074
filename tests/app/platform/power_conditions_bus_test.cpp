#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>
#include <QtDBus/QDBusVirtualObject>
#include <QtTest/QTest>

#include "app/platform/power_conditions.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// power-profiles-daemon under one of its names, answering ActiveProfile. It lives on a
// thread of its own: the conditions read the profile with a blocking call from this one.
class FakePowerProfiles : public QDBusVirtualObject {
public:
    FakePowerProfiles(QDBusConnection bus, QString service, QString path)
        : m_bus(std::move(bus)), m_service(std::move(service)), m_path(std::move(path)) {}

    bool join(const QString& profile) {
        setProfile(profile, false);
        return m_bus.registerVirtualObject(m_path, this) && m_bus.registerService(m_service);
    }
    void leave() {
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(m_path);
    }
    // Switches the profile and, when asked, announces it as the daemon does.
    void setProfile(const QString& profile, bool announce) {
        {
            const QMutexLocker lock(&m_mutex);
            m_profile = profile;
        }
        if (!announce)
            return;
        QDBusMessage changed =
            QDBusMessage::createSignal(m_path, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
        changed << m_service << QVariantMap{{u"ActiveProfile"_s, profile}} << QStringList();
        m_bus.send(changed);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != u"org.freedesktop.DBus.Properties"_s || message.member() != u"Get"_s ||
            message.arguments().size() != 2 || message.arguments()[0].toString() != m_service ||
            message.arguments()[1].toString() != u"ActiveProfile"_s)
            return false;
        QString profile;
        {
            const QMutexLocker lock(&m_mutex);
            profile = m_profile;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(profile))));
        return true;
    }

private:
    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QMutex m_mutex;
    QString m_profile;
};

// The shared instance meets the system bus once per process: this test owns the process
// under CTest, and points that bus at a private daemon before the first use.
TEST(PowerConditionsBus, TheSaverProfileUnderEitherNameSlowsTheMotionOnce) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    if (readThermalState(u"/sys/class/thermal"_s) >= ThermalState::serious)
        GTEST_SKIP() << "this machine runs hot; its thermal state decides the mode";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toUtf8());

    QThread worker;
    worker.start();
    FakePowerProfiles hadess(bus.connect(), u"net.hadess.PowerProfiles"_s, u"/net/hadess/PowerProfiles"_s);
    FakePowerProfiles upower(bus.connect(), u"org.freedesktop.UPower.PowerProfiles"_s,
                             u"/org/freedesktop/UPower/PowerProfiles"_s);
    hadess.moveToThread(&worker);
    upower.moveToThread(&worker);
    ASSERT_TRUE(hadess.join(u"balanced"_s));

    PowerConditions& conditions = PowerConditions::shared();
    EXPECT_EQ(conditions.mode(), PowerMode::full);
    int changes = 0;
    QObject::connect(&conditions, &PowerConditions::changed, [&changes] { ++changes; });

    hadess.setProfile(u"power-saver"_s, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return conditions.mode() == PowerMode::saver; }, 60'000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(conditions.motion(false).transitions, MotionPolicy::Transitions::quickEase);

    // The daemon under its UPower name; the original name is gone.
    hadess.leave();
    ASSERT_TRUE(upower.join(u"balanced"_s));
    upower.setProfile(u"balanced"_s, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return conditions.mode() == PowerMode::full; }, 60'000));
    changes = 0;
    upower.setProfile(u"power-saver"_s, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return conditions.mode() == PowerMode::saver; }, 60'000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(changes, 1);
    upower.leave();

    worker.quit();
    worker.wait();
    QObject::disconnect(&conditions, &PowerConditions::changed, nullptr, nullptr);
}

}  // namespace
}  // namespace quillmoor
