#pragma once

// The reading of a status ring: a level with its tone (volume, battery, focus…) or the
// resting state. Modules raise it as the module center's short flash.

#include <QtCore/QString>
#include <QtGui/QColor>

namespace quillmoor {

enum class RingTone : quint8 { focus, rest, volume, muted, battery, lowBattery, charging, transfer };

namespace RingTones {
// "Focus", "Break", "Volume", "Muted", "Battery", "Charging" or "Sending", translated.
QString label(RingTone tone);
QColor color(RingTone tone);
}  // namespace RingTones

struct RingState {
    enum class Kind : quint8 { level, rest };

    static RingState level(double value, RingTone tone) { return {Kind::level, value, tone}; }
    static RingState rest() { return {Kind::rest, 0, RingTone::focus}; }

    Kind kind = Kind::rest;
    double value = 0;  // a fraction, nominally 0 to 1; level only
    RingTone tone = RingTone::focus;

    // "All quiet", or the tone's label and the level as a whole percent ("Volume, 42%").
    QString accessibilityLabel() const;

    bool operator==(const RingState& other) const {
        return kind == other.kind && (kind == Kind::rest || (value == other.value && tone == other.tone));
    }
};

}  // namespace quillmoor
