/*
 * Builds a plan for changing the Codex hooks file on one machine and sends it when asked. Making a
 * plan runs the helper's inspection, looks up a Python interpreter if one is needed, computes the
 * new file text and reviews the hook script; the first failure ends the chain and goes to the
 * callback. Applying reuses the texts and digests stored in the plan, so nothing is inspected
 * again in between.
 */
#include "app/controllers/hooks/codex_hook_plan.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/controllers/hooks/hook_review_requests.h"
#include "core/foundation/json.h"
#include "core/sessions/local_python.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

// Precondition: python holds a value whenever mode does, since it is dereferenced for an install.
// Each path calls done once.
void finishPlan(const ApprovalMachine& machine, std::optional<CodexHookSettings::Mode> mode,
                const ClaudeSettingsEdit::Inspection& inspection, const std::optional<QString>& python,
                const ApprovalHelper::Launcher& launcher, const CodexHookPlan::MakeDone& done) {
    // The editor works on the file's bytes; the helper sent them as checked UTF-8 text.
    const auto original = inspection.settings ? std::optional<QByteArray>(inspection.settings->toUtf8()) : std::nullopt;
    const auto updated = mode ? CodexHookSettings::install(original, *mode, *python)
                              : CodexHookSettings::remove(original);
    if (!updated)
        return done(std::unexpected(updated.error()));
    // Unlike in ClaudeSettingsEdit, a failed review ends the plan, because every request made from
    // a plan carries the hook fields.
    auto review = HookReviewRequests::review(machine.key, inspection.hook, launcher);
    if (!review)
        return done(std::unexpected(review.error()));
    done(CodexHookPlan{machine, mode, inspection.path, inspection.settings, QString::fromUtf8(*updated), inspection.sha256,
                       *std::move(review)});
}

}  // namespace

void CodexHookPlan::make(const ApprovalMachine& machine, std::optional<CodexHookSettings::Mode> mode,
                         QObject* receiver, MakeDone done, const ApprovalHelper::Launcher& launcher) {
    // The lambdas capture by value, so machine, mode, done and launcher are copies that stay valid
    // after make has returned.
    ApprovalHelper::run(
        machine.destination(), ApprovalHelperCommand::Mode::inspectCodex, {}, 15, receiver,
        [=](const ApprovalHelper::Result& result) {
            if (!result)
                return done(std::unexpected(hookChangeError(result.error())));
            const auto inspection = json::decode<ClaudeSettingsEdit::Inspection>(*result, json::KeyStyle::Exact);
            if (!inspection)
                return done(std::unexpected(inspection.error()));
            // Removing the hook needs no interpreter, so a missing Python cannot prevent turning
            // it off.
            if (!mode)
                return finishPlan(machine, mode, *inspection, std::nullopt, launcher, done);
            // With a destination the interpreter is named by command only; the lookup below runs
            // just for a machine without one.
            if (machine.destination())
                return finishPlan(machine, mode, *inspection, u"python3"_s, launcher, done);
            ApprovalHelper::findPython(launcher, receiver, [=](std::optional<QString> python) {
                if (!python)
                    return done(std::unexpected(ApprovalHelper::Failure{-1, LocalPython::problem()}));
                finishPlan(machine, mode, *inspection, python, launcher, done);
            });
        },
        launcher);
}

// The action follows from the mode and is never keep, so a blocked script makes this fail.
std::expected<QByteArray, HookChangeError> CodexHookPlan::applyRequest() const {
    return HookReviewRequests::settingsBody(updated, expectedSHA256, &hookReview,
                                            mode ? HookScriptAction::replace : HookScriptAction::remove);
}

void CodexHookPlan::apply(QObject* receiver, ApplyDone done, const ApprovalHelper::Launcher& launcher) const {
    HookReviewRequests::applySettings(machine, ApprovalHelperCommand::Mode::applyCodex, applyRequest(), receiver,
                                      std::move(done), launcher);
}

}  // namespace quillmoor
