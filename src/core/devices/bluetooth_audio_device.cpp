/*
 * Derives a device's symbol, low-battery state and summary text from its name, minor type and
 * whichever battery levels were reported.
 */
#include "core/devices/bluetooth_audio_device.h"

#include <QtCore/QStringList>

using namespace Qt::StringLiterals;

namespace quillmoor {

bool BluetoothAudioDevice::isAirPods() const {
    return name.contains(u"AirPods", Qt::CaseInsensitive) || (left && right);
}

QString BluetoothAudioDevice::symbol() const {
    // Max and Pro names also contain "AirPods", so they must be tested before the general case.
    if (name.contains(u"AirPods Max", Qt::CaseInsensitive))
        return u"airpodsmax"_s;
    if (name.contains(u"AirPods Pro", Qt::CaseInsensitive))
        return u"airpodspro"_s;
    if (isAirPods())
        return u"airpods"_s;
    if (minorType == u"Speaker")
        return u"hifispeaker"_s;
    return u"headphones"_s;
}

std::optional<int> BluetoothAudioDevice::lowestBud() const {
    std::optional<int> lowest;
    for (const std::optional<int>& level : {left, right, main}) {
        if (level && (!lowest || *level < *lowest))
            lowest = level;
    }
    return lowest;
}

bool BluetoothAudioDevice::isLow() const {
    const std::optional<int> lowest = lowestBud();
    // With no level reported the device does not count as low.
    return lowest && *lowest <= 20;
}

QString BluetoothAudioDevice::batterySummary() const {
    QStringList parts;
    if (left)
        parts.append(u"L %1%"_s.arg(*left));
    // The main level appears only when neither bud reported: left 80 with main 60 gives just "L
    // 80%".
    if (right)
        parts.append(u"R %1%"_s.arg(*right));
    else if (!left && main)
        parts.append(u"%1%"_s.arg(*main));
    if (caseLevel)
        parts.append(u"Case %1%"_s.arg(*caseLevel));
    // A disconnected device that still has levels shows them instead of "Not connected".
    if (parts.isEmpty())
        return connected ? u"Battery not reported"_s : u"Not connected"_s;
    return parts.join(u" · "_s);
}

}  // namespace quillmoor
