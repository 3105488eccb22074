/*
 * Drives the welcome flow from launch to finish and checks what it leaves in the store, the
 * preferences and the outside services. Most tests hand the flow a set of recording callbacks and
 * a hand-moved clock, then compare the tour's step, the panel's pin and the recorded calls. A flow
 * starts either through present, as in the app, or through setDiagnostic, which places it on a
 * given card and must leave nothing behind outside. The last two tests run the real approval
 * helper against a temporary home, so they wait for work that goes on after the call returns.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "app/controllers/approvals/approval_helper.h"
#include "app/hooks/hook_views_test_support.h"
#include "app/panel/panel_key_input.h"
#include "app/store/quillmoor_store.h"
#include "app/store/welcome/welcome_flow.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

constexpr quint16 kReturnCode = 36, kEnterCode = 76, kEscapeCode = 53, kLeftCode = 123, kRightCode = 124;

// Fills just the three fields the tests vary; the rest keep PanelKey's defaults. The characters
// matter for the command chords, the code for Return, Enter, Escape and the arrows.
PanelKey panelKey(quint16 code, quint32 flags = 0, QString characters = {}) {
    PanelKey key;
    key.keyCode = code;
    key.flags = flags;
    key.characters = std::move(characters);
    return key;
}

// A flow whose outside world is recorded instead of changed.
struct FlowWorld {
    // One entry per call, so a test can tell "never applied" (empty) from "applied as not now" (a
    // last entry of false).
    QList<bool> loginApplied;
    QStringList installsRecorded;
    bool hookInstalled = false;
    LoginItem::Status status = LoginItem::Status::notRegistered;
    FakeTimers timers;

    // The callbacks hold this object's address and the flow gets a pointer to its timers, so a
    // FlowWorld must outlive the flow built from it and must not be moved meanwhile. Callbacks not
    // set here, such as recordOpenShortcut, stay empty until a test fills them in.
    WelcomeFlow::Services services(ApprovalHelper::Launcher launcher = {}) {
        WelcomeFlow::Services s;
        s.loginStatus = [this] { return status; };
        // Besides recording the choice, this changes the status that loginStatus reports next, so
        // the flow reads back an answer that agrees with what it just applied.
        s.applyLoginChoice = [this](bool open) {
            loginApplied.append(open);
            status = open ? LoginItem::Status::enabled : LoginItem::Status::notRegistered;
        };
        s.hookInstalled = [this] { return hookInstalled; };
        s.recordInstall = [this](const QString& machine) { installsRecorded.append(machine); };
        s.launcher = std::move(launcher);
        s.timers = &timers;
        return s;
    }
};

class WelcomeFlowTest : public ::testing::Test {
protected:
    // Declared first, so the temporary home exists before the preferences and the store are built
    // and is removed after they are gone.
    testing::TempHome home;
    Preferences defaults = Preferences::inMemory();
    FlowWorld world;
    QuillmoorStore store{true};
};

TEST_F(WelcomeFlowTest, LaunchSettlesExistingUsersAndShowsNewOnesAfterTheDelay) {
    struct Case {
        const char* name;
        QString savedKey;  // empty: none
        bool activityFile;
        bool expectWelcome;
    };
    const QList<Case> cases{
        {"only an SSH destination", u"sshDestination"_s, false, false},
        {"only the activity file", QString(), true, false},
        {"an unrelated key", u"soundEnabled"_s, false, true},
        {"nothing at all", QString(), false, true},
    };
    // Each case has its own home, preferences, clock and store, so what one case saves cannot
    // settle the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempHome caseHome;
        Preferences launchDefaults(u"app.quillmoor"_s);
        const QString support = caseHome.path() + u"/support"_s;
        QDir().mkpath(support);
        if (!c.savedKey.isEmpty())
            launchDefaults.setValue(PreferenceKey::declared(c.savedKey).value(), u"x"_s);
        // The file is opened for writing and left empty: its presence alone has to mark an
        // existing user.
        if (c.activityFile) {
            QFile file(support + u"/activity.json"_s);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        FlowWorld launchWorld;
        WelcomeFlow flow(launchDefaults, launchWorld.services());
        QuillmoorStore launchStore(true);
        // Settling has to come before presentIfNeeded, which must already find an existing user
        // marked as done when it decides whether to show the welcome.
        WelcomeFlow::settleForExistingUser(launchDefaults, support);
        flow.presentIfNeeded(launchStore);
        // Checked before the clock moves, so the completed mark comes from the settling and not
        // from the delayed presentation.
        EXPECT_EQ(launchDefaults.boolean(u"welcomeCompleted"_s) == true, !c.expectWelcome);
        // The two advances bracket the delay: nothing may show at 0.79, and at 0.79 + 0.02 = 0.81
        // a new user must see the tour. An existing user sees nothing at either point.
        launchWorld.timers.advance(0.79);
        EXPECT_FALSE(flow.tour().has_value());
        launchWorld.timers.advance(0.02);
        EXPECT_EQ(flow.tour().has_value(), c.expectWelcome);
        if (c.expectWelcome) {
            EXPECT_EQ(flow.tour()->step(), WelcomeTour::Step::found);
            EXPECT_TRUE(launchStore.pinned());
            EXPECT_TRUE(launchStore.expanded());
        }
    }
}

TEST_F(WelcomeFlowTest, ThePresentationDuringTheDelayIsNotRepeated) {
    WelcomeFlow flow(defaults, world.services());
    flow.presentIfNeeded(store);
    flow.present(store);
    flow.next();
    // This passes the delay that presentIfNeeded started. If the timer still presented the
    // welcome, the tour would be back on the found card instead of on approvals, where next left
    // it.
    world.timers.advance(1);
    ASSERT_TRUE(flow.tour().has_value());
    EXPECT_EQ(flow.tour()->step(), WelcomeTour::Step::approvals);
}

TEST_F(WelcomeFlowTest, HandleKeyTable) {
    // Consumed and changed are separate results. Left on the first card is consumed yet stays on
    // found, while Shift+Return also stays on found but is passed on to others.
    struct Case {
        const char* name;
        WelcomeTour::Step step;
        bool reviewing;
        PanelKey key;
        bool consumed;
        std::optional<WelcomeTour::Step> stepAfter;  // none: closed
        bool reviewAfter;
    };
    using S = WelcomeTour::Step;
    // The modifier that the case names below write as Ctrl.
    const quint32 cmd = PanelKey::command;
    const QList<Case> cases{
        {"Return moves on", S::found, false, panelKey(kReturnCode), true, S::approvals, false},
        {"keypad Enter moves on", S::found, false, panelKey(kEnterCode), true, S::approvals, false},
        {"Return on the approvals card installs nothing", S::approvals, false, panelKey(kReturnCode), true, S::always,
         false},
        {"Return on the last card ends it", S::always, false, panelKey(kReturnCode), true, std::nullopt, false},
        {"Escape skips the rest", S::approvals, false, panelKey(kEscapeCode), true, std::nullopt, false},
        {"Escape with a review closes only the review", S::approvals, true, panelKey(kEscapeCode), true, S::approvals,
         false},
        {"Left goes back", S::always, false, panelKey(kLeftCode), true, S::approvals, false},
        {"Left on the first card stays", S::found, false, panelKey(kLeftCode), true, S::found, false},
        {"Right goes on", S::found, false, panelKey(kRightCode), true, S::approvals, false},
        {"arrows under a review are consumed and inert", S::approvals, true, panelKey(kRightCode), true, S::approvals,
         true},
        {"Left under a review too", S::approvals, true, panelKey(kLeftCode), true, S::approvals, true},
        {"Ctrl+K is swallowed", S::found, false, panelKey(40, cmd, u"k"_s), true, S::found, false},
        {"Ctrl+1 is swallowed", S::found, false, panelKey(18, cmd, u"1"_s), true, S::found, false},
        {"Ctrl+Q passes", S::found, false, panelKey(12, cmd, u"q"_s), false, S::found, false},
        {"Shift+Return passes", S::found, false, panelKey(kReturnCode, PanelKey::shift), false, S::found, false},
        {"another key passes", S::found, false, panelKey(0, 0, u"a"_s), false, S::found, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh flow for each case, because some keys end the tour and others close the review.
        WelcomeFlow flow(defaults, world.services());
        // A default-built plan is enough to count as an open review; no plan at all means the
        // plain card is showing.
        std::optional<ApprovalHookPlan> plan;
        if (c.reviewing)
            plan = ApprovalHookPlan{};
        flow.setDiagnostic(c.step, store, plan);
        EXPECT_EQ(flow.handleKey(c.key), c.consumed);
        // A closed tour has no step to read, so it is mapped to an empty optional, which is what
        // the closing cases expect.
        EXPECT_EQ(flow.tour() ? std::optional(flow.tour()->step()) : std::nullopt, c.stepAfter);
        EXPECT_EQ(flow.approvalPlan().has_value(), c.reviewAfter);
    }
}

TEST_F(WelcomeFlowTest, FinishingInTheAppRecordsCompletionAndTheLoginChoice) {
    struct Case {
        const char* name;
        std::optional<bool> choice;
        bool applied;
    };
    const QList<Case> cases{
        {"no choice counts as not now", std::nullopt, false},
        {"open at login", true, true},
        {"not now", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowWorld caseWorld;
        Preferences caseDefaults = Preferences::inMemory();
        WelcomeFlow flow(caseDefaults, caseWorld.services());
        flow.present(store);
        if (c.choice)
            flow.chooseLogin(*c.choice);
        // Three moves from the first card: found to approvals, approvals to always, and the third
        // ends the tour as Done would.
        flow.next();
        flow.next();
        flow.next();
        EXPECT_FALSE(flow.tour().has_value());
        EXPECT_FALSE(store.pinned());
        EXPECT_TRUE(store.expanded());  // left open, only unpinned
        EXPECT_EQ(caseDefaults.boolean(u"welcomeCompleted"_s), true);
        // Stops here on an empty list, since last() needs at least one entry.
        ASSERT_FALSE(caseWorld.loginApplied.isEmpty());
        // Only the last call counts: the choice can be applied when it is pressed and once more
        // when the tour finishes.
        EXPECT_EQ(caseWorld.loginApplied.last(), c.applied);
    }
}

// The welcome holds the panel of the store it shows on; moved to another store (the
// fixtures move it between sample stores), it lets the first panel go.
TEST_F(WelcomeFlowTest, MovingToAnotherStoreReleasesTheFirstPanel) {
    struct Case {
        const char* name;
        bool presented;  // opened in the app rather than by a fixture
    };
    // Both ways of opening take the pin, so both have to give it back when the flow moves.
    const QList<Case> cases{{"fixture", false}, {"presented", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuillmoorStore first(true);
        QuillmoorStore second(true);
        WelcomeFlow flow(defaults, world.services());
        if (c.presented)
            flow.present(first);
        else
            flow.setDiagnostic(WelcomeTour::Step::found, first, std::nullopt);
        ASSERT_TRUE(first.pinned());
        // One flow holds one panel at a time: taking the second store must release the first in
        // the same call.
        flow.setDiagnostic(WelcomeTour::Step::always, second, std::nullopt);
        EXPECT_FALSE(first.pinned());
        EXPECT_TRUE(second.pinned());
        flow.finish();
        EXPECT_FALSE(second.pinned());
    }
    // A closed welcome never touches a pin it does not hold.
    QuillmoorStore pinnedByUser(true);
    pinnedByUser.setPinned(true);
    WelcomeFlow flow(defaults, world.services());
    flow.setDiagnostic(WelcomeTour::Step::found, pinnedByUser, std::nullopt);
    flow.finish();
    // Pinned again after finish has let go, so this pin is not the flow's. When the closed flow
    // then opens on another store, it must not release it as if it still held the old panel.
    pinnedByUser.setPinned(true);
    flow.setDiagnostic(WelcomeTour::Step::found, store, std::nullopt);
    EXPECT_TRUE(pinnedByUser.pinned());
    flow.finish();
}

TEST_F(WelcomeFlowTest, FixtureFlowsChangeNothingOutside) {
    WelcomeFlow flow(defaults, world.services());
    flow.setDiagnostic(WelcomeTour::Step::approvals, store, std::nullopt);
    // On a flow placed by setDiagnostic the review starts no work, so there is nothing to wait
    // for.
    flow.reviewApprovals();
    EXPECT_FALSE(flow.approvalWorking());
    flow.chooseLogin(true);
    EXPECT_EQ(flow.loginChoice(), WelcomeFlow::LoginChoice::openAtLogin);
    flow.setDiagnosticInstalled(true);
    EXPECT_TRUE(flow.approvalsInstalled());
    bool asked = false;
    // The shortcut callback goes into this separate set of services, so only the second flow could
    // reach it. It refers to the flag above, which outlives that flow.
    WelcomeFlow::Services services = world.services();
    services.recordOpenShortcut = [&](const KeyCombo&) {
        asked = true;
        return std::optional(ShortcutOutcome::saved());
    };
    WelcomeFlow recorder(defaults, services);
    recorder.setDiagnostic(WelcomeTour::Step::always, store, std::nullopt);
    recorder.useSuggestedShortcut();
    // Both flows are finished before the checks, because finishing is the step that in a presented
    // flow saves completion and applies the login choice.
    flow.finish();
    recorder.finish();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(world.loginApplied.isEmpty());
    EXPECT_TRUE(world.installsRecorded.isEmpty());
    // Asks whether the key exists at all, so even a stored false would fail.
    EXPECT_FALSE(defaults.contains(u"welcomeCompleted"_s));
}

TEST_F(WelcomeFlowTest, TheShortcutOfferKeepsTheRefusalAsItsDetail) {
    // The callback below captures this by reference, so the test can change the reply between two
    // presses on the same flow.
    std::optional<ShortcutOutcome> answer = ShortcutOutcome::notRegistered();
    KeyCombo asked;
    WelcomeFlow::Services services = world.services();
    services.recordOpenShortcut = [&](const KeyCombo& combo) {
        asked = combo;
        return answer;
    };
    WelcomeFlow flow(defaults, services);
    flow.present(store);
    flow.useSuggestedShortcut();
    EXPECT_EQ(asked, KeyCombo::openSuggestion());
    EXPECT_EQ(flow.shortcutMessage(), std::optional(u"Couldn't register this shortcut"_s));
    answer = ShortcutOutcome::saved();
    // The second press is accepted, and that must clear the refusal text left by the first.
    flow.useSuggestedShortcut();
    EXPECT_FALSE(flow.shortcutMessage().has_value());
    flow.declineShortcut();
    EXPECT_TRUE(flow.shortcutDeclined());
    // Presenting again starts afresh: the earlier "no" to the shortcut is forgotten.
    flow.present(store);
    EXPECT_FALSE(flow.shortcutDeclined());
}

// The approvals card's actions against the real helper in a temporary home.
class WelcomeApprovalsEndToEnd : public WelcomeFlowTest {
protected:
    void SetUp() override {
        // Claude Code takes its settings folder from this variable when it is set, which would
        // lead away from the temporary home that settingsPath points into.
        qunsetenv("CLAUDE_CONFIG_DIR");
        python = ApprovalHelper::localPython();
        // The skip returns from SetUp at once, so the empty optional below is not read, and the
        // test body does not run.
        if (!python)
            GTEST_SKIP() << "no Python 3.9 or later";
        launcher = testing_support::realLauncher(*python);
    }
    QString settingsPath() const { return home.path() + u"/.claude/settings.json"_s; }

    std::optional<QString> python;
    ApprovalHelper::Launcher launcher;
};

TEST_F(WelcomeApprovalsEndToEnd, TurnOnWritesTheSettingsWithABackupAndSaysSo) {
    // Opening a file does not create its folder, so the folder has to be made first.
    QDir().mkpath(home.path() + u"/.claude"_s);
    {
        // The inner block closes the file at its end, so the text is on disk before the helper
        // reads it.
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"model": "opus"})" "\n");
    }
    WelcomeFlow flow(defaults, world.services(launcher));
    flow.present(store);
    flow.next();
    flow.reviewApprovals();
    // The call returns while the helper is still running; the plan can be looked at only once
    // approvalWorking turns false.
    EXPECT_TRUE(flow.approvalWorking());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !flow.approvalWorking(); }, 60));
    ASSERT_TRUE(flow.approvalPlan().has_value()) << flow.approvalMessage().value_or(QString()).toStdString();
    // Return confirms the review shown.
    EXPECT_TRUE(flow.handleKey(panelKey(kReturnCode)));
    // Confirming takes the review away at once, before the install it started has finished.
    EXPECT_FALSE(flow.approvalPlan().has_value());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !flow.approvalWorking(); }, 60));
    EXPECT_FALSE(flow.approvalFailed()) << flow.approvalMessage().value_or(QString()).toStdString();
    const QString message = flow.approvalMessage().value_or(QString());
    EXPECT_TRUE(message.startsWith(u"Claude Code picks this up in new and resumed sessions. Your previous settings are "
                                   u"saved at "_s))
        << message.toStdString();
    // Exactly one install, recorded with an empty machine name. That differs from an empty list,
    // which would mean that nothing was recorded.
    EXPECT_EQ(world.installsRecorded, QStringList{QString()});
    QFile written(settingsPath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The setting that was there before must survive next to the added hook.
    EXPECT_TRUE(text.contains("opus"));
    EXPECT_TRUE(text.contains("PermissionRequest") || text.contains("PreToolUse")) << text.toStdString();
    // The pattern needs "backup" after the file name, so settings.json itself is not counted and
    // one match means one backup.
    const QStringList backups = QDir(home.path() + u"/.claude"_s).entryList({u"settings.json*backup*"_s}, QDir::Files);
    EXPECT_EQ(backups.size(), 1) << backups.join(u", "_s).toStdString();
}

TEST_F(WelcomeApprovalsEndToEnd, AReviewThatReturnsAfterTheCardChangedIsDropped) {
    WelcomeFlow flow(defaults, world.services(launcher));
    flow.present(store);
    flow.next();
    flow.reviewApprovals();
    flow.reviewApprovals();  // a second press while one runs does nothing
    // Taken while the review is still running, to be compared once it is over: neither leaving the
    // card nor the dropped result may change it.
    const quint64 generation = flow.approvalGeneration();
    // Leaves the approvals card before the helper answers, so its plan arrives for a card that is
    // no longer showing.
    flow.next();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !flow.approvalWorking(); }, 60));
    EXPECT_EQ(flow.approvalGeneration(), generation);
    EXPECT_FALSE(flow.approvalPlan().has_value());
    // Back on the card, the late plan must not turn up after all.
    flow.back();
    EXPECT_FALSE(flow.approvalPlan().has_value());
    // Reviewing on its own writes nothing; the settings file appears only after a confirmation.
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));
}

}  // namespace
}  // namespace quillmoor
