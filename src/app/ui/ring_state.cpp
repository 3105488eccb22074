#include "app/ui/ring_state.h"

#include <QtCore/QCoreApplication>

#include "app/ui/percent_text.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

namespace RingTones {

QString label(RingTone tone) {
    switch (tone) {
    case RingTone::focus:
        return QCoreApplication::translate("Quillmoor", "Focus");
    case RingTone::rest:
        return QCoreApplication::translate("Quillmoor", "Break");
    case RingTone::volume:
        return QCoreApplication::translate("Quillmoor", "Volume");
    case RingTone::muted:
        return QCoreApplication::translate("Quillmoor", "Muted");
    case RingTone::battery:
    case RingTone::lowBattery:
        return QCoreApplication::translate("Quillmoor", "Battery");
    case RingTone::charging:
        return QCoreApplication::translate("Quillmoor", "Charging");
    case RingTone::transfer:
        return QCoreApplication::translate("Quillmoor", "Sending");
    }
    return {};
}

QColor color(RingTone tone) {
    switch (tone) {
    case RingTone::rest:
        return QuillmoorTheme::secondary();
    case RingTone::muted:
        return QuillmoorTheme::tertiary();
    case RingTone::lowBattery:
    case RingTone::charging:
        return QuillmoorTheme::accent();
    case RingTone::focus:
    case RingTone::volume:
    case RingTone::battery:
    case RingTone::transfer:
        return QuillmoorTheme::text();
    }
    return QuillmoorTheme::text();
}

}  // namespace RingTones

QString RingState::accessibilityLabel() const {
    if (kind == Kind::rest)
        return QCoreApplication::translate("Quillmoor", "All quiet");
    //: A ring's spoken reading: its name, a comma and its level.
    return QCoreApplication::translate("Quillmoor", "%1, %2").arg(RingTones::label(tone), PercentText::format(value));
}

}  // namespace quillmoor
