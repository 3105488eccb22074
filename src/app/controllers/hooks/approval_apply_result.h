#pragma once

// The approvals helper's reply to every apply of agent settings, and the sentences that
// tell the user where the backups went.

#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

struct ApprovalApplyResult {
    std::optional<QString> backup;      // copy of the settings file made before writing
    std::optional<QString> hookBackup;  // copy of the previous hook script
    QString hookOutcome;                // only "preserved_shared" is shown

    // "backup", "hook_backup" (text or null) and "hook_outcome" (text, required).
    static json::Result<ApprovalApplyResult> fromJson(const json::Value& value);
    static json::Result<ApprovalApplyResult> decode(const QByteArray& bytes);

    // Zero to three sentences, each beginning with a space, to follow a sentence that
    // ends with a full stop.
    QString backupMessage() const;

    bool operator==(const ApprovalApplyResult&) const = default;
};

}  // namespace quillmoor
