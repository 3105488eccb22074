/*
 * Checks the rules for run-health notices and settings edits against made-up data, then shows one
 * approval hook sample in a window. The path runs from the slot filled by install() to show(),
 * which tests the name, runs check(), builds the review with sample() and hands both name and
 * review to a HookReviewFixture. The monitors and scripts are built here from fixed values. The
 * failures thrown along the way come before the window is built, so they keep it from opening.
 */
#include "app/diagnostics/hook_review_diagnostics.h"

#include <memory>

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include "app/diagnostics/diagnostic_failure.h"
#include "app/diagnostics/diagnostic_slots.h"
#include "app/diagnostics/hook_review_fixture.h"
#include "app/diagnostics/run_loop_runner.h"
#include "app/controllers/hooks/claude_settings_edit.h"
#include "app/store/sources/run_monitor.h"
#include "core/foundation/json.h"

namespace quillmoor::HookReviewDiagnostics {

namespace {

using HookCheckNotice = RunMonitor::Notice;
using HookCheckProblem = RunMonitor::UpdateProblem;

const QString kHookFixturePath = QStringLiteral("/sample-home/.quillmoor/bin/quillmoor-approval-hook.py");

// The offered script; it differs from hookExistingScript() so that a review has a change to show.
// "Hook-review-matching" uses this text for the installed side too.
QString hookReplacementScript() {
    return QStringLiteral("#!/usr/bin/env python3\n# Quillmoor replacement\nprint(\"Quillmoor review fixture\")\n");
}

QString hookExistingScript() {
    return QStringLiteral("#!/usr/bin/env python3\n# Existing local approval hook\nprint(\"local review fixture\")\n");
}

// A self-check monitor: no store, no run record, no observers; only its notices.
std::unique_ptr<RunMonitor> hookCheckMonitor(bool showsHookWarning, QList<HookCheckNotice> notices) {
    auto monitor = std::make_unique<RunMonitor>(RunMonitor::Environment{});
    monitor->diagnostic = true;
    // Decides whether the approval hook problem counts as visible in shown() and dismiss();
    // check() tries both settings.
    monitor->fixtureShowsHookWarning = showsHookWarning;
    monitor->setNotices(std::move(notices));
    return monitor;
}

}  // namespace

// The names are matched as literals in sample() and in HookReviewFixture, which have no error
// branch. A name added only here passes the test in show() and gets the readable local script in a
// replacement sheet.
const QStringList& fixtures() {
    static const QStringList names{
        QStringLiteral("Hook-warning"),          QStringLiteral("Hook-review"),
        QStringLiteral("Hook-review-blocked"),   QStringLiteral("Hook-review-missing"),
        QStringLiteral("Hook-review-matching"),  QStringLiteral("Hook-claude-review"),
        QStringLiteral("Hook-codex-review"),     QStringLiteral("Hook-review-curtained"),
        QStringLiteral("Hook-removal-review"),   QStringLiteral("Hook-removal-outcome"),
        QStringLiteral("Hook-put-back-outcome"),
    };
    return names;
}

// Names other than the blocked, missing and matching ones get the readable local script, unknown
// ones included, so callers must test the name first.
HookReviewSnapshot sample(const QString& name) {
    HookScriptInspection inspection;
    inspection.path = kHookFixturePath;
    if (name == u"Hook-review-blocked") {
        inspection.state = HookScriptInspection::State::blocked;
        inspection.reason = QStringLiteral("The installed hook is a symbolic link. Review it by hand.");
    } else if (name == u"Hook-review-missing") {
        inspection.state = HookScriptInspection::State::missing;
    } else {
        inspection.state = HookScriptInspection::State::readable;
        const QString text = name == u"Hook-review-matching" ? hookReplacementScript() : hookExistingScript();
        inspection.text = text;
        // The digest is taken from the UTF-8 bytes of the very text stored above, so the two must
        // change together.
        inspection.sha256 = hookDigest(text.toUtf8());
    }
    auto review = HookReviewSnapshot::make(QString(), inspection, hookReplacementScript().toUtf8());
    // fail() throws, so the review is only unwrapped when it was built.
    if (!review)
        ModuleDiagnostics::fail(review.error().description());
    return *std::move(review);
}

void check() {
    using ModuleDiagnostics::require;
    using Kind = HookCheckNotice::Kind;

    // Two notices with the hook warning hidden: the first mixes a hidden and a visible problem,
    // the second is a crash with 30 seconds.
    const auto first = hookCheckMonitor(false, {HookCheckNotice::afterUpdate({HookCheckProblem::approvalHook,
                                                                               HookCheckProblem::sessions}),
                                                HookCheckNotice::crashed(30)});
    // Here the first notice holds nothing but the hidden hook problem, so the login item notice
    // behind it is the one on show.
    const auto second =
        hookCheckMonitor(false, {HookCheckNotice::afterUpdate({HookCheckProblem::approvalHook}),
                                 HookCheckNotice::loginItemProblem(LoginItemWatch::Problem::turnedOff)});
    // The same mixed notice as in the first monitor, but with the hook warning visible.
    const auto third = hookCheckMonitor(
        true, {HookCheckNotice::afterUpdate({HookCheckProblem::approvalHook, HookCheckProblem::sessions})});

    // The notice on show is a filtered form of the stored one: of the approval hook and sessions
    // problems only sessions is left.
    const auto kept = first->shown();
    require(kept && kept->kind == Kind::afterUpdate && kept->problems == QList{HookCheckProblem::sessions},
            QStringLiteral("Kept hooks must leave session problems visible."));

    // The shown notice no longer equals the stored one, so dismissing has to find the stored
    // original. If it did not, the sessions notice would still be here instead of the crash.
    first->dismiss();
    const auto next = first->shown();
    require(next && next->kind == Kind::crashed && next->seconds == 30,
            QStringLiteral("Dismiss must remove the displayed filtered notice."));

    // Dismissing must take the notice that was on show, the second in the list, and not simply the
    // first. The hidden one stays stored while shown() has nothing left to answer.
    second->dismiss();
    require(!second->shown() &&
                second->notices() == QList{HookCheckNotice::afterUpdate({HookCheckProblem::approvalHook})},
            QStringLiteral(
                "Dismiss must remove the next visible notice without touching a hidden hook notice or Login Items."));

    // With nothing filtered, one dismissal takes the whole notice with both problems, and the list
    // ends empty.
    third->dismiss();
    require(third->notices().isEmpty(),
            QStringLiteral("Dismiss must still remove a visible hook warning with other problems."));

    const ClaudeSettingsEdit edit(ApprovalMachine::thisMac(), QStringLiteral("/fixture/settings.json"),
                                  QStringLiteral("{}"), QStringLiteral("{\"fixture\":true}"), std::nullopt,
                                  sample(QStringLiteral("Hook-review")));
    // The rule must hold whichever way the user decides about the script, so the request is built
    // once for each action.
    for (const HookScriptAction hook : {HookScriptAction::keep, HookScriptAction::remove, HookScriptAction::replace}) {
        const auto request = edit.applyRequest(hook);
        if (!request)
            ModuleDiagnostics::fail(describe(request.error()));
        const auto parsed = json::parse(*request);
        if (!parsed)
            ModuleDiagnostics::fail(parsed.error().description());
        // toObject() gives an empty object for other JSON, which is why the condition below tests
        // isObject() as well. The settings must travel as a string equal to edit.updated, here
        // {"fixture":true}, and not as a nested object.
        const QJsonObject body = parsed->toObject();
        require(parsed->isObject() && body.value(u"settings").isString() &&
                    body.value(u"settings").toString() == edit.updated && !body.contains(u"prune_backups"),
                QStringLiteral("Settings edits must send their reviewed settings without requesting backup deletion."));
    }
}

QFuture<QString> show(const QString& name) {
    return ModuleDiagnostics::finishedCheck([name] {
        ModuleDiagnostics::require(fixtures().contains(name), QStringLiteral("Unknown hook review fixture."));
        check();
        const HookReviewSnapshot review = sample(name);

        QWidget window;
        // The window lives on the stack, so Qt must not delete it when it is closed. The fixture
        // inside is its child and goes with it at the end of this scope.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        //: The title of a self-check window showing one approval hook sample.
        window.setWindowTitle(QCoreApplication::translate("Quillmoor", "Quillmoor approval hook review fixture"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new HookReviewFixture(name, review, &window));
        window.setGeometry(100, 100, 760, 760);
        window.show();
        window.raise();
        window.activateWindow();
        // Runs until the app quits; closing the window quits it.
        QApplication::exec();
        return QString();
    });
}

void install() {
    DiagnosticSlots::setStep(DiagnosticSlots::Step::hookReviewShow, [](const QString& name) { return show(name); });
}

}  // namespace quillmoor::HookReviewDiagnostics
