#pragma once

#include <optional>
#include <type_traits>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_decision.h"
#include "core/approvals/approval_detail.h"
#include "core/approvals/approval_flags.h"
#include "core/approvals/hidden_characters.h"
#include "core/foundation/json_fwd.h"
#include "core/sessions/agent_fwd.h"

namespace quillmoor {

struct CodexThread;

// One option of a question an agent asks. Built from parts it stores them as given; the
// reader stores label and description revealed.
struct ApprovalOption {
    QString label;
    std::optional<QString> description;

    static json::Result<ApprovalOption> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const ApprovalOption&) const = default;
};

// One question of a question request. The reader stores its texts revealed.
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
// as the approval hook writes it. Agent texts are stored revealed, and the
// hidden-character flag is computed once, when the request is built or read.
struct PendingApproval {
    enum class Kind : quint8 { permission, question };

    // The parts a request is built from, before normalising.
    struct Parts {
        QString id;
        Kind kind = Kind::permission;
        std::optional<QString> agent;
        QString sessionId;
        QString project;
        QString toolName;
        QString summary;
        std::optional<QString> reason;
        double createdAt = 0;
        double expiresAt = 0;
        bool canAlwaysAllow = false;
        std::optional<QString> alwaysLabel;
        std::optional<QList<ApprovalQuestion>> questions;
        std::optional<qint64> pid;
        std::optional<ApprovalDetail> detail;
        bool notifyOnly = false;
    };

    QString id;
    Kind kind = Kind::permission;
    std::optional<QString> agent;
    QString sessionId;
    QString project;    // revealed
    QString toolName;   // revealed
    QString summary;    // revealed
    std::optional<QString> reason;  // revealed; an empty reason is stored as none
    double createdAt = 0;
    double expiresAt = 0;
    bool canAlwaysAllow = false;
    std::optional<QString> alwaysLabel;  // revealed
    std::optional<QList<ApprovalQuestion>> questions;
    std::optional<qint64> pid;
    // What would run or change; a detail that cannot be read is none.
    std::optional<ApprovalDetail> detail;
    // Computed, never read or written: whether any text held a hidden character.
    std::optional<HiddenCharacters::Flag> hiddenCharacters;
    bool notifyOnly = false;  // only ever true for permission requests

    PendingApproval() = default;
    // Reveals the texts, drops an empty reason, keeps notify-only for permissions
    // only and computes the hidden-character flag. The reader builds through here.
    explicit PendingApproval(Parts parts);

    // Exactly 32 characters, each 0-9 or a-f. Every path built from an id needs this.
    static bool validID(QStringView id);
    // A valid id, finite times, and questions for a question request.
    bool isValid() const;

    // An absent agent is Claude Code; "claude" and "opencode" exactly, else Codex.
    Agent agentKind() const;
    bool permits(ApprovalDecision::Choice choice) const;
    bool offersAlwaysAllow() const;
    bool offersDenyWithNote() const;
    // A permission whose complete detail is present: the user sees all that would run.
    bool showsEverything() const;
    // The one-line summary is the whole command, so allow needs no detail opened.
    bool compactLineIsWholeCommand() const;
    bool isPlan() const;
    // Whether this request holds up the session.
    bool blocks(const CodexThread& thread) const;
    // The detail's flags, or none without a detail.
    const ApprovalFlags& flags() const;
    bool isFlagged() const { return !flags().isEmpty(); }

    // Reads one request from JSON bytes with snake-case keys.
    static json::Result<PendingApproval> decode(const QByteArray& bytes);
    // Reads one request without its detail, whose flags cost the most to find: enough
    // for the checks that decide whether the request is worth reading in full.
    static json::Result<PendingApproval> decodeWithoutDetail(const QByteArray& bytes);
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
