#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include "app/platform/status_notifier_host.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

using testing::FakeStatusNotifierWatcher;
using testing::PrivateBus;

TEST(StatusNotifierHost, ATrayAlreadyThereIsSeenAtOnce) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    FakeStatusNotifierWatcher panel(bus.connect());
    ASSERT_TRUE(panel.join(true));

    StatusNotifierHost host(bus.connect());
    int appeared = 0;
    QObject::connect(&host, &StatusNotifierHost::appeared, [&] { ++appeared; });
    EXPECT_TRUE(host.watching());
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.present(); }, 60'000));
    EXPECT_EQ(appeared, 1);
}

// The login race: the panel, then its tray, come up after the app.
TEST(StatusNotifierHost, ATrayThatComesLaterIsSeenWhenItRegisters) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    StatusNotifierHost host(bus.connect());
    int appeared = 0;
    QObject::connect(&host, &StatusNotifierHost::appeared, [&] { ++appeared; });
    QTest::qWait(200);  // wait: quiet: room for a tray that is not there, which must not be seen
    EXPECT_FALSE(host.present());

    FakeStatusNotifierWatcher panel(bus.connect());
    ASSERT_TRUE(panel.join(false));  // the watcher, still without a tray
    QTest::qWait(300);  // wait: quiet: a watcher without a tray, which must not count as one
    EXPECT_FALSE(host.present());

    panel.registerHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return host.present(); }, 60'000));
    panel.registerHost();
    QTest::qWait(200);  // wait: quiet: room for a second appearance, which must not come
    EXPECT_EQ(appeared, 1);
}

TEST(StatusNotifierHost, WithoutABusNothingIsWatched) {
    StatusNotifierHost host(QDBusConnection(QStringLiteral("quillmoor-no-such-bus")));
    EXPECT_FALSE(host.watching());
    EXPECT_FALSE(host.present());
}

}  // namespace
}  // namespace quillmoor
