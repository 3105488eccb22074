/*
 * Fills a devices pane by hand through its two controllers, then reads the outcome back as header
 * text, widgets found by object name, and the pane's static helpers. Data moves one way: a setter
 * on a controller or on the view context changes the pane, and the test looks at what is now
 * shown. Tests that look up cards turn the event loop between a change and the lookup, while
 * header text is also read straight after a setter. The status, gauge and battery tables need no
 * window, so they call the static functions directly. Some tests also save pictures for a person
 * to look at, which no expectation reads.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/views/devices/battery_gauge.h"
#include "app/views/devices/devices_pane.h"
#include "app/controllers/audio/audio_device_controller.h"
#include "app/controllers/devices/bluetooth_devices_controller.h"
#include "app/ui/dark_appearance.h"
#include "app/sources/view_pictures.h"
#include "app/ui/curtain_views.h"
#include "app/ui/module_chrome.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_theme.h"
#include "app/ui/view_environment.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Left and right are set but the case is not, so these give the gauges Left 80, Right 20 and Case
// without a level. The right bud sits exactly on the low mark of 20.
BluetoothAudioDevice buds(bool connected = true) {
    BluetoothAudioDevice device;
    device.name = u"Kestrel AirPods"_s;
    device.address = u"AA:BB:CC:DD:EE:01"_s;
    device.connected = connected;
    device.left = 80;
    device.right = 20;
    device.minorType = u"Headphones"_s;
    return device;
}
// Reports one level for the whole device instead of one per side, and is disconnected unless asked
// otherwise. Alone in the list it therefore gives "No headphones connected" rather than "No
// headphones paired".
BluetoothAudioDevice speaker(bool connected = false) {
    BluetoothAudioDevice device;
    device.name = u"Desk Speaker"_s;
    device.address = u"AA:BB:CC:DD:EE:02"_s;
    device.connected = connected;
    device.main = 55;
    device.minorType = u"Speaker"_s;
    return device;
}

// The pane on controllers that never start, filled through their sample setters.
struct DevicesPaneHost {
    QWidget root;
    ViewContext context;
    BluetoothDevicesController devices;
    AudioDeviceController audio;
    // Owned by root through Qt parenting, so nothing here deletes it.
    DevicesPane* pane = nullptr;

    DevicesPaneHost() {
        // The context is attached before the pane is built, so the pane has one above it from its
        // constructor on, and a later setCurtain on the same object reaches it.
        ViewContext::attach(&root, &context);
        auto* layout = new QVBoxLayout(&root);
        layout->setContentsMargins(12, 12, 12, 12);
        pane = new DevicesPane(devices, audio, &root);
        layout->addWidget(pane);
        root.resize(520, 420);
        root.show();
        QApplication::processEvents();
    }
    // Reads the line the header really shows, whereas StatusLines asks the static function that
    // words it.
    QString status() const { return PaneHeader::find(pane)->status; }
    template <typename T>
    T* find(const QString& name) const {
        // Searches the whole tree under root and gives null when no widget of that type has the
        // name. The tests use that null to prove a widget is gone, so a misspelt name would make
        // such a check pass for nothing.
        return root.findChild<T*>(name);
    }
    // Saves the pane at `ratio` as it stands, in the app's colours, for looking at.
    void render(qreal ratio, const QString& name) {
        applyDarkAppearance();
        // The ratio is cut to a whole number in the file name: 2 gives "@2x", but 1.5 would give
        // "@1x" and overwrite the picture taken at 1.
        testing::picture(root, ratio, root.width(), root.height())
            .save(testing::pictureFolder() + u"/devices-pane-%1@%2x.png"_s.arg(name).arg(int(ratio)));
    }
};

TEST(DevicesPane, TheFirstReadChecksWithoutAButton) {
    DevicesPaneHost host;
    // No event loop turn follows, so the header and the empty state have to change within the
    // setter call itself.
    host.devices.setLoading(true);
    EXPECT_EQ(host.status(), u"Checking Bluetooth…"_s);
    auto* empty = host.root.findChild<ModuleEmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->messageLabel()->text().contains(u"Looking for your headphones…"_s));
    EXPECT_EQ(empty->actionButton(), nullptr);
    EXPECT_FALSE(host.find<QWidget>(u"devicesRefresh"_s)->isEnabled());
    host.render(1, u"checking"_s);
    host.render(2, u"checking"_s);

    // A later read with devices known keeps the status.
    host.devices.setDevices({speaker()});
    // Loading is never set back to false in this test, so the status below shows that known
    // devices win over a read in progress.
    host.devices.setUpdatedAt(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(host.status(), u"No headphones connected"_s);
}

TEST(DevicesPane, StatusLines) {
    const Curtain open;
    // At the details level the device name becomes "Hidden" while the connection state stays
    // readable, as the second row below expects.
    const Curtain drawn(CurtainLevel::details, {}, std::nullopt);
    const struct {
        const char* what;
        QList<BluetoothAudioDevice> devices;
        bool loading;
        // Points at one of the two curtains above, which therefore have to outlive the table.
        const Curtain* curtain;
        QString status;
    } cases[] = {
        {"connected", {buds(), speaker()}, false, &open, u"Kestrel AirPods · connected"_s},
        {"connected, curtained", {buds()}, false, &drawn, u"Hidden · connected"_s},
        {"paired only", {speaker()}, false, &open, u"No headphones connected"_s},
        {"nothing", {}, false, &open, u"No headphones paired"_s},
        {"first read", {}, true, &open, u"Checking Bluetooth…"_s},
    };
    for (const auto& c : cases) {
        // A fresh controller per row keeps devices and loading from leaking into the next one.
        BluetoothDevicesController devices;
        devices.setDevices(c.devices);
        devices.setLoading(c.loading);
        EXPECT_EQ(DevicesPane::status(devices, *c.curtain), c.status) << c.what;
    }
}

TEST(DevicesPane, GaugesFollowWhatTheDeviceReports) {
    BluetoothAudioDevice headset = speaker(true);
    headset.name = u"Work Headset"_s;
    // Differs from the headset in its name alone, yet gains a Case gauge. The lower-case "airpods"
    // shows that the name decides this whatever its letter case.
    BluetoothAudioDevice namedAirPods = headset;
    namedAirPods.name = u"my airpods max"_s;
    using Gauges = QList<std::pair<QString, std::optional<int>>>;
    const struct {
        BluetoothAudioDevice device;
        Gauges gauges;
    } cases[] = {
        {buds(), Gauges{{u"Left"_s, 80}, {u"Right"_s, 20}, {u"Case"_s, std::nullopt}}},
        {headset, Gauges{{u"Battery"_s, 55}}},
        {namedAirPods, Gauges{{u"Battery"_s, 55}, {u"Case"_s, std::nullopt}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevicesPane::gauges(c.device), c.gauges) << c.device.name.toStdString();
}

// The mark itself counts as low: 20 is low and 21 is not. A missing level is not low and reads
// differently from a real 0.
TEST(BatteryGauge, ReadingsAroundTheLowMark) {
    const struct {
        std::optional<int> level;
        QString reading;
        bool low;
    } cases[] = {
        {std::nullopt, u"Not reported"_s, false},
        {21, u"21%"_s, false},
        {20, u"20%, low battery"_s, true},
        {0, u"0%, low battery"_s, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatteryGauge::reading(c.level), c.reading);
        EXPECT_EQ(BatteryGauge::isLow(c.level), c.low);
    }
}

TEST(DevicesPane, ACardRoutesSoundToItsOutput) {
    DevicesPaneHost host;
    host.devices.setDevices({buds(), speaker()});
    host.devices.setUpdatedAt(QDateTime::currentDateTimeUtc());
    // The second output shares the buds' name and Bluetooth transport but carries no address, so
    // the card can be tied to it only through what is listed here.
    host.audio.setDevices({AudioDevice{1, u"speakers"_s, u"Built-in Speakers"_s, AudioDevice::Transport::builtIn, 0, 2},
                           AudioDevice{2, u"buds"_s, u"Kestrel AirPods"_s, AudioDevice::Transport::bluetooth, 0, 2}});
    host.audio.setDefaultOutput(1);
    QApplication::processEvents();
    EXPECT_EQ(host.find<QLabel>(u"devicesCardState"_s)->text(), u"Connected"_s);
    EXPECT_NE(host.find<QuillmoorButton>(u"devicesUseForAudio"_s), nullptr);
    EXPECT_NE(host.find<BatteryGauge>(u"batteryGauge-Case"_s), nullptr);
    EXPECT_EQ(host.find<BatteryGauge>(u"batteryGauge-Right"_s)->accessibleDescription(), u"20%, low battery"_s);
    host.render(1, u"connected"_s);
    host.render(2, u"connected"_s);

    // Making output 2 the default turns the card to "Playing audio" and removes its button. The
    // widgets are looked up again afterwards because those found earlier may have been replaced.
    host.audio.setDefaultOutput(2);
    QApplication::processEvents();
    EXPECT_EQ(host.find<QLabel>(u"devicesCardState"_s)->text(), u"Playing audio"_s);
    EXPECT_EQ(host.find<QuillmoorButton>(u"devicesUseForAudio"_s), nullptr);
}

TEST(DevicesPane, WhileOneConnectsEveryConnectButtonWaits) {
    DevicesPaneHost host;
    BluetoothAudioDevice other = speaker();
    other.name = u"Garage Speaker"_s;
    other.address = u"AA:BB:CC:DD:EE:03"_s;
    host.devices.setDevices({speaker(), other});
    // Only the address marks which device is connecting. It is the speaker's, ending in 02, so
    // that button changes its text, while both buttons are disabled.
    host.devices.setConnecting(speaker().address);
    QApplication::processEvents();
    // The address is part of the object name, which tells the two connect buttons apart.
    auto* connecting = host.find<QuillmoorButton>(u"devicesConnect-AA:BB:CC:DD:EE:02"_s);
    auto* waiting = host.find<QuillmoorButton>(u"devicesConnect-AA:BB:CC:DD:EE:03"_s);
    ASSERT_NE(connecting, nullptr);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(connecting->text(), u"Connecting…"_s);
    EXPECT_EQ(waiting->text(), u"Connect"_s);
    EXPECT_FALSE(connecting->isEnabled());
    EXPECT_FALSE(waiting->isEnabled());
}

TEST(DevicesPane, AnErrorWithoutDevicesIsTheEmptyStateAndIsCurtained) {
    DevicesPaneHost host;
    host.devices.setLastError(u"Bluetooth isn’t available on this system."_s);
    QApplication::processEvents();
    // The error does not replace the header line, which still describes the empty device list.
    EXPECT_EQ(host.status(), u"No headphones paired"_s);
    auto* empty = host.root.findChild<ModuleEmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->messageLabel()->text().contains(u"Bluetooth isn’t available on this system."_s));
    // The button exists exactly where there is a settings command to run, so this holds on a
    // platform with one and on a platform without.
    EXPECT_EQ(empty->actionButton() != nullptr, DevicesPane::bluetoothSettingsCommand().has_value());

    // With devices the error sits under them, and the curtain turns it into a bar.
    host.devices.setDevices({buds()});
    QApplication::processEvents();
    EXPECT_NE(host.find<QLabel>(u"devicesError"_s), nullptr);
    host.context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    QApplication::processEvents();
    // Under the curtain the labels themselves are gone, not just blanked, so no hidden text stays
    // in the widget tree under these names.
    EXPECT_EQ(host.find<QLabel>(u"devicesError"_s), nullptr);
    EXPECT_EQ(host.find<QLabel>(u"devicesCardName"_s), nullptr);
    EXPECT_EQ(host.status(), u"Hidden · connected"_s);
    host.render(1, u"curtained"_s);
    host.render(2, u"curtained"_s);
}

}  // namespace
}  // namespace quillmoor
