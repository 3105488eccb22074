#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include "app/platform/system_wake.h"
#include "support/private_bus.h"
#include "support/sleep_signal.h"

namespace quillmoor {
namespace {

// Counts a marker signal that follows the sleep signals from the same sender: once it
// arrived, everything sent before it has arrived too.
class Marker : public QObject {
    Q_OBJECT

public:
    int seen = 0;

public Q_SLOTS:
    void mark() { ++seen; }
};

TEST(SystemWake, OnlyLogindsWakeUpIsReported) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection logind = bus.connect();
    ASSERT_TRUE(testing::takeLogindName(logind));
    QDBusConnection listener = bus.connect();
    Marker marker;
    ASSERT_TRUE(listener.connect(QString(), QStringLiteral("/marker"), QStringLiteral("test.Marker"),
                                 QStringLiteral("Mark"), &marker, SLOT(mark())));
    const auto sync = [&](QDBusConnection& sender) {
        const int before = marker.seen;
        sender.send(QDBusMessage::createSignal(QStringLiteral("/marker"), QStringLiteral("test.Marker"),
                                               QStringLiteral("Mark")));
        return QTest::qWaitFor([&] { return marker.seen > before; }, 60'000);
    };

    SystemWake wake(listener);
    ASSERT_TRUE(wake.listening());
    int woke = 0;
    QObject::connect(&wake, &SystemWake::woke, [&] { ++woke; });

    // The listener learns logind's owner on its own time, so the first wake-up is
    // repeated until one arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        testing::sendPrepareForSleep(logind, false);
        return woke > 0;
    }, 60'000));
    ASSERT_TRUE(sync(logind));
    const int settled = woke;

    testing::sendPrepareForSleep(logind, true);
    ASSERT_TRUE(sync(logind));
    EXPECT_EQ(woke, settled) << "going to sleep is no wake-up";

    testing::sendPrepareForSleep(logind, false);
    ASSERT_TRUE(sync(logind));
    EXPECT_EQ(woke, settled + 1);

    // The same signal from a sender without logind's name is ignored.
    QDBusConnection impostor = bus.connect();
    testing::sendPrepareForSleep(impostor, false);
    ASSERT_TRUE(sync(impostor));
    EXPECT_EQ(woke, settled + 1);
}

TEST(SystemWake, WithoutABusItListensToNothing) {
    SystemWake wake(QDBusConnection(QStringLiteral("quillmoor-no-system-bus")));
    EXPECT_FALSE(wake.listening());
}

}  // namespace
}  // namespace quillmoor

#include "system_wake_test.moc"
