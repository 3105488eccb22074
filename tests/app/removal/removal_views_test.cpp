/*
 * Checks the removal sheets and the groups that own them. Sheet tests build a sheet directly in a
 * chosen phase from sampled data, then read its texts, press keys and count callbacks. Group tests
 * start real scans and removals, whose answers come later through the event loop, so they wait for
 * a phase and check that a closed group ignores a late answer. CurtainWatch is set by hand to hide
 * and show the content in the middle of a test. renderAt saves pictures to the gallery for people
 * to look at, and no test compares them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <QtCore/QDir>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include "app/approvals/approval_helper_test_support.h"
#include "app/hooks/hook_views_test_support.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/views/hooks/settings_diff_view.h"
#include "app/views/removal/claude_code_removal_group.h"
#include "app/views/removal/claude_code_removal_sheet.h"
#include "app/views/removal/remove_everything_group.h"
#include "app/settings_pages/status_line_install_sheet.h"
#include "app/controllers/lifecycle/login_item.h"
#include "app/ui/quillmoor_theme.h"
#include "core/foundation/preferences.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using Kind = ClaudeCodeRemovalPhase::Kind;

// Renders `widget` at `ratio` into the gallery as `<name>@<ratio>x.png`.
QImage renderAt(QWidget* widget, const QString& name, qreal ratio) {
    // Shown, as the user sees it: wrapped texts settle their heights only in a visible tree.
    widget->show();
    widget->ensurePolished();
    // Handling one layout event can post another, for example when a wrapped text gets its width
    // and then needs a new height, so a single pass may not be enough.
    for (int pass = 0; pass < 12; ++pass)
        QApplication::processEvents();
    // The image has ratio times as many pixels each way, and the device pixel ratio lets the
    // widget still paint in its own units. A 640 by 600 sheet at ratio 2 gives a 1280 by 1200
    // image.
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so whatever the widget leaves unpainted needs a known
    // colour.
    image.fill(QuillmoorTheme::surface());
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    QDir().mkpath(QStringLiteral(QUILLMOOR_GALLERY_DIR));
    image.save(QDir(QStringLiteral(QUILLMOOR_GALLERY_DIR)).filePath(u"%1@%2x.png"_s.arg(name).arg(ratio)));
    return image;
}

// Sends the event straight to the widget and returns once it is handled, so neither keyboard focus
// nor a wait is needed before the result is checked.
void press(QWidget* widget, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
}

// Builds an edit whose new text drops the statusLine entry and keeps the other two. Nothing is
// read from disk; `withHook` decides only whether the inspection reports a readable hook script or
// a missing one.
ClaudeSettingsEdit sampleEdit(const QString& machine, const QString& name, bool withHook) {
    ClaudeSettingsEdit::Inspection inspection;
    inspection.path = u"/home/ada/.claude/settings.json"_s;
    inspection.settings = u"{\n  \"model\": \"opus\",\n  \"statusLine\": {\"command\": \"python3 quillmoor_statusline.py\"},\n"
                          u"  \"theme\": \"dark\"\n}\n"_s;
    // The hash is taken from the sample text itself, so the inspection stays consistent when
    // someone edits that text.
    inspection.sha256 = ClaudeSettingsEdit::sha256(*inspection.settings);
    inspection.hook.path = u"/home/ada/.quillmoor/bin/quillmoor-approval-hook.py"_s;
    inspection.hook.state = withHook ? HookScriptInspection::State::readable : HookScriptInspection::State::missing;
    // Text and hash are set together, and only for a readable script. A missing one has neither.
    if (withHook) {
        inspection.hook.text = u"#!/usr/bin/env python3\nprint('hook')\n"_s;
        inspection.hook.sha256 = ClaudeSettingsEdit::sha256(*inspection.hook.text);
    }
    ApprovalHelper::Launcher launcher;
    // The app's script prints 'app' and the installed one prints 'hook', so the two differ and so
    // do their hashes.
    launcher.resource = [](QStringView) { return std::optional<QByteArray>("#!/usr/bin/env python3\nprint('app')\n"); };
    return ClaudeSettingsEdit(ApprovalMachine{machine, name}, inspection,
                              u"{\n  \"model\": \"opus\",\n  \"theme\": \"dark\"\n}\n"_s, launcher);
}

ClaudeCodeRemoval::Plan samplePlan() {
    using FootprintCleanup::ClaudeEntry;
    // The first edit carries two entries and the second only one, which gives the row titles
    // "Approval hook and status line on This Mac" and "Status line on pi". The warning stands for
    // a machine that has no edit at all.
    return {{{sampleEdit(QString(), u"This Mac"_s, true),
              FootprintCleanup::ClaudeEntries(ClaudeEntry::approvalHook) | ClaudeEntry::statusLine},
             {sampleEdit(u"pi"_s, u"pi"_s, false), ClaudeEntry::statusLine}},
            {u"Quillmoor couldn’t read Claude Code’s settings on box: SSH could not reach the machine."_s}};
}

// Returns a watch whose state the test sets itself. A Curtain with the details level hides the
// content, and a default one does not. The caller does not delete the result, which belongs to
// `parent`.
CurtainWatch* curtainWatch(QObject* parent, bool hiding) {
    CurtainWatch* watch = CurtainWatch::reading({}, parent);
    watch->setCurtain(hiding ? Curtain(CurtainLevel::details, {}, std::nullopt) : Curtain());
    return watch;
}

TEST(ClaudeCodeRemovalSheetTest, EachPhaseShowsItsTextsAndButtons) {
    struct Case {
        const char* name;
        ClaudeCodeRemovalPhase phase;
        bool canPutBack;
        QStringList shown;
        QStringList buttons;  // present, in any order
        QStringList absent;
    };
    const QString note = u"Claude Code asks in the terminal again. Put Back writes the settings back as they were, if "
                         u"nothing has changed them since."_s;
    // canPutBack alone does not bring up the Put Back button. Both "put back" cases pass true and
    // still expect no such button, because it is offered only in the removed phase.
    const QList<Case> cases{
        {"scanning", {Kind::scanning, {}, {}}, false, {u"Reading Claude Code’s settings on your machines…"_s}, {}, {u"Cancel"_s}},
        {"review", {Kind::review, samplePlan(), {}}, false,
         {u"Remove Quillmoor from Claude Code?"_s, u"Approval hook and status line on This Mac"_s, u"Status line on pi"_s,
          u"/home/ada/.claude/settings.json"_s, u"Help us improve (optional)"_s,
          u"Quillmoor couldn’t read Claude Code’s settings on box: SSH could not reach the machine."_s},
         {u"Cancel"_s, u"Remove"_s, u"Too many alerts"_s, u"Other"_s}, {u"Done"_s}},
        {"empty review", {Kind::review, {{}, {u"settings.json on pi isn’t valid JSON, so Quillmoor left it alone."_s}}, {}}, false,
         {u"Quillmoor found none of its entries in Claude Code’s settings on the machines it could reach."_s,
          u"settings.json on pi isn’t valid JSON, so Quillmoor left it alone."_s},
         {u"Done"_s}, {u"Remove"_s, u"Cancel"_s, u"Help us improve (optional)"_s}},
        {"removed", {Kind::removed, {}, {}}, true, {u"Quillmoor is out of Claude Code"_s, note}, {u"Put Back"_s, u"Done"_s}, {}},
        {"removed, nothing to put back", {Kind::removed, {}, {}}, false, {u"Quillmoor is out of Claude Code"_s}, {u"Done"_s},
         {u"Put Back"_s, note}},
        {"removed with a failure", {Kind::removed, {}, {u"Approval hook on pi: SSH could not reach the machine."_s}}, true,
         {u"Quillmoor removed some of its entries"_s, u"Approval hook on pi: SSH could not reach the machine."_s},
         {u"Put Back"_s, u"Done"_s}, {}},
        {"put back", {Kind::putBack, {}, {}}, true, {u"Quillmoor’s entries are back"_s}, {u"Done"_s}, {u"Put Back"_s, note}},
        {"put back with a failure", {Kind::putBack, {}, {u"settings.json on This Mac changed after the removal, so "
                                                          u"Quillmoor left it as it is."_s}},
         true, {u"Some settings couldn’t be put back"_s}, {u"Done"_s}, {u"Put Back"_s}},
        {"putting back", {Kind::puttingBack, {}, {}}, false, {u"Putting back…"_s}, {}, {u"Done"_s}},
    };
    for (const Case& c : cases) {
        // The callbacks are empty because this test only reads the sheet and never clicks it.
        ClaudeCodeRemovalSheet sheet(c.phase, c.canPutBack, {}, {}, {}, nullptr);
        const QStringList shown = HookViews::shownTexts(&sheet);
        for (const QString& text : c.shown)
            EXPECT_TRUE(shown.contains(text)) << c.name << ": " << text.toStdString();
        for (const QString& text : c.buttons)
            EXPECT_NE(sheet.button(text), nullptr) << c.name << ": " << text.toStdString();
        // Button labels are among the shown texts, so this one check covers both labels and
        // buttons that must not appear.
        for (const QString& text : c.absent)
            EXPECT_FALSE(shown.contains(text)) << c.name << ": " << text.toStdString();
        sheet.resize(640, 600);
        // The case name becomes part of the file name: "removed, nothing to put back" turns into
        // removed-nothing-to-put-back, with spaces changed to hyphens and the comma dropped.
        for (const qreal ratio : {1.0, 2.0})
            renderAt(&sheet, u"claude-code-removal-"_s + QString::fromLatin1(c.name).replace(u' ', u'-').remove(u','), ratio);
    }
}

TEST(ClaudeCodeRemovalSheetTest, TheCurtainHidesEveryPhaseAndKeepsThePickedReason) {
    QObject owner;
    CurtainWatch* curtain = curtainWatch(&owner, false);
    // The outer optional tells whether the callback ran and the inner one whether a reason was
    // picked. A single optional could not tell "Remove was not pressed" from "Remove was pressed
    // without a reason".
    std::optional<std::optional<RemovalReason>> passed;
    ClaudeCodeRemovalSheet sheet({Kind::review, samplePlan(), {}}, false, {},
                                 [&](const ClaudeCodeRemoval::Plan&, std::optional<RemovalReason> reason) { passed = reason; },
                                 {}, curtain);
    sheet.pick(RemovalReason::other);
    // A second pick replaces the first, so this is the reason that has to come through after the
    // curtain has been raised and lowered.
    sheet.pick(RemovalReason::somethingBroke);
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    EXPECT_TRUE(sheet.showsCurtainNotice());
    sheet.resize(640, 600);
    for (const qreal ratio : {1.0, 2.0})
        renderAt(&sheet, u"claude-code-removal-curtained"_s, ratio);
    // Return under the curtain presses nothing.
    press(&sheet, Qt::Key_Return);
    EXPECT_FALSE(passed.has_value());
    curtain->setCurtain(Curtain());
    EXPECT_FALSE(sheet.showsCurtainNotice());
    ASSERT_NE(sheet.button(u"Remove"_s), nullptr);
    sheet.button(u"Remove"_s)->click();
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(*passed, RemovalReason::somethingBroke);

    // Picking the picked reason again picks none.
    sheet.pick(RemovalReason::costsTooMuch);
    sheet.pick(RemovalReason::costsTooMuch);
    // The sheet is still in review after the first click, because its phase changes only when its
    // owner sets it. The same button can therefore be pressed again, and the callback overwrites
    // `passed`.
    sheet.button(u"Remove"_s)->click();
    EXPECT_EQ(*passed, std::nullopt);
}

TEST(ClaudeCodeRemovalSheetTest, KeysCancelTheReviewAndCloseTheOutcomeButNeverRemove) {
    int cancels = 0;
    int removes = 0;
    ClaudeCodeRemovalSheet sheet({Kind::review, samplePlan(), {}}, true, [&] { ++cancels; },
                                 [&](const ClaudeCodeRemoval::Plan&, std::optional<RemovalReason>) { ++removes; }, {}, nullptr);
    sheet.show();
    // Return must not confirm the review, so that a stray key press cannot start a removal.
    press(&sheet, Qt::Key_Return);
    EXPECT_EQ(removes, 0);
    press(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // While removing the sheet refuses to close.
    sheet.setPhase({Kind::removing, {}, {}}, true);
    press(&sheet, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    sheet.setPhase({Kind::removed, {}, {}}, true);
    sheet.show();
    press(&sheet, Qt::Key_Return);
    // One call came from Escape in the review and one from Return here, so closing the outcome
    // uses the same callback as cancelling. Escape while removing added none.
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(removes, 0);
}

// Gives each test a group whose scan really starts but cannot get past looking for Python, so it
// ends in a warning without touching a machine's settings.
class ClaudeCodeRemovalGroupTest : public ::testing::Test {
protected:
    ClaudeCodeRemovalGroup::Options options(bool diagnostic, CurtainWatch* curtain) {
        ClaudeCodeRemovalGroup::Options o;
        o.diagnostic = diagnostic;
        o.curtain = curtain;
        o.services.defaults = &defaults;
        // A machine whose helper cannot run: the scan ends, later, with a warning. The
        // helpers are counted as they start and end, so no test ends with one running.
        o.services.launcher.resource = [helpers = helpers](QStringView name) {
            // The real resource is used, so a name with no script is answered as it would be in
            // the app and is not counted as a start.
            std::optional<QByteArray> script = ApprovalHelper::resource(name);
            // Without its script no helper starts.
            if (script)
                ++helpers->started;
            return script;
        };
        // Finding no Python is what stops the helper, so its end is counted here. The lambda holds
        // its own reference to the counters and does not depend on the fixture.
        o.services.launcher.findPython = [helpers = helpers] {
            ++helpers->ended;
            return std::optional<QString>();
        };
        o.machines = [] { return QList<ApprovalMachine>{ApprovalMachine::thisMac()}; };
        // A fixed time lets a test compare the saved feedback with an exact value.
        o.now = [] { return 1700000000.0; };
        return o;
    }

    // A scan the test left running (closed, or under the curtain) ends before the test,
    // so its answer never arrives while the program is ending.
    void TearDown() override {
        EXPECT_TRUE(testing_support::waitUntil([&] { return helpers->ended == helpers->started; }));
        // The counts match as soon as the last helper has given up, but its answer may still be
        // queued. This delivers it while the fixture's members exist.
        QApplication::processEvents();
    }

    // The counters are atomic so that a helper may run the launcher's functions on another thread
    // while the test reads them.
    struct Helpers {
        std::atomic<int> started = 0;
        std::atomic<int> ended = 0;
    };
    std::shared_ptr<Helpers> helpers = std::make_shared<Helpers>();
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    QWidget window;
};

TEST_F(ClaudeCodeRemovalGroupTest, StartsOnlyWhenAllowedAndDropsStaleResults) {
    CurtainWatch* curtain = curtainWatch(&window, false);
    // The undo record is shared by the whole program, and one left by another test could make Put
    // Back appear below.
    ClaudeCodeRemoval::undo().reset();
    {
        ClaudeCodeRemovalGroup diagnostic(options(true, curtain), &window);
        window.show();
        // In a diagnostic group the button is there but starts nothing, so no phase appears.
        diagnostic.removeButton()->click();
        EXPECT_FALSE(diagnostic.phase().has_value());
        EXPECT_TRUE(diagnostic.putBackButton()->isHidden());
    }
    ClaudeCodeRemovalGroup group(options(false, curtain), &window);
    group.show();

    // Closed while scanning: the scan's plan never reopens the sheet.
    group.scan();
    ASSERT_TRUE(group.phase().has_value());
    // The button is disabled while a phase is shown, so a second scan cannot be started on top of
    // the first.
    EXPECT_FALSE(group.removeButton()->isEnabled());
    group.close();
    // A scan started after it ends after it; by then the first one's plan has been dropped.
    ASSERT_TRUE(testing_support::waitFor<ClaudeCodeRemoval::Plan>([&](auto done) {
        ClaudeCodeRemoval::scan({ApprovalMachine::thisMac()}, options(false, curtain).services, nullptr, done);
    }));
    QApplication::processEvents();
    EXPECT_FALSE(group.phase().has_value());

    // A second scan shows its own plan.
    group.scan();
    ASSERT_TRUE(testing_support::waitUntil([&] { return group.phase() && group.phase()->kind == Kind::review; }));
    // The one machine scanned is this computer, whose helper finds no Python, so the plan holds
    // exactly one warning.
    EXPECT_EQ(group.phase()->plan.warnings.size(), 1);
    group.close();

    // Under the curtain nothing starts, and raising it closes the sheet.
    group.scan();
    // The scan is still running at this point, so raising the curtain has to drop the phase at
    // once and without waiting for the answer.
    curtain->setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    EXPECT_FALSE(group.phase().has_value());
    EXPECT_FALSE(group.removeButton()->isEnabled());
    group.scan();
    EXPECT_FALSE(group.phase().has_value());
}

TEST_F(ClaudeCodeRemovalGroupTest, APickedReasonIsSavedBeforeTheRemovalAndNoneWritesNothing) {
    CurtainWatch* curtain = curtainWatch(&window, false);
    ClaudeCodeRemovalGroup group(options(false, curtain), &window);
    window.show();
    group.show();
    // An empty plan has no edits, so the removal goes through its phases without a helper, and the
    // test can look at the feedback alone.
    group.remove({}, std::nullopt);
    EXPECT_FALSE(defaults.contains(RemovalFeedback::defaultsKey.toString()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return group.phase() && group.phase()->kind == Kind::removed; }));
    // Nothing was changed, so there is nothing to put back.
    EXPECT_FALSE(group.canPutBack());
    // Closes the first outcome so that the second removal starts from a group without a phase.
    group.close();
    group.remove({}, RemovalReason::costsTooMuch);
    // Checked straight after the call and without a wait, which shows that the reason is stored
    // before the removal has finished. The time is the one from the fixed clock in options().
    EXPECT_EQ(RemovalFeedback::load(defaults), (RemovalFeedback{RemovalReason::costsTooMuch, 1700000000.0}));
}

TEST(RemoveEverythingTest, PhasesTitlesAndTheWayOut) {
    testing::TempHome home;
    struct Case {
        const char* name;
        RemovalPhase phase;
        QStringList shown;
        QStringList absent;
    };
    FootprintPlan plan;
    // The two items have different actions, one for the preferences and one for a folder that goes
    // at quit. The review lists both by title, together with the warning.
    plan.items.append({u"defaults"_s, u"gearshape"_s, u"Preferences"_s,
                       u"Every Quillmoor setting, including update settings (app.quillmoor)"_s,
                       FootprintItem::Action::preferences, std::nullopt, std::nullopt, {}});
    plan.items.append({u"/h/.quillmoor"_s, u"folder"_s, u"Helpers for Claude Code"_s, u"The approval hook (~/.quillmoor)"_s,
                       FootprintItem::Action::removeOnQuit, std::nullopt, std::nullopt, u"/h/.quillmoor"_s});
    plan.warnings.append(u"~/.claude.json isn't valid JSON, so Quillmoor left it alone. Remove Quillmoor's entries from "
                         u"it by hand."_s);
    const QList<Case> cases{
        {"scanning", {RemovalPhase::Kind::scanning, {}, {}}, {u"Looking for what Quillmoor added…"_s}, {}},
        {"review", {RemovalPhase::Kind::review, plan, {}},
         {u"Remove everything Quillmoor added?"_s, u"Preferences"_s, u"Helpers for Claude Code"_s, plan.warnings[0],
          u"Cancel"_s, u"Remove and quit"_s},
         {}},
        {"removing", {RemovalPhase::Kind::removing, {}, {}}, {u"Removing…"_s}, {u"Cancel"_s}},
        {"finished", {RemovalPhase::Kind::finished, {}, {}}, {u"Quillmoor has removed what it added"_s, u"Quit Quillmoor"_s},
         {u"These couldn't be removed:"_s}},
        {"finished with a failure", {RemovalPhase::Kind::finished, {}, {u"Mixpanel connection: Wait for the Mixpanel connection change to finish."_s}},
         {u"Quillmoor removed most of what it added"_s, u"These couldn't be removed:"_s,
          u"Mixpanel connection: Wait for the Mixpanel connection change to finish."_s},
         {u"Quillmoor has removed what it added"_s}},
    };
    for (const Case& c : cases) {
        int quits = 0;
        RemovalSheet sheet(c.phase, false, {}, {}, [&] { ++quits; });
        const QStringList shown = HookViews::shownTexts(&sheet);
        for (const QString& text : c.shown)
            EXPECT_TRUE(shown.contains(text)) << c.name << ": " << text.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(shown.contains(text)) << c.name << ": " << text.toStdString();
        sheet.resize(640, 560);
        for (const qreal ratio : {1.0, 2.0})
            renderAt(&sheet, u"remove-everything-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'), ratio);
        // Only the finished phase offers to quit. Return triggers it once, so `quits` is 1 before
        // the diagnostic sheet is tried.
        if (c.phase.kind == RemovalPhase::Kind::finished) {
            sheet.show();
            press(&sheet, Qt::Key_Return);
            EXPECT_EQ(quits, 1) << c.name;
            // A diagnostic sheet shows the same button, but clicking it must not reach the
            // callback. The count stays at 1, so the program is not ended from a diagnostic view.
            RemovalSheet diagnostic(c.phase, true, {}, {}, [&] { ++quits; });
            diagnostic.button(u"Quit Quillmoor"_s)->click();
            EXPECT_EQ(quits, 1) << c.name;
        }
    }
}

TEST(RemoveEverythingTest, TheGroupDropsACancelledScanAndRefusesToCloseOnceRemoving) {
    testing::TempHome home;
    QWidget window;
    RemoveEverythingGroup::Options diagnosticOptions;
    diagnosticOptions.diagnostic = true;
    RemoveEverythingGroup diagnostic(diagnosticOptions, &window);
    diagnostic.button()->click();
    EXPECT_FALSE(diagnostic.phase().has_value());

    RemoveEverythingGroup::Options o;
    Preferences loginDefaults = Preferences::inMemory();
    LoginItem login(loginDefaults, home.path() + u"/bin/Quillmoor"_s);
    // The services keep only a pointer, so `login` is declared before the group and outlives it.
    o.services.loginItem = &login;
    // With no machines recorded, the scan stays on this computer and the temporary home.
    o.services.installedMachines = [] { return QSet<QString>(); };
    o.services.recordInstall = [](const QString&, bool) {};
    RemoveEverythingGroup group(o, &window);
    group.button()->click();
    ASSERT_TRUE(group.phase().has_value());
    EXPECT_FALSE(group.button()->isEnabled());
    // Closing is allowed while scanning, as nothing has been changed yet. It clears the phase and
    // enables the button again.
    group.requestClose();
    EXPECT_TRUE(group.button()->isEnabled());
    // This second scan gives the cancelled one time to answer. If the group still took that
    // answer, a review would appear and the check below would fail.
    ASSERT_TRUE(testing_support::waitFor<FootprintPlan>([&](auto done) { FootprintRemoval::scan(o.services, nullptr, done); }));
    QApplication::processEvents();
    EXPECT_FALSE(group.phase().has_value());

    group.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return group.phase() && group.phase()->kind == RemovalPhase::Kind::review; }));
    press(group.sheet(), Qt::Key_Escape);
    EXPECT_FALSE(group.phase().has_value());

    FootprintRemoval::resetForTests();
    group.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return group.phase() && group.phase()->kind == RemovalPhase::Kind::review; }));
    // Confirms the plan the scan has just produced, without going through the button.
    group.confirm(group.phase()->plan);
    // Called straight after the confirmation, while files may be half removed, so the request must
    // leave the phase in place.
    group.requestClose();
    ASSERT_TRUE(group.phase().has_value());
    ASSERT_TRUE(testing_support::waitUntil([&] { return group.phase()->kind == RemovalPhase::Kind::finished; }));
    // The finished phase ignores both ways of closing as well. What is left to do happens at quit,
    // so quitting is the way out of this sheet.
    group.requestClose();
    press(group.sheet(), Qt::Key_Escape);
    EXPECT_EQ(group.phase()->kind, RemovalPhase::Kind::finished);
    // Nothing failed, so the preferences may go at quit. This is the opposite of the answer after
    // a removal that left something behind.
    EXPECT_TRUE(FootprintRemoval::removesPreferencesOnQuit());
    // This test has no fixture to clear the static state, and without this line the pending
    // removal would carry over into later tests.
    FootprintRemoval::resetForTests();
}

TEST(StatusLineInstallSheetCurtain, ShowsOnlyTheNoticeWhileApprovalsAreHidden) {
    QObject owner;
    // The curtain is already up when the sheet is built, so its first contents must be the notice.
    // The other curtain test raises it over a sheet that already shows its review.
    CurtainWatch* curtain = curtainWatch(&owner, true);
    int confirms = 0;
    StatusLineInstallSheet sheet(sampleEdit(QString(), u"This Mac"_s, false), false, {}, [&] { ++confirms; }, nullptr,
                                 curtain);
    EXPECT_TRUE(sheet.showsCurtainNotice());
    // Confirming would approve a change the user cannot see at that moment, so Return must do
    // nothing.
    press(&sheet, Qt::Key_Return);
    EXPECT_EQ(confirms, 0);
    for (const qreal ratio : {1.0, 2.0})
        renderAt(&sheet, u"status-line-install-curtained"_s, ratio);
    curtain->setCurtain(Curtain());
    EXPECT_FALSE(sheet.showsCurtainNotice());
    // The difference is laid out only once the curtain is down, and it must then have its set
    // height. The renders before this line show the notice and the ones after it the difference.
    EXPECT_EQ(sheet.differenceView()->height(), StatusLineInstallSheet::diffHeight);
    for (const qreal ratio : {1.0, 2.0})
        renderAt(&sheet, u"status-line-install"_s, ratio);
}

TEST(SettingsDiffViewRender, HeaderCases) {
    // There are no expectations here, as the pictures are the result. The "removed" case has a
    // line too long for the width, so it has to wrap. The "headers" case puts --- and +++ lines
    // beside lines with a single - or +, which start with the same characters, so the picture
    // shows whether they are told apart.
    const QList<std::pair<QString, QString>> cases{
        {u"empty"_s, QString()},
        {u"no-changes"_s, u"No changes."_s},
        {u"added"_s, u"  {\n+   \"a\": 1,\n+   \"b\": 2,\n+   \"c\": 3\n  }"_s},
        {u"removed"_s, u"  {\n-   \"statusLine\": {\"command\": \"python3 quillmoor_statusline.py -- a very long command that has to wrap onto the next row of the box\"},\n  }"_s},
        {u"headers"_s, u"--- settings.json\n+++ settings.json\n+ added\n- removed\n  …\n  same"_s},
    };
    for (const auto& [name, diff] : cases) {
        SettingsDiffView view(diff, 160);
        view.resize(560, 160);
        for (const qreal ratio : {1.0, 2.0})
            renderAt(&view, u"settings-diff-"_s + name, ratio);
    }
}

}  // namespace
}  // namespace quillmoor
