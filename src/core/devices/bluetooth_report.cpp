/*
 * Parses report bytes into a sorted list of audio devices. audioDevices walks the controllers and
 * hands the connected and not-connected groups to readGroup, which appends the entries it accepts
 * to one shared list; the sort comes last, over all controllers together. Battery strings go
 * through percent, where an unreadable level becomes none and the device itself is kept. Invalid
 * JSON is returned as an error, while valid JSON of another shape gives fewer devices or an empty
 * list.
 */
#include "core/devices/bluetooth_report.h"

#include <algorithm>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/foundation/name_order.h"

using namespace Qt::StringLiterals;

namespace quillmoor::BluetoothReport {
namespace {

bool isPercentTrim(QChar c) {
    return c == u'%' || c == u' ';
}

// The objects of an array whose every element is an object; none otherwise.
std::optional<QList<QJsonObject>> objects(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> result;
    for (const QJsonValue& element : value.toArray()) {
        // One element of another type discards the whole array, including the objects already
        // collected.
        if (!element.isObject())
            return std::nullopt;
        result.append(element.toObject());
    }
    return result;
}

void readGroup(const QJsonValue& group, bool connected, QList<BluetoothAudioDevice>& devices) {
    const auto entries = objects(group);
    if (!entries)
        return;
    for (const QJsonObject& entry : *entries) {
        // Each entry maps device names to their properties, so the key becomes the name. A member
        // that is not an object or has no string address is skipped alone, and the rest of the
        // entry is still read.
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            if (!it.value().isObject())
                continue;
            const QJsonObject properties = it.value().toObject();
            const QJsonValue address = properties.value("device_address"_L1);
            if (!address.isString())
                continue;
            const QJsonValue minorType = properties.value("device_minorType"_L1);
            const QJsonValue productID = properties.value("device_productID"_L1);
            BluetoothAudioDevice device{
                .name = it.key(),
                .address = address.toString(),
                .connected = connected,
                .left = percent(properties.value("device_batteryLevelLeft"_L1)),
                .right = percent(properties.value("device_batteryLevelRight"_L1)),
                .caseLevel = percent(properties.value("device_batteryLevelCase"_L1)),
                .main = percent(properties.value("device_batteryLevelMain"_L1)),
                .productID = productID.isString() ? std::optional(productID.toString()) : std::nullopt,
                .minorType = minorType.isString() ? minorType.toString() : QString(),
            };
            // A device with a missing or different minor type still gets in when isAirPods accepts
            // it, by name or by having both bud levels.
            const bool audio = std::find(audioTypes.cbegin(), audioTypes.cend(), device.minorType) != audioTypes.cend();
            if (audio || device.isAirPods())
                devices.append(std::move(device));
        }
    }
}

// Moves on to the next key only when the earlier one is equal, which gives the sort the consistent
// order it requires.
bool showsBefore(const BluetoothAudioDevice& a, const BluetoothAudioDevice& b) {
    if (a.connected != b.connected)
        return a.connected;
    const bool aAirPods = a.isAirPods();
    if (aAirPods != b.isAirPods())
        return aAirPods;
    return localizedStandardCompare(a.name, b.name) < 0;
}

}  // namespace

std::optional<int> percent(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Trims any mix of the two characters, so " 80 %" becomes "80"; other whitespace, such as a
    // tab, stays and fails the digit check.
    while (begin < end && isPercentTrim(text.at(begin)))
        ++begin;
    while (end > begin && isPercentTrim(text.at(end - 1)))
        --end;
    QStringView digits = QStringView(text).sliced(begin, end - begin);
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    int magnitude = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Anything past 100 is out of range; stopping there also keeps the sum small.
        magnitude = std::min(magnitude * 10 + (c.unicode() - u'0'), 1000);
    }
    // "-0" passes as 0, "-5" falls to the range check, and "1050" is capped at 1000 above and
    // rejected as well.
    const int level = negative ? -magnitude : magnitude;
    if (level < 0 || level > 100)
        return std::nullopt;
    return level;
}

std::expected<QList<BluetoothAudioDevice>, json::DecodeError> audioDevices(const QByteArray& report) {
    const json::Result<QJsonValue> parsed = json::parse(report);
    if (!parsed)
        return std::unexpected(parsed.error());
    QList<BluetoothAudioDevice> devices;
    if (!parsed->isObject())
        return devices;
    const auto controllers = objects(parsed->toObject().value("SPBluetoothDataType"_L1));
    if (!controllers)
        return devices;
    for (const QJsonObject& controller : *controllers) {
        readGroup(controller.value("device_connected"_L1), true, devices);
        readGroup(controller.value("device_not_connected"_L1), false, devices);
    }
    // The stable sort keeps devices that compare equal in the order in which they were read.
    std::stable_sort(devices.begin(), devices.end(), showsBefore);
    return devices;
}

}  // namespace quillmoor::BluetoothReport
