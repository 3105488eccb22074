#include <gtest/gtest.h>

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>

#include "app/palette/air_drop_sender.h"
#include "fake_item_providers.h"
#include "support/private_bus.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// KDE Connect's daemon as far as the sender asks it: the ids of reachable paired devices.
class FakeConnectDaemon final : public QDBusVirtualObject {
public:
    explicit FakeConnectDaemon(QDBusConnection bus) : m_bus(std::move(bus)) {}
    ~FakeConnectDaemon() override { leave(); }

    QStringList devices;
    QList<QVariantList> asked;

    bool join() {
        return m_bus.registerVirtualObject(QString::fromLatin1(AirDropSender::daemonPath), this) &&
               m_bus.registerService(QString::fromLatin1(AirDropSender::daemonService));
    }
    void leave() {
        m_bus.unregisterService(QString::fromLatin1(AirDropSender::daemonService));
        m_bus.unregisterObject(QString::fromLatin1(AirDropSender::daemonPath));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1StringView(AirDropSender::daemonInterface) ||
            message.member() != QLatin1StringView("devices"))
            return false;
        asked.append(message.arguments());
        connection.send(message.createReply(QVariant(devices)));
        return true;
    }

private:
    QDBusConnection m_bus;
};

TEST(AirDropSender, IsAvailableWhileTheConnectDaemonHasAReachablePairedDevice) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "no dbus-daemon";
    AirDropSender sender;
    int changes = 0;
    QObject::connect(&sender, &AirDropSender::availabilityChanged, [&changes] { ++changes; });
    FakeConnectDaemon daemon(bus.connect());
    sender.watch(bus.connect());
    sender.refreshAvailability();
    // No daemon yet: no answer makes it available.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(sender.available());

    daemon.devices = {u"phone-1"_s};
    ASSERT_TRUE(daemon.join());
    ASSERT_TRUE(testing::pumpUntil([&sender] { return sender.available(); })) << "asked again when it appeared";
    ASSERT_FALSE(daemon.asked.isEmpty());
    EXPECT_EQ(daemon.asked.last(), (QVariantList{true, true})) << "reachable and paired only";

    daemon.devices.clear();
    sender.refreshAvailability();
    ASSERT_TRUE(testing::pumpUntil([&sender] { return !sender.available(); }));
    daemon.devices = {u"phone-1"_s};
    sender.refreshAvailability();
    ASSERT_TRUE(testing::pumpUntil([&sender] { return sender.available(); }));
    daemon.leave();
    ASSERT_TRUE(testing::pumpUntil([&sender] { return !sender.available(); })) << "gone with the daemon";
    EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace quillmoor
