#include "core/approvals/approval_decision.h"

#include <array>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "core/approvals/pending_approval.h"
#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 5> kApprovalDecisionChoiceRaw{"allow", "deny", "always_allow", "answer", "skip"};

}  // namespace

QString toRaw(ApprovalDecision::Choice choice) {
    return raw_enum::toRaw(kApprovalDecisionChoiceRaw, choice);
}

std::optional<ApprovalDecision::Choice> approvalChoiceFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ApprovalDecision::Choice>(kApprovalDecisionChoiceRaw, raw);
}

ApprovalDecision::ApprovalDecision(QString id, Choice choice, std::optional<QMap<QString, QString>> answers,
                                   const std::optional<QString>& note)
    : id(std::move(id)), choice(choice) {
    if (choice == Choice::answer)
        this->answers = std::move(answers);
    const QString trimmed = note.value_or(QString()).trimmed();
    if (choice == Choice::deny && !trimmed.isEmpty())
        this->note = limited(trimmed);
}

QString ApprovalDecision::limited(const QString& text) {
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (scalars == maxNote)
            return text.first(i);
        // A surrogate pair is one scalar; a lone surrogate counts on its own.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++scalars;
    }
    return text;
}

std::expected<QByteArray, ApprovalError> ApprovalDecision::encoded(double at) const {
    if (!PendingApproval::validID(id))
        return std::unexpected(ApprovalError::invalidRequest());
    QJsonObject object;
    if (answers) {
        QJsonObject written;
        for (auto it = answers->cbegin(); it != answers->cend(); ++it)
            written.insert(it.key(), it.value());
        object.insert(QLatin1StringView("answers"), written);
    }
    object.insert(QLatin1StringView("decided_at"), at);
    object.insert(QLatin1StringView("decision"), toRaw(choice));
    object.insert(QLatin1StringView("id"), id);
    if (note)
        object.insert(QLatin1StringView("note"), *note);
    // QJsonObject keeps its keys sorted, so the compact form is the sorted form.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<QString, ApprovalError> ApprovalDecision::fileName() const {
    if (!PendingApproval::validID(id))
        return std::unexpected(ApprovalError::invalidRequest());
    return id + QStringLiteral(".json");
}

}  // namespace quillmoor
