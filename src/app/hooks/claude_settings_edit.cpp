#include "app/hooks/claude_settings_edit.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/hooks/hook_review_requests.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

json::Result<ClaudeSettingsEdit::Inspection> ClaudeSettingsEdit::Inspection::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Inspection inspection;
    inspection.path = r.required<QString>(u"path");
    inspection.settings = r.optional<QString>(u"settings");
    inspection.sha256 = r.optional<QString>(u"sha256");
    inspection.hook = r.required<HookScriptInspection>(u"hook");
    return r.finish(std::move(inspection));
}

ClaudeSettingsEdit::ClaudeSettingsEdit(ApprovalMachine machine, const Inspection& inspection, QString updated)
    : machine(std::move(machine)),
      path(inspection.path),
      original(inspection.settings),
      updated(std::move(updated)),
      expectedSHA256(inspection.sha256) {}

void ClaudeSettingsEdit::inspect(const ApprovalMachine& machine, QObject* receiver, InspectDone done,
                                 const ApprovalHelper::Launcher& launcher) {
    ApprovalHelper::run(
        machine.destination(), ApprovalHelperCommand::Mode::inspect, {}, 15, receiver,
        [done](const ApprovalHelper::Result& result) {
            if (!result)
                return done(std::unexpected(hookChangeError(result.error())));
            auto inspection = json::decode<Inspection>(*result, json::KeyStyle::Exact);
            if (!inspection)
                return done(std::unexpected(inspection.error()));
            done(*std::move(inspection));
        },
        launcher);
}

std::expected<QByteArray, HookChangeError> ClaudeSettingsEdit::applyRequest(HookScriptAction hook) const {
    return HookReviewRequests::settingsBody(updated, expectedSHA256, hookReview ? &*hookReview : nullptr, hook);
}

void ClaudeSettingsEdit::apply(HookScriptAction hook, QObject* receiver, ApplyDone done,
                               const ApprovalHelper::Launcher& launcher) const {
    HookReviewRequests::applySettings(machine, ApprovalHelperCommand::Mode::apply, applyRequest(hook), receiver,
                                      std::move(done), launcher);
}

}  // namespace quillmoor
