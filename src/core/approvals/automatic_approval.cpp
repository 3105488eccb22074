#include "core/approvals/automatic_approval.h"

#include <QtCore/QMap>
#include <QtCore/QRegularExpression>

namespace quillmoor::AutoApproval {

bool isRecommended(const QString& label) {
    // The word, in any case, unless a "not", "non" or a contraction such as "isn't"
    // negates it just before.
    static const QRegularExpression recommended(
        QStringLiteral(R"((?<![\p{L}\p{N}])(?:(not|non|\p{L}+n['’]t)[\s\-‐‑]+)?recommended)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    auto matches = recommended.globalMatch(label);
    while (matches.hasNext()) {
        if (!matches.next().hasCaptured(1))
            return true;
    }
    return false;
}

std::optional<ApprovalDecision> decision(const PendingApproval& request) {
    if (!request.isValid() || request.notifyOnly || request.hiddenCharacters)
        return std::nullopt;
    if (request.kind == PendingApproval::Kind::question) {
        QMap<QString, QString> answers;
        for (const ApprovalQuestion& question : request.questions.value_or(QList<ApprovalQuestion>())) {
            if (question.options.isEmpty())
                return std::nullopt;
            QString picked = question.options.first().label;
            for (const ApprovalOption& option : question.options) {
                if (isRecommended(option.label)) {
                    picked = option.label;
                    break;
                }
            }
            answers.insert(question.question, picked);
        }
        return ApprovalDecision(request.id, ApprovalDecision::Choice::answer, answers);
    }
    if (request.permits(ApprovalDecision::Choice::allow))
        return ApprovalDecision(request.id, ApprovalDecision::Choice::allow);
    return std::nullopt;
}

}  // namespace quillmoor::AutoApproval
