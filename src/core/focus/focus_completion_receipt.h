#pragma once

// The newest finished focus phase, break or timer run that the user has not yet
// dismissed, and how many completions came since the last dismissal.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QUuid>

#include "core/focus/focus_timer.h"

namespace quillmoor {

// One completion, identified by its own id.
struct FocusCompletionOccurrence {
    QUuid id;
    FocusTransition transition;

    // "Focus session done", "Break’s over" or "Timer done", translated.
    QString title() const;

    bool operator==(const FocusCompletionOccurrence&) const = default;
};

struct FocusCompletionReceipt {
    static constexpr qint64 maximumCount = 99;

    std::optional<FocusCompletionOccurrence> latest;
    qint64 count = 0;  // 0...99

    // The same occurrence recorded again while it is the latest counts once.
    void record(const FocusCompletionOccurrence& occurrence);
    // Clears the receipt only for the latest occurrence's id, so dismissing an older
    // notice never clears a newer completion.
    bool acknowledge(const QUuid& id);
    // "99+" at the maximum, else the count in digits.
    QString countLabel() const;

    bool operator==(const FocusCompletionReceipt&) const = default;
};

}  // namespace quillmoor
