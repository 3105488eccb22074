#pragma once

// The calmer schedules offered to someone who keeps leaving the morning invitation
// unanswered: ask later, weekdays only, or stop asking.

#include <array>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/today/morning_plan_settings.h"

namespace quillmoor {

enum class MorningPlanBackOff : quint8 {
    later,         // "later"
    weekdaysOnly,  // "weekdaysOnly"
    stop,          // "stop"
};

namespace morning_plan_back_off {

// 10:00, in minutes after midnight.
inline constexpr int laterStart = 600;

// Only the choices that would change the settings, in this order.
QList<MorningPlanBackOff> choices(const MorningPlanSettings& settings);
// The settings with only what the choice names changed.
MorningPlanSettings apply(MorningPlanBackOff choice, MorningPlanSettings settings);

}  // namespace morning_plan_back_off

QString toRaw(MorningPlanBackOff choice);
std::optional<MorningPlanBackOff> morningPlanBackOffFromRaw(QStringView raw);

}  // namespace quillmoor
