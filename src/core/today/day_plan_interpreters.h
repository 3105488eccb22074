#pragma once

// Chooses the day-plan interpreter: the on-device model where one can answer now,
// else the word rules. Asked afresh on every call; nothing is cached.

#include <memory>

#include <QtCore/QString>

#include "core/today/day_plan_interpreter.h"

namespace quillmoor::DayPlanInterpreters {

std::unique_ptr<DayPlanInterpreter> preferred();
// Names what tidies the answers, for the day-plan settings.
QString preferredName();

}  // namespace quillmoor::DayPlanInterpreters
