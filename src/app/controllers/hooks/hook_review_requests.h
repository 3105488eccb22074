#pragma once

// The app's side of the approval hook review: inspecting a machine's installed script,
// replacing it with the app's copy, and the hook fields every apply request carries.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QJsonObject>
#include <QtCore/QObject>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_apply_result.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/hook_change_error.h"
#include "core/hooks/hook_review.h"

namespace quillmoor::HookReviewRequests {

// "hook" (the app's copy for replace, null for remove) and "expected_hook_sha256"
// (the reviewed digest, null when nothing was installed); empty for keep. A blocked
// script refuses replace and remove with status 5 and its reason.
std::expected<QJsonObject, ApprovalHelper::Failure> request(const HookReviewSnapshot& review,
                                                            HookScriptAction action);

// The app's copy of the hook script, through the launcher's resource reader.
std::optional<QByteArray> bundledHook(const ApprovalHelper::Launcher& launcher);

// Builds the review from an inspection and the app's copy.
std::expected<HookReviewSnapshot, HookChangeError> review(const QString& target,
                                                          const HookScriptInspection& inspection,
                                                          const ApprovalHelper::Launcher& launcher);

// The path of the backup in an "apply-hook" reply: only a text "hook_backup" member.
std::optional<QString> hookBackup(const QJsonValue& reply);

using InspectDone = std::function<void(std::expected<HookReviewSnapshot, HookChangeError>)>;
using ApplyDone = std::function<void(std::expected<std::optional<QString>, HookChangeError>)>;

// Mode "inspect-hook", 20 s.
void inspect(const ApprovalMachine& machine, QObject* receiver, InspectDone done,
             const ApprovalHelper::Launcher& launcher = {});
// Mode "apply-hook" with the replace fields, 30 s; the result is the backup path.
void apply(const HookReviewSnapshot& review, const ApprovalMachine& machine, QObject* receiver, ApplyDone done,
           const ApprovalHelper::Launcher& launcher = {});

// The body of an "apply" or "apply-codex" request: the new settings text, the digest
// they were reviewed against (null: there was no file) and, with a review, its hook
// fields for `action`.
std::expected<QByteArray, HookChangeError> settingsBody(const QString& settings,
                                                        const std::optional<QString>& expectedSHA256,
                                                        const HookReviewSnapshot* review, HookScriptAction action);

using SettingsDone = std::function<void(std::expected<ApprovalApplyResult, HookChangeError>)>;
// Sends a settings body in `mode` (30 s) and reads the apply result; a body that could
// not be made fails on a later turn without running anything.
void applySettings(const ApprovalMachine& machine, ApprovalHelperCommand::Mode mode,
                   const std::expected<QByteArray, HookChangeError>& body, QObject* receiver, SettingsDone done,
                   const ApprovalHelper::Launcher& launcher);

}  // namespace quillmoor::HookReviewRequests
