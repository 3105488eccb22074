#pragma once

// The answer to one request, and the exact bytes of the decision file the approval
// hook waits for.

#include <expected>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

#include "core/approvals/approval_error.h"

namespace quillmoor {

struct ApprovalDecision {
    enum class Choice : quint8 { allow, deny, alwaysAllow, answer, skip };

    // The longest note kept, in Unicode scalar values.
    static constexpr qsizetype maxNote = 2000;

    QString id;
    Choice choice = Choice::allow;
    std::optional<QMap<QString, QString>> answers;  // only for answer
    std::optional<QString> note;                    // only for deny

    ApprovalDecision() = default;
    // Keeps answers only for answer, and a trimmed, non-empty note of at most 2000
    // scalar values only for deny.
    ApprovalDecision(QString id, Choice choice, std::optional<QMap<QString, QString>> answers = std::nullopt,
                     const std::optional<QString>& note = std::nullopt);

    // The text cut to its first 2000 scalar values; not trimmed.
    static QString limited(const QString& text);

    // Compact JSON with sorted keys: "answers", "decided_at", "decision", "id", "note".
    // An id that is not a request id is refused, so no path is built from it.
    std::expected<QByteArray, ApprovalError> encoded(double at) const;
    // The decision file's name: the id and ".json". Only for a valid id.
    std::expected<QString, ApprovalError> fileName() const;

    bool operator==(const ApprovalDecision&) const = default;
};

QString toRaw(ApprovalDecision::Choice choice);
std::optional<ApprovalDecision::Choice> approvalChoiceFromRaw(QStringView raw);

}  // namespace quillmoor
