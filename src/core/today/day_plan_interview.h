#pragma once

// The "Plan my day" interview: a few questions that end in at most three tasks for
// today, with re-asks for answers it cannot use, a read-back of the plan and spoken
// corrections. A plain value with no clock or audio; a conversation drives it.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/today/day_plan_draft.h"
#include "core/today/rule_interpreter.h"

namespace quillmoor {

class DayPlanInterview {
public:
    enum class Step : quint8 {
        replaceOrAdd,
        mainThing,
        firstStep,
        anythingElse,
        whichFirst,
        thinking,
        confirm,
        fixing,
        saved,
        cancelled,
    };

    // `existing`: titles of today's tasks; `hour`: the hour of the day, 0...23.
    DayPlanInterview(QStringList existing, int hour);

    Step step() const { return m_step; }
    DayPlanMode mode() const { return m_mode; }
    const DayPlanTranscript& transcript() const { return m_transcript; }
    const DayPlanDraft& draft() const { return m_draft; }
    const QStringList& existing() const { return m_existing; }
    const std::optional<QString>& retry() const { return m_retry; }

    // How many tasks the plan may hold: 3, or what is left beside today's tasks.
    int capacity() const;
    bool isFinished() const { return m_step == Step::saved || m_step == Step::cancelled; }
    QStringList titles() const;

    // The text to speak or show now.
    QString question() const;

    void answer(const QString& text);
    void skip();
    void confirm();
    void cancel();
    void apply(const DayPlanEdit& edit);
    // Ends the thinking step with what an interpreter offered, if anything.
    void resolve(const std::optional<DayPlanDraft>& offered);

    bool operator==(const DayPlanInterview&) const = default;

private:
    void answer(const QString& text, DayPlanIntent intent);
    void rebuild();
    // After the anything-else question: pick the start when there is a choice.
    void moveOn();
    int room() const;

    Step m_step = Step::mainThing;
    DayPlanMode m_mode = DayPlanMode::replace;
    DayPlanTranscript m_transcript;
    DayPlanDraft m_draft;
    QStringList m_existing;
    std::optional<QString> m_retry;
    QString m_greeting;
    int m_extrasAsked = 0;
};

}  // namespace quillmoor
