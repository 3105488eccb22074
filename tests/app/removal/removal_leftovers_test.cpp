// A full removal that cannot edit an agent's file, driven through the sheet in a real
// temporary home: what that file still runs stays, the sheet says so, and the removal can
// be run again until both are gone.

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>

#include "app/controllers/lifecycle/login_item.h"
#include "app/hooks/hook_views_test_support.h"
#include "app/removal/removal_test_fixture.h"
#include "app/store/removal/footprint_removal.h"
#include "app/ui/hook_sheet_parts.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/views/removal/remove_everything_group.h"
#include "core/foundation/paths.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Runs the whole removal against real files and then checks what is left on disk. Each test
// installs a hook with a settings file that runs it, drives a RemoveEverythingGroup from scan
// through review to the finished phase, and changes a settings file somewhere along the way.
// FootprintRemoval's static functions then tell what would go at quit, or carry it out. That state
// outlives a single group, so the tests clear it with resetForTests to act as a new launch, and
// only files on disk carry over. The constant below pairs the hook with an unrelated command in
// the same Stop entry.
const QByteArray kCodexHooks =
    R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"say hi"},{"type":"command","command":"python3 ~/.quillmoor/bin/quillmoor-approval-hook.py --agent codex --settled","timeout":10}]}]}})"_ba;

class RemovalLeftoversTest : public testing_support::RemovalHelperTest {
protected:
    // When the base SetUp skips for want of Python, it returns only from itself, so the two lines
    // after it still run. They need nothing that it prepares.
    void SetUp() override {
        RemovalHelperTest::SetUp();
        // A CODEX_HOME inherited from the developer's shell could point at a real Codex folder,
        // while these tests write .codex/hooks.json under a temporary home.
        qunsetenv("CODEX_HOME");
        FootprintRemoval::resetForTests();
    }
    // The reset comes first so that nothing this test queued for the quit is still there when the
    // next one starts.
    void TearDown() override {
        FootprintRemoval::resetForTests();
        RemovalHelperTest::TearDown();
    }

    // Shares the fixture's launcher and install record, so a removal through the sheet changes the
    // same `installed` set that the tests read. It keeps only a pointer to `login`, which must
    // therefore outlive every group built from the result.
    FootprintRemoval::Services footprintServices(LoginItem& login) {
        FootprintRemoval::Services s;
        s.launcher = launcher;
        s.programPath = home.path() + u"/opt/bin/Quillmoor"_s;
        s.loginItem = &login;
        s.installedMachines = services.installedMachines;
        s.recordInstall = services.recordInstall;
        return s;
    }

    static bool at(RemoveEverythingGroup& group, RemovalPhase::Kind kind) {
        return testing_support::waitUntil([&] { return group.phase() && group.phase()->kind == kind; });
    }
    // The ASSERTs return from this function only, so the caller carries on after a missing button.
    // When the label is not found, the message lists the texts the sheet does show.
    static void press(RemoveEverythingGroup& group, const QString& label) {
        ASSERT_NE(group.sheet(), nullptr);
        QAbstractButton* button = group.sheet()->button(label);
        ASSERT_NE(button, nullptr) << label.toStdString() << " in "
                                   << HookViews::shownTexts(group.sheet()).join(u" | "_s).toStdString();
        button->click();
    }
    // Scans, lets `meanwhile` run while the list is shown, removes and returns the lines.
    QStringList removeThroughTheSheet(RemoveEverythingGroup& group, const std::function<void()>& meanwhile = {}) {
        // After "Try again" the group already has a phase and its review is on the way, so the
        // group's own button is clicked only for a first run.
        if (!group.phase())
            group.button()->click();
        EXPECT_TRUE(at(group, RemovalPhase::Kind::review));
        // The edit has to fall between the scan and the click: the plan is then fixed, and the
        // file no longer matches what was reviewed.
        if (meanwhile)
            meanwhile();
        press(group, u"Remove and quit"_s);
        EXPECT_TRUE(at(group, RemovalPhase::Kind::finished));
        // The "no phase" entry keeps a group that lost its phase from passing as a removal without
        // failures, since callers compare the result with an empty list.
        return group.phase() ? group.phase()->failures : QStringList{u"no phase"_s};
    }
    // A file that does not exist reads as empty, so it counts as not naming the hook.
    bool names(const QString& relative) const { return read(file(relative)).contains("quillmoor-approval-hook.py"); }
    bool present(const QString& relative) const { return QFileInfo::exists(file(relative)); }
};

TEST_F(RemovalLeftoversTest, AFileChangedDuringTheReviewKeepsWhatItRunsUntilTheRemovalIsRunAgain) {
    struct Case {
        const char* name;
        QString changed;  // the agent file the user edits while the list is shown
        QByteArray from, to;
        QString title;   // its row's title
        bool againInTheSheet;  // "Try again" at once, or quit and run it after a new launch
    };
    // Each edit touches something other than the hook, such as "say hi" becoming "say hello". The
    // hook's entry survives and only the bytes around it differ from the reviewed ones.
    const QList<Case> cases{
        {"Claude Code's settings, tried again at once", u".claude/settings.json"_s, "\"opus\"", "\"sonnet\"",
         u"Claude Code hooks"_s, true},
        {"Claude Code's settings, after a new launch", u".claude/settings.json"_s, "\"opus\"", "\"sonnet\"",
         u"Claude Code hooks"_s, false},
        {"Codex's hooks, tried again at once", u".codex/hooks.json"_s, "say hi", "say hello", u"Codex hooks"_s, true},
        {"Codex's hooks, after a new launch", u".codex/hooks.json"_s, "say hi", "say hello", u"Codex hooks"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so SetUp does not run between them. Each needs its own
        // reset and its own home, or the second would start from what the first left.
        FootprintRemoval::resetForTests();
        testing::TempHome caseHome;
        // The fixture's file(), names() and present() look in the fixture's home, so this loop has
        // its own versions that look in caseHome.
        const auto inHome = [&](const QString& relative) -> QString { return caseHome.path() + u'/' + relative; };
        installApp(caseHome.path(), testing::fixture(u"agent_config/footprint/settings.json"_s));
        // Both agent files run the hook in each case, but only c.changed is edited. The first pass
        // can therefore clean one file and has to stop at the other.
        write(inHome(u".codex/hooks.json"_s), kCodexHooks);
        // The support folder and the preferences files must exist beforehand, or finding them gone
        // after the quit would prove nothing.
        write(paths::supportDirectory() + u"/activity.json"_s, "[]"_ba);
        for (const QStringView domain : FootprintRemoval::preferenceDomains)
            write(paths::preferencesFile(domain.toString()), "[General]\n"_ba);
        const QString script = inHome(u".quillmoor/bin/quillmoor-approval-hook.py"_s);
        const auto runs = [&](const QString& relative) { return read(inHome(relative)).contains("quillmoor-approval-hook.py"); };
        // The invariant the user relies on: an agent file running the hook has the hook.
        const auto whole = [&] {
            // The check goes one way only: a script that no agent file runs passes here, so the
            // tests look for a leftover folder separately.
            for (const QString& agentFile : {u".claude/settings.json"_s, u".codex/hooks.json"_s}) {
                if (runs(agentFile)) {
                    EXPECT_TRUE(QFileInfo::exists(script)) << agentFile.toStdString() << " runs a hook that is gone";
                }
            }
        };

        Preferences loginDefaults = Preferences::inMemory();
        LoginItem login(loginDefaults, caseHome.path() + u"/opt/bin/Quillmoor"_s);
        QWidget window;
        RemoveEverythingGroup::Options options;
        options.services = footprintServices(login);
        // The pointer lets a later step replace the group, as a new launch would. It is declared
        // after `login` and `window`, so it is destroyed before the login item it points to and
        // before its parent window.
        auto group = std::make_unique<RemoveEverythingGroup>(options, &window);

        const QStringList failures = removeThroughTheSheet(*group, [&] {
            QByteArray text = read(inHome(c.changed));
            // If the fixture lost this text, the replacement would change nothing and the removal
            // would meet the file it had reviewed. The ASSERT leaves only the lambda, and the
            // removal still goes on.
            ASSERT_TRUE(text.contains(c.from));
            write(inHome(c.changed), text.replace(c.from, c.to));
        });
        const QString changedShown = u"~/"_s + c.changed;
        // One edit gives two lines, in this order: the file that was not rewritten, then the
        // folder that has to stay because of it. In the Codex cases the second line still has the
        // title "Helpers for Claude Code" but names ~/.codex/hooks.json.
        EXPECT_EQ(failures,
                  (QStringList{c.title + u": "_s + changedShown + u" changed while you were reviewing it. Try again."_s,
                               u"Helpers for Claude Code: ~/.quillmoor stays, because "_s + changedShown +
                                   u" still uses it; it goes once Quillmoor’s entries are out of that file."_s}));
        const QStringList shown = HookViews::shownTexts(group->sheet());
        EXPECT_TRUE(shown.contains(u"Quillmoor removed most of what it added"_s));
        EXPECT_TRUE(shown.contains(u"What's listed above is still there, and Quillmoor keeps its preferences so that you "
                                   u"can finish: deal with each line, then press Try again, now or after opening "
                                   u"Quillmoor again. Its other folders go as it quits."_s))
            << shown.join(u" | "_s).toStdString();
        // The image name does not include the case, so only one of the four cases draws it.
        if (c.againInTheSheet && c.changed.startsWith(u".claude"))
            testing_support::render(group->sheet(), u"remove-everything-left"_s);
        EXPECT_TRUE(runs(c.changed));
        whole();
        // Nothing has quit yet. These two answers show that a quit from here would spare both the
        // hook's folder and the preferences.
        EXPECT_FALSE(FootprintRemoval::pendingForQuit().contains(paths::quillmoorHome()));
        EXPECT_FALSE(FootprintRemoval::removesPreferencesOnQuit());

        if (c.againInTheSheet) {
            // This leads to a new review, and the plan behind it has to come from the file as it
            // is after the edit. The old plan would fail in the same way again.
            press(*group, u"Try again"_s);
            ASSERT_TRUE(at(*group, RemovalPhase::Kind::review));
        } else {
            // Quitting now keeps the hook and what the next launch needs to run this again.
            FootprintRemoval::finishOnQuit();
            whole();
            EXPECT_TRUE(QFileInfo::exists(script));
            // Even an unfinished removal lets the support folder go at quit. Only the hook's
            // folder and the preferences are held back.
            EXPECT_FALSE(QFileInfo::exists(paths::supportDirectory()));
            EXPECT_TRUE(QFileInfo::exists(paths::preferencesFile(u"app.quillmoor"_s)));
            // Clears what this run held in memory, so the next group has only the files on disk to
            // work from.
            FootprintRemoval::resetForTests();
            group = std::make_unique<RemoveEverythingGroup>(options, &window);
        }
        EXPECT_EQ(removeThroughTheSheet(*group), QStringList());
        EXPECT_TRUE(group->sheet()->button(u"Try again"_s) == nullptr);
        // The folder and the preferences go at quit and not while the sheet is open, so their
        // absence can be checked only after this call.
        FootprintRemoval::finishOnQuit();
        EXPECT_FALSE(runs(u".claude/settings.json"_s));
        EXPECT_FALSE(runs(u".codex/hooks.json"_s));
        EXPECT_FALSE(QFileInfo::exists(paths::quillmoorHome()));
        EXPECT_FALSE(QFileInfo::exists(paths::preferencesFile(u"app.quillmoor"_s)));
        group.reset();
    }
}

// A file that names the hook again by the time the app quits (or a launch finishes what
// a killed run left) keeps the folder and the preferences.
TEST_F(RemovalLeftoversTest, TheQuitKeepsWhatAnAgentFileNamesByThen) {
    installApp(home.path(), testing::fixture(u"agent_config/footprint/settings.json"_s));
    write(paths::preferencesFile(u"app.quillmoor"_s), "[General]\n"_ba);
    Preferences loginDefaults = Preferences::inMemory();
    LoginItem login(loginDefaults, home.path() + u"/opt/bin/Quillmoor"_s);
    QWidget window;
    RemoveEverythingGroup::Options options;
    options.services = footprintServices(login);
    RemoveEverythingGroup group(options, &window);
    // The removal itself must leave no failures here, so that whatever stays later is due to the
    // file put back afterwards.
    ASSERT_EQ(removeThroughTheSheet(group), QStringList());
    ASSERT_TRUE(FootprintRemoval::pendingForQuit().contains(paths::quillmoorHome()));
    EXPECT_FALSE(names(u".claude/settings.json"_s));
    // Put back by hand (or by another copy of the hook's installer) before the quit.
    write(file(u".claude/settings.json"_s), testing::fixture(u"agent_config/footprint/settings.json"_s));
    FootprintRemoval::resetForTests();  // ended without its quit: the record is what is left

    // The call returns true although the folder and the preferences both stay, so the result does
    // not mean that everything was deleted.
    EXPECT_TRUE(FootprintRemoval::finishPendingFromEarlierRun());
    EXPECT_TRUE(present(u".quillmoor/bin/quillmoor-approval-hook.py"_s));
    EXPECT_TRUE(QFileInfo::exists(paths::preferencesFile(u"app.quillmoor"_s)));
    // The record is used up even though the folder was kept, so a later launch finds nothing
    // pending from this run.
    EXPECT_FALSE(QFileInfo::exists(FootprintRemoval::pendingFile()));
}

// An SSH machine whose settings change during the review keeps its hook (the helper
// writes nothing), and the preferences that list the machine stay for the next run.
TEST_F(RemovalLeftoversTest, AnSSHMachineChangedDuringTheReviewCanBeRemovedAgain) {
    // The fake ssh takes this folder as the home of the destination "pi", and `installed` is what
    // makes the scan look there. The local home gets no hook, so a failure can only come from the
    // machine.
    const QString pi = remotes() + u"/pi"_s;
    installApp(pi, testing::fixture(u"agent_config/footprint/settings.json"_s));
    installed = {u"pi"_s};
    write(paths::preferencesFile(u"app.quillmoor"_s), "[General]\n"_ba);
    Preferences loginDefaults = Preferences::inMemory();
    LoginItem login(loginDefaults, home.path() + u"/opt/bin/Quillmoor"_s);
    QWidget window;
    RemoveEverythingGroup::Options options;
    options.services = footprintServices(login);
    RemoveEverythingGroup group(options, &window);

    const QStringList failures = removeThroughTheSheet(group, [&] {
        QByteArray text = read(pi + u"/.claude/settings.json"_s);
        write(pi + u"/.claude/settings.json"_s, text.replace("\"opus\"", "\"sonnet\""));
    });
    ASSERT_EQ(failures.size(), 1) << failures.join(u" | "_s).toStdString();
    EXPECT_TRUE(failures[0].endsWith(u"Review the change again."_s)) << failures[0].toStdString();
    EXPECT_TRUE(read(pi + u"/.claude/settings.json"_s).contains("quillmoor-approval-hook.py"));
    EXPECT_TRUE(QFileInfo::exists(pi + u"/.quillmoor/bin/quillmoor-approval-hook.py"_s));
    // The machine leaves this set only through recordInstall(machine, false), so finding it here
    // shows that the failed removal did not record it as done.
    EXPECT_TRUE(installed.contains(u"pi"_s));
    EXPECT_FALSE(FootprintRemoval::removesPreferencesOnQuit());

    // There is no wait here because removeThroughTheSheet itself waits for the review before it
    // presses anything.
    press(group, u"Try again"_s);
    EXPECT_EQ(removeThroughTheSheet(group), QStringList());
    EXPECT_FALSE(read(pi + u"/.claude/settings.json"_s).contains("quillmoor-approval-hook.py"));
    EXPECT_FALSE(QFileInfo::exists(pi + u"/.quillmoor/bin/quillmoor-approval-hook.py"_s));
    EXPECT_TRUE(FootprintRemoval::removesPreferencesOnQuit());
}

}  // namespace
}  // namespace quillmoor
