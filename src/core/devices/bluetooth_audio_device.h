#pragma once

// One paired Bluetooth audio device (headphones, headset, speaker or earbuds) with its
// battery levels, and the texts and symbol shown for it.

#include <optional>

#include <QtCore/QString>

namespace quillmoor {

struct BluetoothAudioDevice {
    QString name;
    // The device's Bluetooth address as reported; also its identity.
    QString address;
    bool connected = false;
    // Percent, 0 to 100, each when reported.
    std::optional<int> left;
    std::optional<int> right;
    std::optional<int> caseLevel;
    std::optional<int> main;
    std::optional<QString> productID;
    // "Headphones", "Headset", "Speaker" and so on; empty when not reported.
    QString minorType;

    const QString& id() const { return address; }

    // Named AirPods (any case), or reporting both a left and a right level.
    bool isAirPods() const;
    // The symbol name that stands for the device.
    QString symbol() const;
    // The lowest of the left, right and main levels; the case never counts.
    std::optional<int> lowestBud() const;
    // The lowest bud is at 20 % or below.
    bool isLow() const;
    // "L 80% · R 75% · Case 40%", "60%", "Battery not reported", "Not connected" and the
    // like; fixed English.
    QString batterySummary() const;

    bool operator==(const BluetoothAudioDevice&) const = default;
};

}  // namespace quillmoor
