#pragma once

// Something that turns the answers of a day-plan interview into a proposed plan: the
// word rules, or a language model. The conversation owns one and runs it with a
// time-out when the interview reaches its thinking step.

#include <functional>
#include <optional>

#include "core/today/day_plan_draft.h"

namespace quillmoor {

class DayPlanInterpreter {
public:
    // A draft, or none when the interpretation failed.
    using Done = std::function<void(std::optional<DayPlanDraft>)>;

    virtual ~DayPlanInterpreter() = default;

    // Calls `done` exactly once on the calling thread, possibly before returning,
    // unless `cancel()` comes first.
    virtual void interpret(const DayPlanTranscript& transcript, Done done) = 0;
    // Ends a running interpretation promptly; `done` is then not called.
    virtual void cancel() = 0;
};

}  // namespace quillmoor
