#pragma once

// Automatic approval (the YOLO mode): which waiting requests the app may answer by
// itself, and with what answer. Risky-command flags are deliberately not consulted.

#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringView>

#include "core/approvals/approval_decision.h"
#include "core/approvals/pending_approval.h"

namespace quillmoor::AutoApproval {

// The user default (boolean) that records whether automatic approval is on.
inline constexpr QStringView defaultsKey = u"yoloMode";

// Whether an option label recommends itself. "Not recommended" and "non-recommended"
// do not.
bool isRecommended(const QString& label);

// Allow for a permission that shows everything; for a question the recommended (else
// the first) option of each question. None when the user must decide.
std::optional<ApprovalDecision> decision(const PendingApproval& request);

}  // namespace quillmoor::AutoApproval
