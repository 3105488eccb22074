/*
 * Translates battery events and connected headphones into what the crown shows: a ring level with
 * a tone, and a notice where there is something to say. The functions keep no state of their own.
 * Percentages are divided by 100 for the ring, so 45 becomes 0.45.
 */
#include "app/controllers/devices/device_announcements.h"

#include <QtCore/QCoreApplication>

#include "core/devices/bluetooth_audio_device.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

DeviceAnnouncement batteryAnnouncement(const MacBatteryPolicy::Event& event) {
    const MacBatteryReading& reading = event.reading;
    const double value = reading.percent() / 100.0;
    switch (event.kind) {
    case MacBatteryPolicy::Event::Kind::pluggedIn:
        return {RingState::level(value, reading.charging() ? RingTone::charging : RingTone::battery), 2.4, {}};
    case MacBatteryPolicy::Event::Kind::unplugged:
        // At 20 percent the ring has the low tone, at 21 the normal one.
        return {RingState::level(value, reading.percent() <= 20 ? RingTone::lowBattery : RingTone::battery), 2.4, {}};
    case MacBatteryPolicy::Event::Kind::low:
        // Only this kind goes on to build a notice.
        break;
    }
    QString detail = QString::number(reading.percent()) + u'%';
    if (const auto estimate = reading.estimate())
        detail += u" · "_s + *estimate;
    // The symbol follows the event's threshold, not the current level: 10 picks battery.0percent,
    // 20 picks battery.25percent.
    return {RingState::level(value, RingTone::lowBattery), 2.4,
            ModuleNotice::make(event.threshold <= 10 ? u"battery.0percent"_s : u"battery.25percent"_s,
                               u"Battery low"_s, detail, QuillmoorEventKind::completed, CrownNotice::lowBattery)};
}

std::optional<RingState> headphonesFlash(const BluetoothAudioDevice& device) {
    const auto lowest = device.lowestBud();
    if (!lowest)
        return std::nullopt;
    // The same border as for the computer's battery: 20 is low, 21 is not.
    return RingState::level(*lowest / 100.0, *lowest < 21 ? RingTone::lowBattery : RingTone::battery);
}

ModuleNotice headphonesNotice(const BluetoothAudioDevice& device) {
    // The curtained text leaves out the device's name and battery level.
    return ModuleNotice::make(
        device.symbol(), device.name + QCoreApplication::translate("Quillmoor", " connected"), device.batterySummary(),
        QuillmoorEventKind::completed, CrownNotice::ambient,
        CurtainedNotice{CurtainPane::devices, QCoreApplication::translate("Quillmoor", "Headphones connected")});
}

}  // namespace quillmoor
