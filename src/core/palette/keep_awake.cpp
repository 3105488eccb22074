/*
 * Models a keep-awake session as one optional end time, and formats colours as hex text. A chosen
 * duration passes through seconds() once, in the constructor, and only the resulting end is
 * stored. isActive() and status() then work from that end alone, an empty one meaning no limit.
 */
#include "core/palette/keep_awake.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>

namespace quillmoor {

QString title(KeepAwakeDuration duration) {
    switch (duration) {
    case KeepAwakeDuration::oneHour:
        //: Keep-awake choice.
        return QCoreApplication::translate("QuillmoorCore", "For 1 hour");
    case KeepAwakeDuration::twoHours:
        //: Keep-awake choice.
        return QCoreApplication::translate("QuillmoorCore", "For 2 hours");
    case KeepAwakeDuration::untilOff:
        //: Keep-awake choice.
        return QCoreApplication::translate("QuillmoorCore", "Until I turn it off");
    }
    return {};
}

std::optional<double> seconds(KeepAwakeDuration duration) {
    switch (duration) {
    case KeepAwakeDuration::oneHour:
        return 3600;
    case KeepAwakeDuration::twoHours:
        return 7200;
    case KeepAwakeDuration::untilOff:
        return std::nullopt;
    }
    // Reached only by a value outside the enumerators, which then counts as endless.
    return std::nullopt;
}

KeepAwake::KeepAwake(KeepAwakeDuration duration, double from) {
    // With no length, `until` stays empty, so untilOff equals a default-constructed session. One
    // hour from 1000 ends at 4600.
    if (const auto length = seconds(duration))
        until = from + *length;
}

bool KeepAwake::isActive(double at) const {
    return !until || at < *until;
}

QString KeepAwake::status(const std::function<QString(double)>& time) const {
    if (!until) {
        //: Status of a keep-awake session without an end.
        return QCoreApplication::translate("QuillmoorCore", "Awake until you turn it off");
    }
    //: Status of a keep-awake session; %1 is the end time.
    return QCoreApplication::translate("QuillmoorCore", "Awake until %1").arg(time ? time(*until) : QString());
}

namespace ColorHex {
namespace {

int byte(double component) {
    // This test must precede the cast, since converting NaN to int is undefined. Positive infinity
    // also gives 0, not 255.
    if (!std::isfinite(component) || component < 0)
        return 0;
    // Halves round away from zero: 0.5 gives 128.
    return static_cast<int>(std::round(std::min(component, 1.0) * 255));
}

}  // namespace

QString string(double red, double green, double blue) {
    return QString::asprintf("#%02X%02X%02X", byte(red), byte(green), byte(blue));
}

}  // namespace ColorHex
}  // namespace quillmoor
