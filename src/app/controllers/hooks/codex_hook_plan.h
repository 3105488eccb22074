#pragma once

// One reviewed change of Codex's hooks.json on one machine: the app's hook in a mode,
// or none. Making the plan inspects the machine and computes the whole new file;
// applying it sends that text back guarded by the inspected digest.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_apply_result.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/hook_change_error.h"
#include "core/hooks/codex_hook_settings.h"
#include "core/hooks/hook_review.h"

namespace quillmoor {

struct CodexHookPlan {
    ApprovalMachine machine;
    std::optional<CodexHookSettings::Mode> mode;  // none: turn Codex approvals off
    QString path;
    std::optional<QString> original;
    QString updated;
    std::optional<QString> expectedSHA256;
    HookReviewSnapshot hookReview;

    const QString& id() const { return machine.key; }

    using MakeDone = std::function<void(std::expected<CodexHookPlan, HookChangeError>)>;
    using ApplyDone = std::function<void(std::expected<ApprovalApplyResult, HookChangeError>)>;

    // Mode "inspect-codex" (15 s), then the new text; writes nothing.
    static void make(const ApprovalMachine& machine, std::optional<CodexHookSettings::Mode> mode, QObject* receiver,
                     MakeDone done, const ApprovalHelper::Launcher& launcher = {});

    std::expected<QByteArray, HookChangeError> applyRequest() const;
    // Mode "apply-codex" (30 s); records nothing.
    void apply(QObject* receiver, ApplyDone done, const ApprovalHelper::Launcher& launcher = {}) const;
};

}  // namespace quillmoor
