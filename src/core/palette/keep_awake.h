#pragma once

// Two small models behind quick tools of the command palette: a keep-awake session and
// the hex text of a picked colour.

#include <array>
#include <functional>
#include <optional>

#include <QtCore/QString>

namespace quillmoor {

enum class KeepAwakeDuration : quint8 { oneHour, twoHours, untilOff };

inline constexpr std::array<KeepAwakeDuration, 3> kAllKeepAwakeDurations{
    KeepAwakeDuration::oneHour, KeepAwakeDuration::twoHours, KeepAwakeDuration::untilOff};

// "For 1 hour", "For 2 hours", "Until I turn it off".
QString title(KeepAwakeDuration duration);
// 3600, 7200, or none for untilOff.
std::optional<double> seconds(KeepAwakeDuration duration);

// One running keep-awake session.
struct KeepAwake {
    std::optional<double> until;  // seconds since 1970; none while it lasts until turned off

    KeepAwake() = default;
    KeepAwake(KeepAwakeDuration duration, double from);

    // True while `at` is before the end (at the end itself the session is over).
    bool isActive(double at) const;
    // "Awake until you turn it off", or "Awake until " and the formatted end.
    QString status(const std::function<QString(double)>& time) const;

    bool operator==(const KeepAwake&) const = default;
};

namespace ColorHex {

// "#RRGGBB" of sRGB components in 0…1: a negative, infinite or NaN component gives 00,
// anything above 1 counts as 1.
QString string(double red, double green, double blue);

}  // namespace ColorHex
}  // namespace quillmoor
