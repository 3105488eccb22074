/*
 * Scans machines for the app's entries in Claude Code settings, removes what the scan found and
 * puts it back again. The plan from a scan carries the text it saw, and both later steps compare
 * the file with what they expect before they write. Removal also touches the hook script, the set
 * of installed machines, the saved status line command and the relay switch, so the tests look at
 * these next to the settings file. The undo record ties the last two steps together: a removal
 * that wrote something leaves it, and one Put Back uses it up.
 */
#include <gtest/gtest.h>

#include "app/removal/removal_test_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using testing_support::kAppHook;
using ClaudeCodeRemovalTest = testing_support::RemovalHelperTest;

QByteArray fullSettings() {
    return testing::fixture(u"agent_config/footprint/settings.json"_s);
}

// One app entry next to a "model" key that is not the app's, so a test can tell a cleaned file
// from an emptied one. The script gets 600 as its timeout and the entry around it 615, which
// leaves a margin of 15.
const QByteArray kHookOnly = R"({
  "model": "opus",
  "hooks": {"PreToolUse": [{"matcher": "AskUserQuestion", "hooks": [{"type": "command",
    "command": "/usr/bin/python3 ~/.quillmoor/bin/quillmoor-approval-hook.py --timeout 600", "timeout": 615}]}]}
}
)"_ba;

TEST(ClaudeCodeRemovalMachines, RecordedMachinesFollowSortedAndOnlyOnce) {
    // Here pi is both configured and recorded, and must keep its configured title "Pi". The
    // recorded names left over, zeta and alpha, follow in sorted order with the key used as title.
    const QList<ApprovalMachine> configured{ApprovalMachine::thisMac(), {u"pi"_s, u"Pi"_s}};
    EXPECT_EQ(ClaudeCodeRemoval::machines(configured, {u"zeta"_s, u"pi"_s, u"alpha"_s}),
              (QList<ApprovalMachine>{ApprovalMachine::thisMac(), {u"pi"_s, u"Pi"_s}, {u"alpha"_s, u"alpha"_s},
                                      {u"zeta"_s, u"zeta"_s}}));
}

TEST_F(ClaudeCodeRemovalTest, RemoveThenPutBackRestoresTheBytesHereAndOverSSH) {
    installApp(home.path(), fullSettings());
    installApp(remotes() + u"/beta"_s, kHookOnly);
    installApp(remotes() + u"/alpha"_s, "{\"theme\": \"dark\"}"_ba);  // none of the app's entries
    write(remotes() + u"/bad/.claude/settings.json"_s, "{ not json"_ba);
    // The null string is the record for this computer, and alpha has none because nothing of the
    // app's is installed there.
    installed = {QString(), u"beta"_s};
    StorePreferences::write(defaults, StorePreferences::statusLineHelperCommand, u"sh -c date"_s);
    presence.defaults().setValue(AwayRelayController::kRelayKey, true);

    // Five machines give two items and two warnings: this computer and beta have entries, bad and
    // down cannot be read, and alpha is passed over without a word.
    const QList<ApprovalMachine> machines{ApprovalMachine::thisMac(), {u"alpha"_s, u"alpha"_s}, {u"beta"_s, u"beta"_s},
                                          {u"bad"_s, u"bad"_s}, {u"down"_s, u"down"_s}};
    const auto plan = scan(machines);
    ASSERT_EQ(plan.items.size(), 2);
    EXPECT_EQ(plan.items[0].edit.machine, ApprovalMachine::thisMac());
    EXPECT_EQ(ClaudeSettingsEdit::title(plan.items[0].entries, u"This computer"_s), u"Quillmoor's settings on This computer"_s);
    EXPECT_EQ(plan.items[1].edit.machine.key, u"beta"_s);
    ASSERT_TRUE(plan.items[1].edit.hookReview.has_value());
    ASSERT_EQ(plan.warnings.size(), 2);
    EXPECT_EQ(plan.warnings[0], u"settings.json on bad isn’t valid JSON, so Quillmoor left it alone."_s);
    EXPECT_TRUE(plan.warnings[1].startsWith(u"Quillmoor couldn’t read Claude Code’s settings on down: "_s))
        << plan.warnings[1].toStdString();

    // The returned list holds one message for each problem, so an empty list means that the whole
    // plan went through.
    EXPECT_EQ(remove(plan), QStringList());
    EXPECT_EQ(read(file(u".claude/settings.json"_s)), plan.items[0].edit.updated.toUtf8());
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)));
    EXPECT_FALSE(QFile::exists(remotes() + u"/beta/.quillmoor/bin/quillmoor-approval-hook.py"_s));
    EXPECT_TRUE(installed.isEmpty());
    EXPECT_FALSE(defaults.contains(u"statusLineHelperCommand"_s));
    EXPECT_EQ(presence.defaults().boolean(QString::fromLatin1(AwayRelayController::kRelayKey)), false);
    ASSERT_TRUE(ClaudeCodeRemoval::undo().has_value());

    EXPECT_EQ(putBack(), QStringList());
    EXPECT_FALSE(ClaudeCodeRemoval::undo().has_value());
    // Compared byte for byte with the fixture, so a restore that only produced equivalent JSON
    // would fail here.
    EXPECT_EQ(read(file(u".claude/settings.json"_s)), fullSettings());
    EXPECT_EQ(read(remotes() + u"/beta/.claude/settings.json"_s), kHookOnly);
    EXPECT_EQ(read(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)), kAppHook);
    EXPECT_EQ(read(remotes() + u"/beta/.quillmoor/bin/quillmoor-approval-hook.py"_s), kAppHook);
    EXPECT_EQ(installed, (QSet<QString>{QString(), u"beta"_s}));
    EXPECT_EQ(StorePreferences::read(defaults, StorePreferences::statusLineHelperCommand), u"sh -c date"_s);
    EXPECT_EQ(presence.defaults().boolean(QString::fromLatin1(AwayRelayController::kRelayKey)), true);

    // Used up: a second Put Back does nothing.
    EXPECT_EQ(putBack(), QStringList());
}

TEST_F(ClaudeCodeRemovalTest, AnEditAfterTheRemovalIsLeftAsItIs) {
    installApp(home.path(), kHookOnly);
    const auto plan = scan({ApprovalMachine::thisMac()});
    ASSERT_EQ(plan.items.size(), 1);
    ASSERT_EQ(remove(plan), QStringList());
    // This text differs from what the removal wrote, so Put Back has to refuse. The hook script
    // stays away too, since settings and script are restored together or not at all.
    write(file(u".claude/settings.json"_s), "{\"mine\": true}"_ba);

    EXPECT_EQ(putBack(), QStringList{u"settings.json on This computer changed after the removal, so Quillmoor left it as it is."_s});
    EXPECT_EQ(read(file(u".claude/settings.json"_s)), "{\"mine\": true}"_ba);
    EXPECT_FALSE(QFile::exists(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)));
    // The refused attempt also spent the undo, so the second call has nothing to report.
    EXPECT_EQ(putBack(), QStringList());
}

TEST_F(ClaudeCodeRemovalTest, AFileChangedSinceTheScanIsNotWrittenAndLeavesNoUndo) {
    installApp(home.path(), kHookOnly);
    StorePreferences::write(defaults, StorePreferences::statusLineHelperCommand, u"sh -c date"_s);
    installed = {QString()};
    const auto plan = scan({ApprovalMachine::thisMac()});
    ASSERT_EQ(plan.items.size(), 1);
    // A single added newline is enough to make the file differ from the scanned text.
    write(file(u".claude/settings.json"_s), kHookOnly + "\n");

    EXPECT_EQ(remove(plan), QStringList{u"Approval hook on This computer: settings.json changed after Quillmoor looked at it. "
                                       u"Review the change again."_s});
    // The refusal comes before any side effect: file, script, install record and status line
    // command all stay, and with nothing removed there is no undo to offer.
    EXPECT_EQ(read(file(u".claude/settings.json"_s)), kHookOnly + "\n");
    EXPECT_TRUE(QFile::exists(file(u".quillmoor/bin/quillmoor-approval-hook.py"_s)));
    EXPECT_EQ(installed, QSet<QString>{QString()});
    EXPECT_TRUE(defaults.contains(u"statusLineHelperCommand"_s));
    EXPECT_FALSE(ClaudeCodeRemoval::undo().has_value());
}

}  // namespace
}  // namespace quillmoor
