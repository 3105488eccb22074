/*
 * Turns one power-source description, a map of loosely typed variants, into a battery sample and
 * words its remaining time. The small readers at the top give none for a variant of the wrong
 * type, so fromDescription can compare and default without type checks of its own. The constructor
 * applies the range rules, so estimate can rely on a percent of 0 to 100 and on minutes above
 * zero.
 */
#include "core/devices/mac_battery_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

std::optional<qint64> positive(std::optional<qint64> minutes) {
    if (minutes && *minutes > 0)
        return minutes;
    return std::nullopt;
}

// A value of an integer type; booleans and floating-point numbers are not integers.
std::optional<qint64> integer(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return value.toLongLong();
    // Values above the signed range are capped, since a plain conversion to qint64 would turn them
    // negative.
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        return qint64(std::min<qulonglong>(unsignedValue, std::numeric_limits<qint64>::max()));
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> string(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> boolean(const QVariant& value) {
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

}  // namespace

MacBatteryReading::MacBatteryReading(qint64 percent, bool pluggedIn, bool charging,
                                     std::optional<qint64> minutesToEmpty, std::optional<qint64> minutesToFull)
    : m_percent(int(std::clamp<qint64>(percent, 0, 100))),
      m_pluggedIn(pluggedIn),
      m_charging(charging),
      m_minutesToEmpty(positive(minutesToEmpty)),
      m_minutesToFull(positive(minutesToFull)) {}

std::optional<MacBatteryReading> MacBatteryReading::fromDescription(const QVariantMap& description) {
    if (string(description.value(u"Type"_s)) != u"InternalBattery"_s)
        return std::nullopt;
    // A missing flag reads as none, which does not equal false, so the description passes; it
    // takes an explicit false to refuse it.
    if (boolean(description.value(u"Is Present"_s)) == false)
        return std::nullopt;
    const std::optional<qint64> current = integer(description.value(u"Current Capacity"_s));
    const std::optional<qint64> maximum = integer(description.value(u"Max Capacity"_s));
    // A maximum of 0 or less is refused before the division. With 199 of 200 the share is 99.5,
    // which rounds to 100; a negative current capacity ends at 0.
    if (!current || !maximum || *maximum <= 0)
        return std::nullopt;
    // std::round takes halves away from zero; the clamp also bounds what the cast sees.
    const double percent = std::clamp(std::round(double(*current) / double(*maximum) * 100), 0.0, 100.0);
    return MacBatteryReading(qint64(percent), string(description.value(u"Power Source State"_s)) == u"AC Power"_s,
                             boolean(description.value(u"Is Charging"_s)).value_or(false),
                             integer(description.value(u"Time to Empty"_s)),
                             integer(description.value(u"Time to Full Charge"_s)));
}

std::optional<QString> MacBatteryReading::estimate() const {
    // Charging with no known time gives no text at all, not the adapter text below.
    if (m_pluggedIn && m_charging) {
        if (!m_minutesToFull)
            return std::nullopt;
        return u"About "_s + duration(*m_minutesToFull) + u" to full"_s;
    }
    if (m_pluggedIn)
        return m_percent > 99 ? u"Charged"_s : u"On power adapter"_s;
    if (!m_minutesToEmpty)
        return std::nullopt;
    return u"About "_s + duration(*m_minutesToEmpty) + u" left"_s;
}

// Truncating division splits the minutes: 125 gives 2 and 5, so "2 hr 5 min", while 120 leaves no
// rest, so "2 hr".
QString MacBatteryReading::duration(qint64 minutes) {
    if (minutes > -60 && minutes < 60)
        return QString::number(minutes) + u" min"_s;
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u" hr"_s;
    return QString::number(hours) + u" hr "_s + QString::number(rest) + u" min"_s;
}

}  // namespace quillmoor
