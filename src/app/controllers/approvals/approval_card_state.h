#pragma once

// Per-card state of the approval cards that the keys and the card views share: the key
// hint under one card, which cards show their detail, and the progress through each
// question card. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/approvals/approval_question_progress.h"
#include "core/approvals/pending_approval.h"
#include "core/foundation/timer_source.h"

namespace quillmoor {

class ApprovalCardState : public QObject {
    Q_OBJECT

public:
    struct Hint {
        QString id;
        QString text;
        bool operator==(const Hint&) const = default;
    };

    // `timers` gives the source of the hint's wait each time a hint is shown; empty: Qt
    // timers.
    explicit ApprovalCardState(std::function<std::shared_ptr<TimerSource>()> timers = {}, QObject* parent = nullptr);

    const std::optional<Hint>& hint() const { return m_hint; }
    const QSet<QString>& detailsShown() const { return m_detailsShown; }
    const QHash<QString, ApprovalQuestionProgress>& answering() const { return m_answering; }

    // Shows the hint under one card for two seconds; a new hint restarts the time.
    void showHint(const QString& text, const QString& id);
    void clearHint();
    void toggleDetails(const QString& id);
    // Applies `change` to the request's progress, first dropping the progress and shown
    // details of requests no longer waiting; returns the changed progress.
    ApprovalQuestionProgress update(const QString& id, const QList<PendingApproval>& waiting,
                                    const std::function<void(ApprovalQuestionProgress&)>& change);

Q_SIGNALS:
    void changed();

private:
    std::optional<Hint> m_hint;
    QSet<QString> m_detailsShown;
    QHash<QString, ApprovalQuestionProgress> m_answering;
    std::function<std::shared_ptr<TimerSource>()> m_timers;
    std::shared_ptr<TimerSource> m_hintTimers;  // outlives the hint's wait
    std::unique_ptr<TimerSource::Pending> m_hintWait;
};

}  // namespace quillmoor
