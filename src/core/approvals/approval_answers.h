#pragma once

// The options the user has picked on a question request, and the answers they make.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "core/approvals/pending_approval.h"

namespace quillmoor {

class ApprovalAnswers {
public:
    ApprovalAnswers() = default;

    // Question text to the chosen labels, in the order chosen.
    const QHash<QString, QStringList>& chosen() const { return m_chosen; }

    // An option that is not one of the question's is ignored. On a multi-select
    // question choosing a label again takes it back; otherwise it replaces the choice.
    void choose(const ApprovalOption& option, const ApprovalQuestion& question);
    bool isChosen(const ApprovalOption& option, const ApprovalQuestion& question) const;
    // The first question without a chosen label.
    std::optional<ApprovalQuestion> next(const QList<ApprovalQuestion>& questions) const;
    bool isComplete(const QList<ApprovalQuestion>& questions) const;
    // Question text to the chosen labels in option order, joined with ", "; none until
    // every question is answered.
    std::optional<QMap<QString, QString>> encoded(const QList<ApprovalQuestion>& questions) const;

    bool operator==(const ApprovalAnswers&) const = default;

private:
    QHash<QString, QStringList> m_chosen;
};

}  // namespace quillmoor
