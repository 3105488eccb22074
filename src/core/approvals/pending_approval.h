#pragma once

#include <optional>

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/foundation/json.h"

namespace quillmoor {

// One option of a question an agent asks.
struct ApprovalOption {
    QString label;
    std::optional<QString> description;

    static json::Result<ApprovalOption> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const ApprovalOption&) const = default;
};

// One question of a question request.
struct ApprovalQuestion {
    QString question;
    std::optional<QString> header;
    QList<ApprovalOption> options;
    bool multiSelect = false;

    bool allowsMany() const { return multiSelect; }

    static json::Result<ApprovalQuestion> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const ApprovalQuestion&) const = default;
};

// One agent request that waits for the user: a tool permission or a question,
// as the approval hook writes it.
struct PendingApproval {
    enum class Kind : quint8 { permission, question };

    QString id;
    Kind kind = Kind::permission;
    std::optional<QString> agent;
    QString sessionId;
    QString project;
    QString toolName;
    QString summary;
    std::optional<QString> reason;  // an empty reason is stored as none
    double createdAt = 0;
    double expiresAt = 0;
    bool canAlwaysAllow = false;
    std::optional<QString> alwaysLabel;
    std::optional<QList<ApprovalQuestion>> questions;
    std::optional<qint64> pid;
    // What would run or change, as the hook wrote it; an unreadable detail is none.
    std::optional<QJsonObject> detail;
    bool notifyOnly = false;  // only ever true for permission requests

    // Exactly 32 characters, each 0-9 or a-f.
    static bool validID(QStringView id);
    // A valid id, finite times, and questions for a question request.
    bool isValid() const;

    static json::Result<PendingApproval> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const PendingApproval&) const = default;
};

QString toRaw(PendingApproval::Kind kind);
std::optional<PendingApproval::Kind> pendingApprovalKindFromRaw(QStringView raw);
// Only "permission" and "question" decode; any other string fails.
json::Result<PendingApproval::Kind> decodeJson(const json::Value& value, std::type_identity<PendingApproval::Kind>);

// The approval requests a snapshot carries, read tolerantly: an element that does not
// read or is not valid is dropped, and at most 16 are kept. A non-array fails.
struct PendingApprovals {
    static constexpr qsizetype maximum = 16;

    QList<PendingApproval> items;

    static json::Result<PendingApprovals> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const PendingApprovals&) const = default;
};

}  // namespace quillmoor
