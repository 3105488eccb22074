/*
 * Uses one availability check for both the interpreter and the name shown for it, so the two agree
 * unless the model's availability changes between the calls.
 */
#include "core/today/day_plan_interpreters.h"

#include "core/today/foundation_models_interpreter.h"
#include "core/today/rule_interpreter.h"

namespace quillmoor::DayPlanInterpreters {

std::unique_ptr<DayPlanInterpreter> preferred() {
    if (FoundationModelsInterpreter::isAvailable())
        return std::make_unique<FoundationModelsInterpreter>();
    return std::make_unique<RuleInterpreter>();
}

QString preferredName() {
    return FoundationModelsInterpreter::isAvailable() ? QStringLiteral("Apple Intelligence on this computer")
                                                      : QStringLiteral("rules on this computer");
}

}  // namespace quillmoor::DayPlanInterpreters
