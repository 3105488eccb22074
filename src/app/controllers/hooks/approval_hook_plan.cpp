/*
 * Turns a helper's report on one machine into a complete settings change, and later into the
 * request that carries it out. `make` runs the inspection, decodes it, looks for an interpreter
 * when one is needed and hands over to `finishPlan`, which edits the settings and reviews the hook
 * script. Each step that fails passes its error to `done` and ends the chain, so a plan exists
 * only when all steps succeeded.
 */
#include "app/controllers/hooks/approval_hook_plan.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include "app/controllers/hooks/hook_review_requests.h"
#include "core/foundation/json.h"
#include "core/hooks/claude_hook_settings.h"
#include "core/sessions/local_python.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

// For a key `build` this gives `build+` or `build-`; this computer has an empty key, so its ids
// are just `+` and `-`.
QString ApprovalHookPlan::id() const {
    return machine.key + (installing ? u"+"_s : u"-"_s);
}

json::Result<ApprovalHookPlan::Inspection> ApprovalHookPlan::Inspection::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    Inspection inspection;
    inspection.path = r.required<QString>(u"path");
    inspection.settings = r.optional<QString>(u"settings");
    inspection.sha256 = r.optional<QString>(u"sha256");
    inspection.python = r.required<QString>(u"python");
    inspection.hook = r.required<HookScriptInspection>(u"hook");
    return r.finish(std::move(inspection));
}

namespace {

// `python` must hold a value when `installing` is true, because it is dereferenced for the
// install; a removal may pass none. Absent settings stay absent for the editor rather than
// becoming an empty text.
void finishPlan(const ApprovalMachine& machine, bool installing, bool updating, qint64 timeout,
                const ApprovalHookPlan::Inspection& inspection, const std::optional<QString>& python,
                const ApprovalHelper::Launcher& launcher, const ApprovalHookPlan::MakeDone& done) {
    // The editor works on the file's bytes; the helper sent them as checked UTF-8 text.
    const auto original = inspection.settings ? std::optional<QByteArray>(inspection.settings->toUtf8()) : std::nullopt;
    const auto updated = installing ? ClaudeHookSettings::install(original, timeout, *python)
                                    : ClaudeHookSettings::remove(original);
    if (!updated)
        return done(std::unexpected(updated.error()));
    auto review = HookReviewRequests::review(machine.key, inspection.hook, launcher);
    if (!review)
        return done(std::unexpected(review.error()));
    done(ApprovalHookPlan{machine, installing, updating, inspection.path, inspection.settings, QString::fromUtf8(*updated),
                          inspection.sha256, inspection.python, *std::move(review)});
}

}  // namespace

void ApprovalHookPlan::make(const ApprovalMachine& machine, bool installing, qint64 timeout, bool updating,
                            QObject* receiver, MakeDone done, const ApprovalHelper::Launcher& launcher) {
    // The callbacks capture by copy, the launcher and `done` included, because they may run after
    // `make` has returned and its reference parameters are gone.
    ApprovalHelper::run(
        machine.destination(), ApprovalHelperCommand::Mode::inspect, {}, 20, receiver,
        [=](const ApprovalHelper::Result& result) {
            if (!result)
                return done(std::unexpected(hookChangeError(result.error())));
            const auto inspection = json::decode<Inspection>(*result, json::KeyStyle::SnakeCase);
            if (!inspection)
                return done(std::unexpected(inspection.error()));
            // Removal writes no hook command, so it skips the interpreter search and still works
            // where no Python is found.
            if (!installing)
                return finishPlan(machine, false, updating, timeout, *inspection, std::nullopt, launcher, done);
            // `findPython` is given no destination and searches this computer, so its answer would
            // not fit a remote machine; there the command uses the plain name `python3`.
            if (machine.destination())
                return finishPlan(machine, true, updating, timeout, *inspection, u"python3"_s, launcher, done);
            // The hook command on this computer names the interpreter found here.
            ApprovalHelper::findPython(launcher, receiver, [=](std::optional<QString> python) {
                if (!python)
                    return done(std::unexpected(ApprovalHelper::Failure{-1, LocalPython::problem()}));
                finishPlan(machine, true, updating, timeout, *inspection, python, launcher, done);
            });
        },
        launcher);
}

// Uses the digest from the inspection, not a new one: it ties the request to the text from which
// `updated` was computed.
std::expected<QByteArray, HookChangeError> ApprovalHookPlan::applyRequest() const {
    return HookReviewRequests::settingsBody(updated, expectedSHA256, &hookReview,
                                            installing ? HookScriptAction::replace : HookScriptAction::remove);
}

// The request goes on as an `expected`, so an error in building it travels to `applySettings`
// instead of being handled here.
void ApprovalHookPlan::apply(QObject* receiver, ApplyDone done, const ApprovalHelper::Launcher& launcher) const {
    HookReviewRequests::applySettings(machine, ApprovalHelperCommand::Mode::apply, applyRequest(), receiver,
                                      std::move(done), launcher);
}

}  // namespace quillmoor
