/*
 * Turns what the helper reports about a machine's settings file into an edit that can be applied
 * and later undone. An edit holds the text it started from, the text to write and the digest the
 * file is expected to have; the digest goes out with the new text in the request body. The usual
 * order is to inspect, compute the new text, construct the edit and apply it. The result of that
 * apply can then be handed to the reversal, which builds a second edit running the other way.
 * Outcomes of helper runs reach the caller through the done callback.
 */
#include "app/controllers/hooks/claude_settings_edit.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/controllers/hooks/hook_review_requests.h"
#include "core/foundation/json.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

// Only the path and the hook are mandatory; a reply without settings and digest still decodes,
// which is how a machine with no settings file is represented. The reads return plain values, so
// whether the object was acceptable is known only from finish.
json::Result<ClaudeSettingsEdit::Inspection> ClaudeSettingsEdit::Inspection::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Inspection inspection;
    inspection.path = r.required<QString>(u"path");
    inspection.settings = r.optional<QString>(u"settings");
    inspection.sha256 = r.optional<QString>(u"sha256");
    inspection.hook = r.required<HookScriptInspection>(u"hook");
    return r.finish(std::move(inspection));
}

ClaudeSettingsEdit::ClaudeSettingsEdit(ApprovalMachine machine, const Inspection& inspection, QString updated,
                                       const ApprovalHelper::Launcher& launcher)
    : machine(std::move(machine)),
      path(inspection.path),
      original(inspection.settings),
      updated(std::move(updated)),
      expectedSHA256(inspection.sha256) {
    // The parameter named machine has already been moved from, so the key must be read through
    // this->machine. A failed review is dropped instead of reported: hookReview stays empty, the
    // edit can still be applied with keep, and applyRequest refuses the other actions.
    if (auto review = HookReviewRequests::review(this->machine.key, inspection.hook, launcher))
        hookReview = *std::move(review);
}

ClaudeSettingsEdit::ClaudeSettingsEdit(ApprovalMachine machine, QString path, std::optional<QString> original,
                                       QString updated, std::optional<QString> expectedSHA256,
                                       std::optional<HookReviewSnapshot> hookReview)
    : machine(std::move(machine)),
      path(std::move(path)),
      original(std::move(original)),
      updated(std::move(updated)),
      expectedSHA256(std::move(expectedSHA256)),
      hookReview(std::move(hookReview)) {}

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
    // Keep passes no review, so the body holds just the settings fields and works even when
    // hookReview is empty.
    if (hook == HookScriptAction::keep)
        return HookReviewRequests::settingsBody(updated, expectedSHA256, nullptr, hook);
    // Removing or replacing a script nobody reviewed is never sent.
    if (!hookReview)
        return std::unexpected(HookReviewSnapshot::InvalidReplacement{});
    // This can still fail: a review whose installed script is blocked refuses both remove and
    // replace.
    return HookReviewRequests::settingsBody(updated, expectedSHA256, &*hookReview, hook);
}

void ClaudeSettingsEdit::apply(HookScriptAction hook, QObject* receiver, ApplyDone done,
                               const ApprovalHelper::Launcher& launcher) const {
    // An error from applyRequest is passed on unchecked, because applySettings accepts the failed
    // body and reports it through done.
    HookReviewRequests::applySettings(machine, ApprovalHelperCommand::Mode::apply, applyRequest(hook), receiver,
                                      std::move(done), launcher);
}

std::expected<std::optional<ClaudeSettingsEdit>, HookChangeError> ClaudeSettingsEdit::reversed(
    const ApprovalApplyResult& result) const {
    // No original means there is no earlier text to write back. That is a success holding an empty
    // optional, so callers must check both layers.
    if (!original)
        return std::optional<ClaudeSettingsEdit>();
    std::optional<HookReviewSnapshot> reverseReview;
    // Only a script that was readable has text to put back. For a missing or blocked one the
    // reverse edit gets no review and can be applied only with keep.
    if (hookReview && hookReview->installed.kind == HookReviewSnapshot::Installed::Kind::readable) {
        HookScriptInspection now;
        now.path = hookReview->path;
        // After a removal nothing is installed, so the reverse request carries a null expected
        // hook digest.
        if (result.hookOutcome == u"removed") {
            now.state = HookScriptInspection::State::missing;
        } else {
            now.state = HookScriptInspection::State::readable;
            now.text = hookReview->installed.text;
            now.sha256 = hookReview->installed.digest;
        }
        // The previously installed text takes the place of the app's copy as the replacement, so
        // replace in the reverse edit restores the user's earlier script. If no review can be
        // made, the whole reversal fails.
        auto review = HookReviewSnapshot::make(machine.key, now, hookReview->installed.text.toUtf8());
        if (!review)
            return std::unexpected(review.error());
        reverseReview = *std::move(review);
    }
    // The two texts swap places: an edit from A to B guarded by the digest of A becomes one from B
    // to A guarded by the digest of B.
    return std::optional<ClaudeSettingsEdit>(
        ClaudeSettingsEdit(machine, path, updated, *original, sha256(updated), std::move(reverseReview)));
}

// The order of the tests matters. Equality matches the presence file alone; the flag test after it
// catches the presence file together with anything else, so presence file plus status line gives
// the general settings title. The last return also serves an empty set.
QString ClaudeSettingsEdit::title(FootprintCleanup::ClaudeEntries entries, const QString& machineName) {
    using FootprintCleanup::ClaudeEntry;
    const auto tr = [](const char* text) { return QCoreApplication::translate("Quillmoor", text); };
    if (entries == ClaudeEntry::presenceFile)
        //: A change of the app's Claude Code entries on a machine; %1 is the machine's name.
        return tr("Presence file setting on %1").arg(machineName);
    if (entries.testFlag(ClaudeEntry::presenceFile))
        //: A change of the app's Claude Code entries on a machine; %1 is the machine's name.
        return tr("Quillmoor's settings on %1").arg(machineName);
    const bool hook = entries.testFlag(ClaudeEntry::approvalHook);
    const bool statusLine = entries.testFlag(ClaudeEntry::statusLine);
    if (statusLine && hook)
        //: A change of the app's Claude Code entries on a machine; %1 is the machine's name.
        return tr("Approval hook and status line on %1").arg(machineName);
    if (statusLine)
        //: A change of the app's Claude Code entries on a machine; %1 is the machine's name.
        return tr("Status line on %1").arg(machineName);
    //: A change of the app's Claude Code entries on a machine; %1 is the machine's name.
    return tr("Approval hook on %1").arg(machineName);
}

QString ClaudeSettingsEdit::sha256(const QString& text) {
    return hookDigest(text.toUtf8());
}

}  // namespace quillmoor
