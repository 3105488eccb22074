#pragma once

// What the crown shows and says when the battery or a pair of headphones has news: a
// short ring flash, and for some events a notice.

#include <optional>

#include "app/controllers/crown/module_notice.h"
#include "app/ui/ring_state.h"
#include "core/devices/mac_battery_policy.h"

namespace quillmoor {

struct BluetoothAudioDevice;

struct DeviceAnnouncement {
    RingState flash;
    double flashSeconds = 0;
    std::optional<ModuleNotice> notice;
};

// Plugging in or out flashes the level; a low battery also says so.
DeviceAnnouncement batteryAnnouncement(const MacBatteryPolicy::Event& event);
// The lowest bud's level, when the device reports one, and the "connected" notice.
std::optional<RingState> headphonesFlash(const BluetoothAudioDevice& device);
ModuleNotice headphonesNotice(const BluetoothAudioDevice& device);

}  // namespace quillmoor
