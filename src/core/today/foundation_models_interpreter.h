#pragma once

// The interpreter that asks an on-device language model for a structured plan: its
// instructions, the prompt built from the answers, the shape the model must answer in,
// and the tidying of that answer. This system has no on-device model, so it reports
// itself unavailable and the rules are used; a local model can be put behind it later.

#include <optional>

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"
#include "core/today/day_plan_draft.h"
#include "core/today/day_plan_interpreter.h"

namespace quillmoor {

// "One task for today".
struct GeneratedDayTask {
    QString title;
    std::optional<QString> firstStep;

    static json::Result<GeneratedDayTask> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const GeneratedDayTask&) const = default;
};

// "A short plan for today".
struct GeneratedDayPlan {
    QList<GeneratedDayTask> tasks;
    int now = 0;

    static json::Result<GeneratedDayPlan> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    // The JSON schema a model answers in, with the descriptions and limits it is guided by.
    static QJsonObject schema();
    bool operator==(const GeneratedDayPlan&) const = default;
};

class FoundationModelsInterpreter final : public DayPlanInterpreter {
public:
    // Whether an on-device model can answer now: never on this system.
    static bool isAvailable();

    static QString instructions();
    static QString prompt(const DayPlanTranscript& transcript);
    // The model's plan as a draft, tidied to the transcript's capacity.
    static DayPlanDraft draft(const GeneratedDayPlan& plan, const DayPlanTranscript& transcript);

    // Without a model the request fails at once.
    void interpret(const DayPlanTranscript& transcript, Done done) override;
    void cancel() override {}
};

}  // namespace quillmoor
