#pragma once

// An edit of Claude Code's settings.json on one machine, made through the approvals
// helper: the inspection it starts from, the new text, and the guarded apply.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_apply_result.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/hook_change_error.h"
#include "core/removal/footprint_cleanup.h"
#include "core/hooks/hook_review.h"

namespace quillmoor {

struct ClaudeSettingsEdit {
    // The helper's "inspect" (and "inspect-codex") answer, keys as written.
    struct Inspection {
        QString path;
        std::optional<QString> settings;
        std::optional<QString> sha256;
        HookScriptInspection hook;
        static json::Result<Inspection> fromJson(const json::Value& value);
        bool operator==(const Inspection&) const = default;
    };

    ApprovalMachine machine;
    QString path;
    std::optional<QString> original;
    QString updated;
    std::optional<QString> expectedSHA256;
    std::optional<HookReviewSnapshot> hookReview;

    // The hook review compares the machine's script with the app's copy (read through
    // `launcher`); it is absent when that copy is missing or unusable.
    ClaudeSettingsEdit(ApprovalMachine machine, const Inspection& inspection, QString updated,
                       const ApprovalHelper::Launcher& launcher = {});
    // Every field as given (a reverse edit).
    ClaudeSettingsEdit(ApprovalMachine machine, QString path, std::optional<QString> original, QString updated,
                       std::optional<QString> expectedSHA256, std::optional<HookReviewSnapshot> hookReview);

    using InspectDone = std::function<void(std::expected<Inspection, HookChangeError>)>;
    using ApplyDone = std::function<void(std::expected<ApprovalApplyResult, HookChangeError>)>;

    // Mode "inspect" on the machine, 15 s.
    static void inspect(const ApprovalMachine& machine, QObject* receiver, InspectDone done,
                        const ApprovalHelper::Launcher& launcher = {});

    // "settings" and "expected_sha256", plus the review's hook fields unless `hook` is
    // keep; never anything else (no "prune_backups": the helper's backups hold the
    // user's own settings). Removing or replacing the hook without a review is refused.
    std::expected<QByteArray, HookChangeError> applyRequest(HookScriptAction hook) const;
    // Mode "apply", 30 s.
    void apply(HookScriptAction hook, QObject* receiver, ApplyDone done,
               const ApprovalHelper::Launcher& launcher = {}) const;

    // The edit that writes `original` back while the file still holds exactly `updated`;
    // none when there was no file. Its hook review expects the script as `result` left
    // it and writes the previously installed one back.
    std::expected<std::optional<ClaudeSettingsEdit>, HookChangeError> reversed(const ApprovalApplyResult& result) const;

    // The label of a change of the app's entries on a machine.
    static QString title(FootprintCleanup::ClaudeEntries entries, const QString& machineName);

    // Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
    static QString sha256(const QString& text);
};

}  // namespace quillmoor
