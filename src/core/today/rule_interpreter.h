#pragma once

// Understands day-plan answers without a language model, from fixed English word
// lists: what an answer means, whether today's tasks are replaced or extended, whether
// an answer at the read-back is a correction, and short task titles from free speech.

#include <optional>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/today/day_plan_draft.h"
#include "core/today/day_plan_interpreter.h"

namespace quillmoor {

enum class DayPlanIntent : quint8 {
    yes,
    done,    // no, nothing more, that's all
    cancel,
    unsure,  // don't know, skip
    content, // anything else: the answer carries content
};

// A correction of the read-back plan.
struct DayPlanEdit {
    enum class Kind : quint8 { rename, startWith, remove, startOver };

    Kind kind = Kind::startOver;
    int index = 0;  // rename, startWith, remove
    QString title;  // rename

    static DayPlanEdit rename(int index, QString title) { return {Kind::rename, index, std::move(title)}; }
    static DayPlanEdit startWith(int index) { return {Kind::startWith, index, {}}; }
    static DayPlanEdit remove(int index) { return {Kind::remove, index, {}}; }
    static DayPlanEdit startOver() { return {Kind::startOver, 0, {}}; }

    bool operator==(const DayPlanEdit&) const = default;
};

class RuleInterpreter final : public DayPlanInterpreter {
public:
    static constexpr int titleLength = 60;

    // Lower case, "’" as "'", every character but letters, marks, digits and "'" a
    // space, single spaces between words.
    static QString normalized(const QString& text);
    static DayPlanIntent intent(const QString& answer);
    static std::optional<DayPlanMode> mode(const QString& answer);
    // One task title without fillers and framing, at most 60 characters, first
    // character upper-cased; empty when nothing is left.
    static QString task(const QString& answer);
    static QStringList tasks(const QString& answer);
    static QSet<QString> contentWords(const QString& text);
    // An item index from ordinal words; -1 for "last" among no items.
    static std::optional<int> ordinal(const QString& text, qsizetype count);
    static std::optional<int> choose(const QString& text, const QStringList& titles);
    static std::optional<DayPlanEdit> edit(const QString& answer, const QStringList& titles);

    DayPlanDraft draft(const DayPlanTranscript& transcript) const;

    // Never fails: `done` gets the rules' draft at once.
    void interpret(const DayPlanTranscript& transcript, Done done) override;
    void cancel() override {}
};

}  // namespace quillmoor
