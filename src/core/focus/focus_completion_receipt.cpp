/*
 * Keeps one unacknowledged completion with a capped count, and gives the wording for both.
 * record() and acknowledge() change the latest occurrence and the count together, so a dismissal
 * clears both.
 */
#include "core/focus/focus_completion_receipt.h"

#include <algorithm>

#include <QtCore/QCoreApplication>

namespace quillmoor {

QString FocusCompletionOccurrence::title() const {
    switch (transition.kind) {
    case FocusTransition::Kind::focusCompleted:
        //: Notice title.
        return QCoreApplication::translate("QuillmoorCore", "Focus session done");
    case FocusTransition::Kind::breakCompleted:
        //: Notice title.
        return QCoreApplication::translate("QuillmoorCore", "Break\u2019s over");
    case FocusTransition::Kind::timerFinished:
        //: Notice title.
        return QCoreApplication::translate("QuillmoorCore", "Timer done");
    }
    return {};
}

void FocusCompletionReceipt::record(const FocusCompletionOccurrence& occurrence) {
    // Only the latest id is compared; an older occurrence recorded again becomes the latest and is
    // counted.
    if (latest && latest->id == occurrence.id)
        return;
    latest = occurrence;
    // At 99 the sum is 100 and is cut back to 99.
    count = std::min(count + 1, maximumCount);
}

bool FocusCompletionReceipt::acknowledge(const QUuid& id) {
    // A second dismissal with the same id finds nothing and returns false.
    if (!latest || latest->id != id)
        return false;
    latest.reset();
    count = 0;
    return true;
}

QString FocusCompletionReceipt::countLabel() const {
    return count >= maximumCount ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace quillmoor
