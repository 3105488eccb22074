#pragma once

// The values a "Plan my day" interview collects and proposes: the answers as given
// (`DayPlanTranscript`), the proposed plan of at most three tasks (`DayPlanDraft`) with
// its tidying, the sentence that reads it back and its writing into today's plan, and
// whether that plan replaces or extends today's tasks (`DayPlanMode`).

#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace quillmoor {

class TodayPlan;

enum class DayPlanMode : quint8 {
    replace,  // today's tasks give way to the new plan
    add,      // the new tasks join today's tasks
};

// The answers as the user gave them, untrimmed; cleaning happens when a draft is built.
struct DayPlanTranscript {
    QString mainThing;
    std::optional<QString> firstStep;  // only when that answer had content
    QStringList extras;                // one entry per accepted anything-else answer
    std::optional<QString> startWith;
    int capacity = 3;

    bool operator==(const DayPlanTranscript&) const = default;
};

struct DayPlanDraft {
    struct Item {
        QString title;
        std::optional<QString> firstStep;

        bool operator==(const Item&) const = default;
    };

    QList<Item> items;
    int now = 0;  // index of the item to start with

    // The item at `now`, when that is a valid index.
    std::optional<Item> nowItem() const;

    // Titles and first steps tidied, duplicates in any letter case dropped (the first
    // wins), at most `capacity` items, and the start kept on the same task (else 0).
    DayPlanDraft sanitized(int capacity) const;

    // "Here's your day: … Shall I set that up?"
    QString readBack() const;

    // Writes the plan into today's plan: in `replace` mode its tasks go first. A title
    // already on the plan in any letter case is not added again, but may still get the
    // first step (when it has no steps) and become current.
    void apply(TodayPlan& plan, DayPlanMode mode, double at) const;

    // "a", "a and b", "a, b and c".
    static QString sentenceList(const QStringList& texts);
    // A title lowered for use inside a sentence, unless it starts with an acronym or "I".
    static QString inlined(const QString& title);

    bool operator==(const DayPlanDraft&) const = default;
};

}  // namespace quillmoor
