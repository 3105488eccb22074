/*
 * Checks that code talking to D-Bus gives up cleanly when there is no bus to talk to. The fixture
 * hands out connections that failed to open, and the tests pass them to the Bluetooth controller
 * behind its pane, the MPRIS runner, the now playing controller and the GeoClue manager. Each test
 * then runs the event loop until the work reports its end, with 60 s as the upper bound and not as
 * a fixed delay.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "app/views/devices/devices_pane.h"
#include "app/controllers/music/mpris_runner.h"
#include "app/controllers/music/now_playing_controller.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/platform/bluez_devices.h"
#include "app/platform/geoclue_location.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/view_environment.h"
#include "support/fake_timers.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// A connection to a bus address where nothing listens, as the system bus is on a machine
// without one.
class AbsentBus : public ::testing::Test {
protected:
    // Each call uses a new name because Qt keeps connections by name and would hand back the
    // existing one for a name already in use.
    QDBusConnection bus() {
        const QString name = u"quillmoor-absent-bus-%1"_s.arg(m_names++);
        // The directory exists but no socket is ever made in it, so the connection fails whatever
        // buses the machine has.
        QDBusConnection connection =
            QDBusConnection::connectToBus(u"unix:path="_s + m_dir.filePath(u"no-bus"_s), name);
        m_connections << name;
        return connection;
    }
    // Qt holds a named connection until it is told to drop it, even when every QDBusConnection
    // handle is gone.
    void TearDown() override {
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
    }

private:
    QTemporaryDir m_dir;
    QStringList m_connections;
    int m_names = 0;
};

TEST_F(AbsentBus, TheDevicesPaneSaysBluetoothIsMissingInsteadOfCheckingForEver) {
    ASSERT_FALSE(bus().isConnected());
    QWidget root;
    ViewContext context;
    ViewContext::attach(&root, &context);
    BluetoothDevicesController devices(std::make_unique<BluezDevices>(bus(), BluezDevices::Timeouts{}),
                                       std::make_shared<FakeTimers>());
    AudioDeviceController audio;
    auto* layout = new QVBoxLayout(&root);
    auto* pane = new DevicesPane(devices, audio, &root);
    layout->addWidget(pane);
    root.show();
    devices.running = true;
    // Showing is what starts the read waited for below; no refresh has been asked for yet.
    devices.setVisible(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !devices.loading(); }, 60'000));
    EXPECT_EQ(devices.lastError(), u"Bluetooth isn’t available on this system."_s);
    // Lets events still queued reach the pane before its header is read.
    QApplication::processEvents();
    EXPECT_NE(PaneHeader::find(pane)->status, u"Checking Bluetooth…"_s);
    // Asking again answers the same way, at once.
    devices.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !devices.loading(); }, 60'000));
}

TEST_F(AbsentBus, EveryServiceCallEndsAtOnceAndLeavesNothingBusy) {
    const struct {
        const char* service;
        // Starts the service's work on `bus` and answers whether it has ended.
        std::function<std::function<bool()>(QDBusConnection bus)> start;
    } cases[] = {
        {"MPRIS runner",
         [](QDBusConnection bus) -> std::function<bool()> {
             auto runner = std::make_shared<MusicScriptRunner>(bus);
             // Stays empty until the callback runs, and an empty optional never equals a kind. A
             // success is stored as cancelled, which the check does not accept, so an unexpected
             // success fails the case as well.
             auto answer = std::make_shared<std::optional<MusicScriptError::Kind>>();
             runner->run(QDBusMessage::createMethodCall(u"org.mpris.MediaPlayer2.any"_s, u"/org/mpris/MediaPlayer2"_s,
                                                        u"org.mpris.MediaPlayer2.Player"_s, u"PlayPause"_s),
                         QUuid::createUuid(), [answer](auto result) {
                             *answer = result ? MusicScriptError::Kind::cancelled : result.error().kind();
                         });
             return [runner, answer] {
                 return *answer == MusicScriptError::Kind::execution && !runner->busy();
             };
         }},
        {"now playing",
         [](QDBusConnection bus) -> std::function<bool()> {
             auto timers = std::make_shared<FakeTimers>();
             NowPlayingPlatform platform;
             platform.bus = bus;
             platform.timers = timers;
             auto music = std::make_shared<NowPlayingController>(NowPlayingController::ReadOverride(), platform);
             music->start();
             // Moves the clock by nothing, which is enough for work that is already due.
             timers->advance(0);
             // The read ended when the next one is due in 5 s.
             return [music, timers] {
                 // A missing bus counts as nothing playing: there is no track, but no error
                 // either.
                 return timers->pending() == 1 && !music->track() && !music->lastError();
             };
         }},
        {"GeoClue",
         [](QDBusConnection bus) -> std::function<bool()> {
             auto location = std::make_shared<GeoClueLocationManager>(bus);
             auto failed = std::make_shared<bool>(false);
             // Connected before the request, so a failure reported during the call itself is not
             // missed.
             QObject::connect(location.get(), &LocationManager::failed, location.get(),
                              [failed](const LocationFailure&) { *failed = true; });
             location->requestWhenInUseAuthorization();
             return [location, failed] { return *failed; };
         }},
    };
    for (const auto& c : cases) {
        const QDBusConnection absent = bus();
        ASSERT_FALSE(absent.isConnected()) << c.service;
        const std::function<bool()> ended = c.start(absent);
        EXPECT_TRUE(QTest::qWaitFor(ended, 60'000)) << c.service;
    }
}

}  // namespace
}  // namespace quillmoor
