#pragma once

// Everything a change of agent settings or of the approval hook can fail with: the
// helper run, a reply that does not decode, an edit the settings refuse, or the app's
// own hook copy. The description is the sentence shown to the user.

#include <variant>

#include <QtCore/QString>

#include "app/controllers/approvals/approval_helper.h"
#include "core/approvals/approval_error.h"
#include "core/hooks/hook_review.h"
#include "core/foundation/json_fwd.h"
#include "core/sessions/telemetry_error.h"

namespace quillmoor {

using HookChangeError = std::variant<ApprovalHelper::Failure, TelemetryError, json::DecodeError, ApprovalError,
                                     HookReviewSnapshot::InvalidReplacement>;

inline QString describe(const HookChangeError& error) {
    return std::visit([](const auto& e) { return e.description(); }, error);
}

inline HookChangeError hookChangeError(const ApprovalHelper::Error& error) {
    return std::visit([](const auto& e) -> HookChangeError { return e; }, error);
}

}  // namespace quillmoor
