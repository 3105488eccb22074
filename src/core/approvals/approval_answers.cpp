#include "core/approvals/approval_answers.h"

namespace quillmoor {

void ApprovalAnswers::choose(const ApprovalOption& option, const ApprovalQuestion& question) {
    if (!question.options.contains(option))
        return;
    if (!question.allowsMany()) {
        m_chosen.insert(question.question, QStringList{option.label});
        return;
    }
    QStringList& labels = m_chosen[question.question];
    const qsizetype at = labels.indexOf(option.label);
    if (at < 0) {
        labels.append(option.label);
        return;
    }
    labels.removeAt(at);
    if (labels.isEmpty())
        m_chosen.remove(question.question);
}

bool ApprovalAnswers::isChosen(const ApprovalOption& option, const ApprovalQuestion& question) const {
    return m_chosen.value(question.question).contains(option.label);
}

std::optional<ApprovalQuestion> ApprovalAnswers::next(const QList<ApprovalQuestion>& questions) const {
    for (const ApprovalQuestion& question : questions) {
        if (m_chosen.value(question.question).isEmpty())
            return question;
    }
    return std::nullopt;
}

bool ApprovalAnswers::isComplete(const QList<ApprovalQuestion>& questions) const {
    return !questions.isEmpty() && !next(questions);
}

std::optional<QMap<QString, QString>> ApprovalAnswers::encoded(const QList<ApprovalQuestion>& questions) const {
    if (!isComplete(questions))
        return std::nullopt;
    QMap<QString, QString> answers;
    for (const ApprovalQuestion& question : questions) {
        const QStringList labels = m_chosen.value(question.question);
        QStringList picked;
        // Option order, not the order of choosing.
        for (const ApprovalOption& option : question.options) {
            if (labels.contains(option.label))
                picked.append(option.label);
        }
        answers.insert(question.question, picked.join(QStringLiteral(", ")));
    }
    return answers;
}

}  // namespace quillmoor
