/*
 * Tests the reading of BlueZ objects on plain data, then the Bluetooth controller against a fake
 * BlueZ on a private bus, and last the controller on a bus without BlueZ. The controller and the
 * fake use separate connections to that bus, so calls and answers travel through the event loop
 * and the tests wait for them with qWaitFor. The minute refresh, the settling of new outputs and
 * the 20 s limit on a connect run on fake timers, while D-Bus timeouts pass in real time. Tests
 * that need the bus are skipped where it is not running.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVirtualObject>
#include <QtTest/QTest>

#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/platform/bluez_devices.h"
#include "core/devices/bluetooth_report.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

QVariantMap bluezDevice(const QString& name, const QString& address, bool connected, const QString& icon,
                        bool paired = true) {
    return {{u"Alias"_s, name},   {u"Address"_s, address}, {u"Connected"_s, connected},
            {u"Icon"_s, icon},    {u"Paired"_s, paired}};
}

// BlueZ as the controller meets it: the object manager and Device1's Connect and
// Disconnect, which answer, refuse or never answer as the test says.
class FakeBluez : public QDBusVirtualObject {
public:
    // With hold, the call is recorded but gets no reply, so the caller's own timeout has to end
    // it.
    enum class Answer { succeed, refuse, hold };

    explicit FakeBluez(QDBusConnection bus) : m_bus(std::move(bus)) {}
    // The connection behind m_bus is shared and can outlive this object, so the name and the path
    // are given up before the handler is gone.
    ~FakeBluez() override {
        m_bus.unregisterService(u"org.bluez"_s);
        m_bus.unregisterObject(u"/"_s);
    }
    // The object is registered before the name, so a caller that finds org.bluez also finds its
    // handler. SubPath lets this one handler answer for the device paths below the root too.
    bool join() {
        return m_bus.registerVirtualObject(u"/"_s, this, QDBusConnection::SubPath) &&
               m_bus.registerService(u"org.bluez"_s);
    }

    // Read when a reply is sent and not when the call arrives, so a held read answers with the
    // contents at its release.
    BluezObjects objects;
    Answer answer = Answer::succeed;
    // Holds each read until the test releases it.
    bool holdReads = false;
    // Counts reads on arrival, held ones included, so a test can wait until a read is in flight.
    int reads = 0;
    // The Device1 calls in order of arrival, as the member, a space and the object path; refused
    // and held calls are listed too.
    QStringList links;

    void releaseReads() {
        // The list is emptied as it is taken, so each held read is answered once and a call with
        // none held does nothing.
        for (const QDBusMessage& message : std::exchange(m_heldReads, {}))
            m_bus.send(message.createReply(QVariant::fromValue(objects)));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == "GetManagedObjects"_L1) {
            ++reads;
            // Tells Qt D-Bus that the reply is sent by hand, so it makes none of its own while a
            // read is held.
            message.setDelayedReply(true);
            if (holdReads)
                m_heldReads.append(message);
            else
                connection.send(message.createReply(QVariant::fromValue(objects)));
            return true;
        }
        if (message.interface() != "org.bluez.Device1"_L1)
            return false;
        links.append(message.member() + u' ' + message.path());
        message.setDelayedReply(true);
        if (answer == Answer::succeed)
            connection.send(message.createReply());
        else if (answer == Answer::refuse)
            connection.send(message.createErrorReply(u"org.bluez.Error.Failed"_s, u"Page Timeout"_s));
        return true;
    }

private:
    QDBusConnection m_bus;
    QList<QDBusMessage> m_heldReads;
};

class BluetoothDevicesControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also skips the test body, so the bodies can use the fake and the
        // controller without checking for null.
        if (!m_bus.running())
            GTEST_SKIP() << "dbus-daemon is not installed";
        m_bluez = std::make_unique<FakeBluez>(m_bus.connect());
        m_bluez->objects = {
            {QDBusObjectPath(u"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01"_s),
             {{u"org.bluez.Device1"_s, bluezDevice(u"Studio Buds"_s, u"AA:BB:CC:DD:EE:01"_s, true,
                                                   u"audio-headphones"_s)},
              {u"org.bluez.Battery1"_s, {{u"Percentage"_s, QVariant::fromValue(uchar(64))}}}}},
            {QDBusObjectPath(u"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02"_s),
             {{u"org.bluez.Device1"_s,
               bluezDevice(u"Desk Speaker"_s, u"AA:BB:CC:DD:EE:02"_s, false, u"audio-card"_s)}}},
        };
        // The fake is on the bus before the controller exists, so even a first read finds
        // org.bluez.
        ASSERT_TRUE(m_bluez->join());
        makeController(BluezDevices::Timeouts{});
    }

    // Replaces the controller but keeps the fake clock, for tests that need other D-Bus timeouts
    // than the defaults.
    void makeController(BluezDevices::Timeouts timeouts) {
        m_controller = std::make_unique<BluetoothDevicesController>(
            std::make_unique<BluezDevices>(m_bus.connect(), timeouts), m_timers);
        m_controller->running = true;
    }

    // Relies on loading being set by the time refresh returns; otherwise the wait could end before
    // the read had begun.
    void readOnce() {
        m_controller->refresh();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->loading(); }, 60'000));
    }

    // Looks among the devices of the last read, so a test has to read first; an unknown address
    // gives a default device with no such address.
    BluetoothAudioDevice device(const QString& address) const {
        for (const BluetoothAudioDevice& known : m_controller->devices()) {
            if (known.address == address)
                return known;
        }
        return {};
    }

    // Declared first and so destroyed last, after the controller and the fake have gone.
    testing::PrivateBus m_bus;
    std::unique_ptr<FakeBluez> m_bluez;
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>();
    std::unique_ptr<BluetoothDevicesController> m_controller;
};

TEST(BluezReport, KeepsPairedAudioDevicesWithWellFormedAddresses) {
    // Only dev_1 meets every condition. The others fail one each: dev_2 is not paired, dev_3 is
    // not an audio device, dev_4 has a lowercase address, and the last object is an adapter
    // without Device1.
    const BluezObjects objects{
        {QDBusObjectPath(u"/org/bluez/hci0/dev_1"_s),
         {{u"org.bluez.Device1"_s, bluezDevice(u"Buds"_s, u"AA:BB:CC:DD:EE:01"_s, true, u"audio-headset"_s)},
          {u"org.bluez.Battery1"_s, {{u"Percentage"_s, QVariant::fromValue(uchar(20))}}}}},
        {QDBusObjectPath(u"/org/bluez/hci0/dev_2"_s),
         {{u"org.bluez.Device1"_s, bluezDevice(u"Stranger"_s, u"AA:BB:CC:DD:EE:02"_s, false,
                                               u"audio-headphones"_s, false)}}},
        {QDBusObjectPath(u"/org/bluez/hci0/dev_3"_s),
         {{u"org.bluez.Device1"_s, bluezDevice(u"Mouse"_s, u"AA:BB:CC:DD:EE:03"_s, true, u"input-mouse"_s)}}},
        {QDBusObjectPath(u"/org/bluez/hci0/dev_4"_s),
         {{u"org.bluez.Device1"_s, bluezDevice(u"Odd"_s, u"aa:bb:cc:dd:ee:04"_s, true, u"audio-headphones"_s)}}},
        {QDBusObjectPath(u"/org/bluez/hci0"_s), {{u"org.bluez.Adapter1"_s, {{u"Address"_s, u"x"_s}}}}},
    };
    // Filled by report with the object path for each address. The lowercase address is kept out of
    // this map too, not just out of the device list.
    QHash<QString, QString> paths;
    const auto devices = BluetoothReport::audioDevices(BluezDevices::report(objects, &paths));
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1);
    EXPECT_EQ(devices->front().name, u"Buds"_s);
    EXPECT_TRUE(devices->front().connected);
    EXPECT_EQ(devices->front().main, 20);
    EXPECT_EQ(devices->front().minorType, u"Headset"_s);
    EXPECT_EQ(paths.value(u"AA:BB:CC:DD:EE:01"_s), u"/org/bluez/hci0/dev_1"_s);
    EXPECT_FALSE(paths.contains(u"aa:bb:cc:dd:ee:04"_s));
}

TEST(BluezReport, AddressPattern) {
    // An address is six pairs of uppercase hex digits joined by colons. The seven-pair case begins
    // with a valid address, so it shows that the whole string has to match and not just a part of
    // it.
    const struct {
        const char16_t* address;
        bool valid;
    } cases[] = {
        {u"AA:BB:CC:DD:EE:FF", true},  {u"00:11:22:33:44:55", true},     {u"aa:bb:cc:dd:ee:ff", false},
        {u"AA:BB:CC:DD:EE", false},    {u"AA:BB:CC:DD:EE:FF:00", false}, {u"AA-BB-CC-DD-EE-FF", false},
        {u"AA:BB:CC:DD:EE:FG", false}, {u"../AA:BB:CC:DD:EE:F", false},  {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BluezDevices::isAddress(QString::fromUtf16(c.address)), c.valid) << QString::fromUtf16(c.address).toStdString();
}

TEST_F(BluetoothDevicesControllerTest, ReadsTheDevicesInDisplayOrder) {
    readOnce();
    ASSERT_EQ(m_controller->devices().size(), 2);
    // The connected buds come before the unconnected speaker, although the speaker would be first
    // by name.
    EXPECT_EQ(m_controller->devices()[0].name, u"Studio Buds"_s);
    EXPECT_EQ(m_controller->devices()[0].main, 64);
    EXPECT_EQ(m_controller->devices()[1].name, u"Desk Speaker"_s);
    EXPECT_EQ(m_controller->connected().size(), 1);
    EXPECT_TRUE(m_controller->updatedAt().has_value());
    EXPECT_FALSE(m_controller->lastError().has_value());
}

TEST_F(BluetoothDevicesControllerTest, RefreshesDuringAReadLeadToOneMore) {
    m_bluez->holdReads = true;
    m_controller->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->reads == 1; }, 60'000));
    // Two requests during one read are merged into a single follow-up, so the count ends at 2 and
    // not at 3.
    m_controller->refresh();
    m_controller->refresh();
    EXPECT_TRUE(m_controller->loading());
    m_bluez->releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->reads == 2; }, 60'000));
    // The follow-up keeps the flag set: it began in the turn the first read ended.
    EXPECT_TRUE(m_controller->loading());
    m_bluez->releaseReads();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->loading(); }, 60'000));
    // Handles pending events, so that a third read already on its way would show in the count.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(m_bluez->reads, 2);
    EXPECT_EQ(m_controller->devices().size(), 2);
}

TEST_F(BluetoothDevicesControllerTest, AStopDuringAReadDropsItsResult) {
    m_bluez->holdReads = true;
    m_controller->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->reads == 1; }, 60'000));
    // Stopping clears the loading flag at once, while the fake still owes its answer. The answer
    // released below then meets a stopped controller and must change neither the devices nor the
    // update time.
    m_controller->stop();
    EXPECT_FALSE(m_controller->loading());
    m_bluez->releaseReads();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->reads == 1; }, 60'000));
    EXPECT_TRUE(m_controller->devices().isEmpty());
    EXPECT_FALSE(m_controller->updatedAt().has_value());
}

TEST_F(BluetoothDevicesControllerTest, ShowingReadsAtOnceAndEveryMinute) {
    m_controller->setVisible(true);
    // Showing what is already shown does nothing: there is still one read and one timer, the one
    // for the next minute. Hiding cancels that timer.
    m_controller->setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->loading(); }, 60'000));
    EXPECT_EQ(m_bluez->reads, 1);
    EXPECT_EQ(m_timers->pending(), 1);
    m_timers->advance(60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->loading(); }, 60'000));
    EXPECT_EQ(m_bluez->reads, 2);
    m_controller->setVisible(false);
    EXPECT_EQ(m_timers->pending(), 0);
}

TEST_F(BluetoothDevicesControllerTest, NewOutputsSettleIntoOneReadAnnouncingConnectedOnes) {
    QStringList announced;
    m_controller->onConnect = [&](const BluetoothAudioDevice& device) { announced << device.name; };
    m_controller->audioDeviceConnected(u"Studio Buds"_s);
    m_timers->advance(1);
    m_controller->audioDeviceConnected(u"Desk Speaker"_s);
    m_controller->audioDeviceConnected(u"Studio Buds"_s);
    // Each new output restarts the 3 s wait. The first came at 0 s and the last ones at 1 s, so at
    // 3.9 s there is still no read, and the next 0.1 s brings it at 4 s. The buds were named twice
    // but are announced once.
    m_timers->advance(2.9);
    EXPECT_EQ(m_bluez->reads, 0);
    m_timers->advance(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->reads == 1 && !m_controller->loading(); }, 60'000));
    // The speaker is not connected: it is not announced, now or after a later read.
    EXPECT_EQ(announced, QStringList{u"Studio Buds"_s});
    readOnce();
    EXPECT_EQ(announced, QStringList{u"Studio Buds"_s});
}

TEST_F(BluetoothDevicesControllerTest, ConnectOutcomes) {
    const struct {
        FakeBluez::Answer answer;
        std::optional<QString> error;
    } cases[] = {
        {FakeBluez::Answer::succeed, std::nullopt},
        {FakeBluez::Answer::refuse, u"Desk Speaker didn’t connect. Open the case near your computer and try again."_s},
    };
    readOnce();
    // The fake does not change its objects after a Connect, so the speaker is still reported as
    // unconnected and both rounds start alike.
    for (const auto& c : cases) {
        m_bluez->answer = c.answer;
        // Taken anew each round, since a link that was answered is followed by exactly one read,
        // whether it succeeded or was refused.
        const int reads = m_bluez->reads;
        // The read that follows the link is held, so its answer cannot land before the checks.
        m_bluez->holdReads = true;
        m_controller->connectDevice(device(u"AA:BB:CC:DD:EE:02"_s));
        EXPECT_EQ(m_controller->connecting(), u"AA:BB:CC:DD:EE:02"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->linkBusy(); }, 60'000));
        EXPECT_FALSE(m_controller->connecting().has_value());
        EXPECT_EQ(m_controller->lastError(), c.error);
        // The timer that limits the wait for an answer is gone as soon as the answer is in.
        EXPECT_EQ(m_timers->pending(), 0);
        // Cleared before the release, because the read may not have reached the fake yet: one
        // already held is released, and one still on its way is answered on arrival.
        m_bluez->holdReads = false;
        m_bluez->releaseReads();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->reads == reads + 1 && !m_controller->loading(); }, 60'000));
    }
    EXPECT_EQ(m_bluez->links.size(), 2);
    EXPECT_EQ(m_bluez->links.front(), u"Connect /org/bluez/hci0/dev_AA_BB_CC_DD_EE_02"_s);
}

TEST_F(BluetoothDevicesControllerTest, AnAddressOfAnotherFormNeverReachesBluez) {
    readOnce();
    BluetoothAudioDevice odd = device(u"AA:BB:CC:DD:EE:02"_s);
    // Only this copy is changed. The lowercase form is not a valid address, so no call is sent,
    // and the user sees the same message as for a refusal.
    odd.address = u"aa:bb:cc:dd:ee:02"_s;
    // The read that follows the refused link is held, so its answer cannot land before the checks.
    m_bluez->holdReads = true;
    m_controller->connectDevice(odd);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->linkBusy(); }, 60'000));
    EXPECT_TRUE(m_bluez->links.isEmpty());
    EXPECT_EQ(m_controller->lastError(),
              u"Desk Speaker didn’t connect. Open the case near your computer and try again."_s);
    m_bluez->holdReads = false;
    m_bluez->releaseReads();
}

TEST_F(BluetoothDevicesControllerTest, AnUnansweredConnectSaysSoOnceAndTheBusTimeoutFreesTheLink) {
    // Two limits on different clocks meet here. The 20 s limit on the fake clock passes as soon as
    // the test advances it, while the 300 ms D-Bus timeout needs real time, so the message comes
    // first and the call ends later.
    makeController(BluezDevices::Timeouts{.readMs = 15'000, .linkMs = 300});
    readOnce();
    const int reads = m_bluez->reads;
    m_bluez->answer = FakeBluez::Answer::hold;
    const BluetoothAudioDevice speaker = device(u"AA:BB:CC:DD:EE:02"_s);
    m_controller->connectDevice(speaker);
    // Both requests are ignored while the first link is open, which is why a single call is
    // counted at the end.
    m_controller->connectDevice(device(u"AA:BB:CC:DD:EE:01"_s));
    m_controller->disconnectDevice(speaker);
    m_timers->advance(19.9);
    EXPECT_EQ(m_controller->connecting(), speaker.address);
    m_timers->advance(0.1);
    const QString silent = u"Desk Speaker didn’t respond. Check that Bluetooth is on and the device is near."_s;
    EXPECT_FALSE(m_controller->connecting().has_value());
    EXPECT_EQ(m_controller->lastError(), silent);
    // The controller has stopped showing the device as connecting, but the D-Bus call is still
    // open, so no new link may start yet.
    EXPECT_TRUE(m_controller->linkBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_controller->linkBusy(); }, 60'000));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The late timeout neither replaces the message nor starts a read, unlike a link that was
    // answered.
    EXPECT_EQ(m_controller->lastError(), silent);
    EXPECT_EQ(m_bluez->reads, reads);
    EXPECT_EQ(m_bluez->links.size(), 1);
    // The link is free again.
    m_bluez->answer = FakeBluez::Answer::succeed;
    m_controller->disconnectDevice(speaker);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_bluez->links.size() == 2 && !m_controller->linkBusy(); }, 60'000));
}

TEST(BluetoothDevicesControllerBus, WithoutBluezTheReadSaysBluetoothIsMissing) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // Nobody owns org.bluez on this bus, so the read fails although the connection itself works.
    BluetoothDevicesController controller(std::make_unique<BluezDevices>(bus.connect(), BluezDevices::Timeouts{}),
                                          std::make_shared<FakeTimers>());
    controller.running = true;
    BluetoothAudioDevice kept;
    kept.name = u"Kept"_s;
    kept.address = u"AA:BB:CC:DD:EE:09"_s;
    // Seeds a known device to show that a failed read sets the error but keeps the earlier list.
    controller.setDevices({kept});
    controller.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.loading(); }, 60'000));
    EXPECT_EQ(controller.lastError(), u"Bluetooth isn’t available on this system."_s);
    EXPECT_EQ(controller.devices().size(), 1);
}

}  // namespace
}  // namespace quillmoor
