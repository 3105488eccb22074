/*
 * Walks a request's questions in order to find the first unsettled one, and releases the encoded
 * answers once none is left; a multi-select question needs confirm() after choose().
 */
#include "core/approvals/approval_question_progress.h"

namespace quillmoor {

std::optional<ApprovalQuestion> ApprovalQuestionProgress::current(const QList<ApprovalQuestion>& questions) const {
    for (const ApprovalQuestion& question : questions) {
        const bool settled = question.allowsMany() ? m_confirmed.contains(question.question)
                                                   : !m_answers.chosen().value(question.question).isEmpty();
        if (!settled)
            return question;
    }
    return std::nullopt;
}

void ApprovalQuestionProgress::choose(const ApprovalOption& option, const ApprovalQuestion& question) {
    m_answers.choose(option, question);
}

void ApprovalQuestionProgress::confirm(const ApprovalQuestion& question) {
    // A confirmation without a choice is dropped, not remembered, so it has to be repeated after
    // choosing.
    if (!m_answers.chosen().value(question.question).isEmpty())
        m_confirmed.insert(question.question);
}

std::optional<QMap<QString, QString>> ApprovalQuestionProgress::encoded(
    const QList<ApprovalQuestion>& questions) const {
    // An empty question list has no current question and goes straight to encoding.
    if (current(questions))
        return std::nullopt;
    return m_answers.encoded(questions);
}

}  // namespace quillmoor
