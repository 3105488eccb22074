#pragma once

// One sample of the computer's internal battery, built from one power-source
// description, with the short time text shown beside its level.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QVariantMap>

namespace quillmoor {

class MacBatteryReading {
public:
    // The percent is held to 0...100; a minutes value of 0 or less is none.
    MacBatteryReading(qint64 percent, bool pluggedIn, bool charging, std::optional<qint64> minutesToEmpty,
                      std::optional<qint64> minutesToFull);

    // None unless the description is of the internal battery ("Type" "InternalBattery",
    // not "Is Present" false) with an integer "Current Capacity" and a positive integer
    // "Max Capacity". Integers are variants of an integer type (never bool or double);
    // values of another type than the key's count as absent.
    static std::optional<MacBatteryReading> fromDescription(const QVariantMap& description);

    int percent() const { return m_percent; }
    bool pluggedIn() const { return m_pluggedIn; }
    bool charging() const { return m_charging; }
    std::optional<qint64> minutesToEmpty() const { return m_minutesToEmpty; }
    std::optional<qint64> minutesToFull() const { return m_minutesToFull; }

    // "About 2 hr 5 min left", "About 1 hr to full", "Charged", "On power adapter"; none
    // when the time is not known. Fixed English.
    std::optional<QString> estimate() const;

    // "45 min", "1 hr", "2 hr 5 min".
    static QString duration(qint64 minutes);

    bool operator==(const MacBatteryReading&) const = default;

private:
    int m_percent;
    bool m_pluggedIn;
    bool m_charging;
    std::optional<qint64> m_minutesToEmpty;
    std::optional<qint64> m_minutesToFull;
};

}  // namespace quillmoor
