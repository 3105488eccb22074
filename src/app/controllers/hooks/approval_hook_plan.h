#pragma once

// One reviewed change of Claude Code's settings on one machine: turning the approval
// hook on, updating it or turning it off. Making a plan inspects the machine and
// computes the whole new settings text; applying it sends that text back with the
// digests the review was made against, so a file changed in between is refused.

#include <expected>
#include <functional>
#include <optional>

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "app/controllers/approvals/approval_helper.h"
#include "app/controllers/hooks/approval_apply_result.h"
#include "app/controllers/hooks/approval_machine.h"
#include "app/controllers/hooks/hook_change_error.h"
#include "core/hooks/hook_review.h"

namespace quillmoor {

struct ApprovalHookPlan {
    ApprovalMachine machine;
    bool installing = true;
    bool updating = false;  // changes only the texts shown
    QString settingsPath;
    std::optional<QString> original;
    QString updated;
    std::optional<QString> expectedSHA256;
    QString python;  // as the helper reported it
    HookReviewSnapshot hookReview;

    // The machine's key and "+" (installing) or "-".
    QString id() const;

    // The helper's "inspect" answer.
    struct Inspection {
        QString path;
        std::optional<QString> settings;
        std::optional<QString> sha256;
        QString python;
        HookScriptInspection hook;
        static json::Result<Inspection> fromJson(const json::Value& value);
    };

    using MakeDone = std::function<void(std::expected<ApprovalHookPlan, HookChangeError>)>;
    using ApplyDone = std::function<void(std::expected<ApprovalApplyResult, HookChangeError>)>;

    // Inspects (20 s) and computes the plan; writes nothing. `timeout` is the hook's
    // wait for the app, in seconds.
    static void make(const ApprovalMachine& machine, bool installing, qint64 timeout, bool updating,
                     QObject* receiver, MakeDone done, const ApprovalHelper::Launcher& launcher = {});

    // The "apply" request: settings, expected digest and the hook fields of the review.
    std::expected<QByteArray, HookChangeError> applyRequest() const;
    // Sends the request (30 s) and decodes the apply result; records nothing.
    void apply(QObject* receiver, ApplyDone done, const ApprovalHelper::Launcher& launcher = {}) const;
};

}  // namespace quillmoor
