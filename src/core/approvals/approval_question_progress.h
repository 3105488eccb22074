#pragma once

// The user's way through a request with several questions. Questions are identified by
// their text, so two questions with one text share their answers and confirmation.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/approvals/approval_answers.h"
#include "core/approvals/pending_approval.h"

namespace quillmoor {

class ApprovalQuestionProgress {
public:
    ApprovalQuestionProgress() = default;

    const ApprovalAnswers& answers() const { return m_answers; }
    const QSet<QString>& confirmed() const { return m_confirmed; }

    // The first question that needs the user: an unconfirmed multi-select question or a
    // single-select one without a choice.
    std::optional<ApprovalQuestion> current(const QList<ApprovalQuestion>& questions) const;
    void choose(const ApprovalOption& option, const ApprovalQuestion& question);
    // Settles a question only once something is chosen for it.
    void confirm(const ApprovalQuestion& question);
    // None while a question still needs the user.
    std::optional<QMap<QString, QString>> encoded(const QList<ApprovalQuestion>& questions) const;

    bool operator==(const ApprovalQuestionProgress&) const = default;

private:
    ApprovalAnswers m_answers;
    QSet<QString> m_confirmed;
};

}  // namespace quillmoor
