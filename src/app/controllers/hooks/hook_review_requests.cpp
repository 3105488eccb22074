/*
 * Builds the request bodies for hook and settings changes, runs the helper with them and turns its
 * replies into typed results. A review made from an inspection supplies both the script to write
 * and the digest of the script it should replace. Those two fields are sent alone when only the
 * hook changes, or merged into a settings body when both change together. Failures from building,
 * running and decoding all arrive in the same error type.
 */
#include "app/controllers/hooks/hook_review_requests.h"

#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/hooks/approval_hook_contract.h"

namespace quillmoor::HookReviewRequests {

using namespace Qt::StringLiterals;

namespace {

// The reply wraps the script's inspection in a single "hook" member; without it decoding fails.
struct InspectHookReply {
    HookScriptInspection hook;
    static json::Result<InspectHookReply> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        InspectHookReply reply;
        reply.hook = r.required<HookScriptInspection>(u"hook");
        return r.finish(std::move(reply));
    }
};

}  // namespace

std::expected<QJsonObject, ApprovalHelper::Failure> request(const HookReviewSnapshot& review,
                                                            HookScriptAction action) {
    if (action == HookScriptAction::keep)
        return QJsonObject();
    // Tested before any field is built, so no request can be made against a script that is
    // blocked.
    if (review.installed.kind == HookReviewSnapshot::Installed::Kind::blocked)
        return std::unexpected(ApprovalHelper::Failure{5, review.installed.problem});
    QJsonObject fields;
    fields.insert(u"hook"_s, action == HookScriptAction::replace ? QJsonValue(review.replacement)
                                                                 : QJsonValue(QJsonValue::Null));
    // Both fields are always present, with null carrying a meaning of its own. Replacing a
    // readable script sends the app's text and the old digest; a first install sends the text and
    // null; removing a readable script sends null and the digest.
    fields.insert(u"expected_hook_sha256"_s, review.installed.kind == HookReviewSnapshot::Installed::Kind::readable
                                                 ? QJsonValue(review.installed.digest)
                                                 : QJsonValue(QJsonValue::Null));
    return fields;
}

// A launcher that supplies its own resource reader takes precedence; an empty function falls back
// to the helper's reader.
std::optional<QByteArray> bundledHook(const ApprovalHelper::Launcher& launcher) {
    return launcher.resource ? launcher.resource(ApprovalHookContract::resourceName)
                             : ApprovalHelper::resource(ApprovalHookContract::resourceName);
}

std::expected<HookReviewSnapshot, HookChangeError> review(const QString& target,
                                                          const HookScriptInspection& inspection,
                                                          const ApprovalHelper::Launcher& launcher) {
    // Without the app's copy there is nothing to compare with or install, so the review fails even
    // if the inspection itself was fine.
    const auto replacement = bundledHook(launcher);
    if (!replacement)
        return std::unexpected(HookReviewSnapshot::InvalidReplacement{});
    auto snapshot = HookReviewSnapshot::make(target, inspection, *replacement);
    if (!snapshot)
        return std::unexpected(snapshot.error());
    return *std::move(snapshot);
}

// Tolerates any JSON: a reply that is not an object gives an empty one, and a null, numeric or
// absent member yields no path.
std::optional<QString> hookBackup(const QJsonValue& reply) {
    const QJsonValue backup = reply.toObject().value(u"hook_backup"_s);
    if (!backup.isString())
        return std::nullopt;
    return backup.toString();
}

void inspect(const ApprovalMachine& machine, QObject* receiver, InspectDone done,
             const ApprovalHelper::Launcher& launcher) {
    // The callback needs the key and the launcher after this function has returned, so it holds
    // copies. The app's copy is read only once the reply has decoded.
    const QString target = machine.key;
    ApprovalHelper::run(
        machine.destination(), ApprovalHelperCommand::Mode::inspectHook, {}, 20, receiver,
        [target, done, launcher](const ApprovalHelper::Result& result) {
            if (!result)
                return done(std::unexpected(hookChangeError(result.error())));
            const auto reply = json::decode<InspectHookReply>(*result, json::KeyStyle::Exact);
            if (!reply)
                return done(std::unexpected(reply.error()));
            done(review(target, reply->hook, launcher));
        },
        launcher);
}

void apply(const HookReviewSnapshot& review, const ApprovalMachine& machine, QObject* receiver, ApplyDone done,
           const ApprovalHelper::Launcher& launcher) {
    // The action is fixed to replace, so this function cannot remove a script.
    const auto body = request(review, HookScriptAction::replace);
    if (!body) {
        // The error is delivered through later, so done is not called from inside apply and
        // callers can finish their own setup first.
        ApprovalHelper::later(receiver, [done, error = body.error()] { done(std::unexpected(error)); });
        return;
    }
    ApprovalHelper::run(
        machine.destination(), ApprovalHelperCommand::Mode::applyHook,
        QJsonDocument(*body).toJson(QJsonDocument::Compact), 30, receiver,
        [done](const ApprovalHelper::Result& result) {
            if (!result)
                return done(std::unexpected(hookChangeError(result.error())));
            // Any reply that parses counts as success. One without a backup path gives an empty
            // optional, not an error.
            const auto reply = json::parse(*result);
            if (!reply)
                return done(std::unexpected(reply.error()));
            done(hookBackup(*reply));
        },
        launcher);
}

std::expected<QByteArray, HookChangeError> settingsBody(const QString& settings,
                                                        const std::optional<QString>& expectedSHA256,
                                                        const HookReviewSnapshot* review, HookScriptAction action) {
    QJsonObject body;
    body.insert(QStringLiteral("settings"), settings);
    // The member is written even without a digest: an explicit null states that no file was there
    // when the text was computed.
    body.insert(QStringLiteral("expected_sha256"),
                expectedSHA256 ? QJsonValue(*expectedSHA256) : QJsonValue(QJsonValue::Null));
    // With no review the action is ignored and the body has just the two settings fields. With
    // one, the hook fields are added under names that do not clash with them; keep adds none.
    if (review) {
        const auto fields = request(*review, action);
        if (!fields)
            return std::unexpected(fields.error());
        for (auto it = fields->begin(); it != fields->end(); ++it)
            body.insert(it.key(), it.value());
    }
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void applySettings(const ApprovalMachine& machine, ApprovalHelperCommand::Mode mode,
                   const std::expected<QByteArray, HookChangeError>& body, QObject* receiver, SettingsDone done,
                   const ApprovalHelper::Launcher& launcher) {
    // The error is copied into the closure because body is only a reference and may be gone by the
    // time it runs.
    if (!body) {
        ApprovalHelper::later(receiver, [done, error = body.error()] { done(std::unexpected(error)); });
        return;
    }
    ApprovalHelper::run(
        machine.destination(), mode, *body, 30, receiver,
        [done](const ApprovalHelper::Result& result) {
            if (!result)
                return done(std::unexpected(hookChangeError(result.error())));
            // A helper run that succeeded can still end in an error here if its answer does not
            // decode, even though the change may already have been made.
            const auto decoded = ApprovalApplyResult::decode(*result);
            if (!decoded)
                return done(std::unexpected(decoded.error()));
            done(*decoded);
        },
        launcher);
}

}  // namespace quillmoor::HookReviewRequests
