#pragma once

// Reads the Bluetooth report (the JSON of `system_profiler -json -detailLevel basic
// SPBluetoothDataType`, or another source of the same shape) into the paired audio
// devices, in the order they are shown.

#include <array>
#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QStringView>

#include "core/foundation/json_fwd.h"
#include "core/devices/bluetooth_audio_device.h"

namespace quillmoor::BluetoothReport {

// The minor types that make a device an audio device, compared exactly.
inline constexpr std::array<QStringView, 3> audioTypes{u"Headphones", u"Headset", u"Speaker"};

// Connected devices first, then AirPods, then by name in the file manager's order.
// Parts of the report of an unexpected shape are skipped; only bytes that are not a
// JSON object or array fail, with the JSON reader's error.
std::expected<QList<BluetoothAudioDevice>, json::DecodeError> audioDevices(const QByteArray& report);

// A battery level: only a string counts, with "%" and spaces trimmed from both ends,
// holding a decimal integer from 0 to 100 with an optional sign.
std::optional<int> percent(const QJsonValue& value);

}  // namespace quillmoor::BluetoothReport
