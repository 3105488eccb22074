/*
 * Tests the registry that holds one chord per action, from loading and first-time migration
 * through recording, registration results and clearing to the upgrade note. Loading uses saved
 * data when there is some, and otherwise decides between a migrated and an empty registry and
 * saves it at once. Recording checks for a refusal, then asks the registrar, and changes the
 * binding only on success. Failed registrations live in a separate unavailable set that is never
 * saved, so a loaded binding counts as active until a registration result says otherwise.
 */
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>

#include "core/foundation/json.h"
#include "core/foundation/preferences.h"
#include "core/shortcuts/shortcut_registry.h"
#include "support/temp_home.h"

using namespace Qt::StringLiterals;

namespace quillmoor::shortcut_registry_test {
namespace {

constexpr qint64 kOption = ShortcutModifiers::option;
constexpr qint64 kShift = ShortcutModifiers::shift;
constexpr qint64 kCommand = ShortcutModifiers::command;

const QString kKey = u"shortcuts"_s;
// Two chords the rules don't refuse, with different codes and the same modifiers, so tests can
// give them to different actions without a clash.
const KeyCombo kOptionCommandK(40, ShortcutModifiers(kOption | kCommand), u"K"_s);
const KeyCombo kOptionCommandJ(38, ShortcutModifiers(kOption | kCommand), u"J"_s);

// Gives an empty object both when nothing is stored and when the data is not a JSON object, so
// comparing with a filled object also proves that something was written.
QJsonObject storedObject(const Preferences& prefs) {
    const auto data = prefs.data(kKey);
    return data ? QJsonDocument::fromJson(*data).object() : QJsonObject();
}

// Counts the registration attempts and answers as told.
struct Registrar {
    // Read at each call, so a test can change the answer between two recordings with the same
    // registrar.
    bool answer = true;
    int calls = 0;
    // The returned function points back to this registrar and must not outlive it. It counts
    // refused attempts too, which lets tests prove that no attempt was made.
    std::function<bool(const KeyCombo&)> function() {
        return [this](const KeyCombo&) {
            ++calls;
            return answer;
        };
    }
};

TEST(ShortcutRegistryLoad, ExistingInstallGetsTheSuggestedOpenChordAndTheNoteWrittenAtOnce) {
    testing::TempHome home;
    {
        // These preferences are closed at the end of the block, so the second instance has to take
        // its values from the file.
        Preferences prefs;
        // This one key is enough to make the install count as an existing one.
        prefs.setValue("sshDestination", u"box"_s);
        const ShortcutRegistry registry = ShortcutRegistry::load(prefs);
        // Nothing has been registered yet. A binding reads as active as long as its action is not
        // in the unavailable set.
        EXPECT_EQ(registry.status(ShortcutAction::openQuillmoor), ShortcutStatus::active(KeyCombo::openSuggestion()));
        EXPECT_EQ(registry.upgradeNote, ShortcutUpgradeNote::openMoved);
        EXPECT_TRUE(registry.unavailable.empty());
        // Without a successful sync the file might lack the new data, and the checks on the
        // reopened settings would mean nothing.
        ASSERT_TRUE(prefs.sync());
    }
    Preferences reopened;  // read back from the settings file
    // Modifiers 14 is option 2 + shift 4 + command 8.
    const QJsonObject expected{
        {u"bindings"_s, QJsonArray{QJsonObject{
                            {u"action"_s, u"openQuillmoor"_s},
                            {u"combo"_s, QJsonObject{{u"keyCode"_s, 49}, {u"modifiers"_s, 14}, {u"key"_s, u"Space"_s}}}}}},
        {u"upgradeNote"_s, u"openMoved"_s}};
    EXPECT_EQ(storedObject(reopened), expected);
    // The second load reads the saved data and still carries the note, because loading alone
    // doesn't use it up.
    EXPECT_EQ(ShortcutRegistry::load(reopened), ShortcutRegistry::migrated(true));
}

// Demo mode is no sign of earlier use, so no chord is suggested. The empty registry is still
// written, and since load prefers stored data to the install check, keys the user sets later can't
// trigger the migration. An absent note is left out of the JSON.
TEST(ShortcutRegistryLoad, FreshInstallStartsEmptyAndStillWrites) {
    Preferences prefs = Preferences::inMemory();
    prefs.setValue("demoMode", true);
    const ShortcutRegistry registry = ShortcutRegistry::load(prefs);
    EXPECT_EQ(registry, ShortcutRegistry{});
    EXPECT_EQ(storedObject(prefs), (QJsonObject{{u"bindings"_s, QJsonArray()}}));
}

// One matching key is enough, whatever else is present. The shortcuts key itself doesn't count,
// and neither does demo mode.
TEST(ShortcutRegistryLoad, ExistingInstallIsTheWelcomeFlagOrAnyExistingUserKey) {
    const struct {
        QStringList keys;
        bool existing;
    } cases[] = {
        {{}, false},
        {{u"welcomeCompleted"_s}, true},
        {{u"inboxSeenAt"_s}, true},
        {{u"inboxClearances"_s}, true},
        {{u"focusHistory"_s}, true},
        {{u"todayPlan"_s}, true},
        {{u"weatherPlace"_s}, true},
        {{u"demoMode"_s, u"sshDestination"_s}, true},
        {{u"demoMode"_s, u"shortcuts"_s}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutRegistry::isExistingInstall(c.keys), c.existing) << c.keys.join(u',').toStdString();
}

// The value is a string rather than data, so it is not read even though its text would be valid
// JSON. The welcome flag then leads to a normal migration, which overwrites the string.
TEST(ShortcutRegistryLoad, TextUnderTheKeyCountsAsAbsentAndIsReplaced) {
    Preferences prefs = Preferences::inMemory();
    prefs.setValue("shortcuts", u"{\"bindings\":[]}"_s);
    prefs.setValue("welcomeCompleted", true);
    EXPECT_EQ(ShortcutRegistry::load(prefs), ShortcutRegistry::migrated(true));
    ASSERT_TRUE(prefs.data(kKey).has_value());
    EXPECT_EQ(storedObject(prefs).value(u"upgradeNote"_s), u"openMoved"_s);
}

// Data that is present but can't be decoded is different from absent data: the welcome flag no
// longer leads to a migration, and the stored bytes are kept instead of being replaced by an empty
// registry. The three samples fail as JSON, by the type of the bindings, and by the type of the
// whole value.
TEST(ShortcutRegistryLoad, UnreadableDataGivesAnEmptyRegistryAndStaysUntouched) {
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray(R"({"bindings": {}})"), QByteArray("[]")}) {
        Preferences prefs = Preferences::inMemory();
        prefs.setData("shortcuts", bytes);
        prefs.setValue("welcomeCompleted", true);
        EXPECT_EQ(ShortcutRegistry::load(prefs), ShortcutRegistry{}) << bytes.constData();
        EXPECT_EQ(prefs.data(kKey), bytes);
    }
}

// Of the eight entries two survive. An unknown action, a second chord for the same action, a
// missing combo, the code 70000 above the limit of 65535, and the entries that are no objects are
// each dropped without failing the rest. An unknown note is dropped in the same way.
TEST(ShortcutRegistryDecode, KeepsTheReadableBindingsAndTheFirstPerAction) {
    const QByteArray stored = R"({"bindings": [
        {"action": "nextWaitingThread", "combo": {"keyCode": 40, "modifiers": 10, "key": "K"}},
        {"action": "openEverything", "combo": {"keyCode": 1, "modifiers": 8}},
        {"action": "previousWaitingThread", "combo": {"keyCode": 38, "modifiers": 10}},
        {"action": "nextWaitingThread", "combo": {"keyCode": 2, "modifiers": 8}},
        {"action": "openQuillmoor"},
        {"action": "openQuillmoor", "combo": {"keyCode": 70000}},
        null, 7],
        "upgradeNote": "somethingNew"})";
    const auto decoded = json::decode<ShortcutRegistry>(stored, json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value());
    ShortcutRegistry expected;
    expected.bindings.insert(ShortcutAction::nextWaitingThread, kOptionCommandK);
    expected.bindings.insert(ShortcutAction::previousWaitingThread, kOptionCommandJ);
    EXPECT_EQ(*decoded, expected);
    // The expected binding is labelled J, but equality ignores labels. The stored entry had none
    // and 38 is not a named key, so the label is empty.
    EXPECT_EQ(decoded->bindings.value(ShortcutAction::previousWaitingThread).key, QString());

    // A mistyped, null or missing note leaves the note unset and is no error, and the bindings may
    // be missing as well.
    for (const char* note : {R"({"upgradeNote": 3})", R"({"upgradeNote": null})", R"({})"}) {
        const auto other = json::decode<ShortcutRegistry>(note, json::KeyStyle::Exact);
        ASSERT_TRUE(other.has_value()) << note;
        EXPECT_EQ(other->upgradeNote, std::nullopt) << note;
    }
}

TEST(ShortcutRegistrySave, RoundTripsBindingsInActionOrderWithoutTheUnavailableSet) {
    Preferences prefs = Preferences::inMemory();
    ShortcutRegistry registry;
    // Inserted in reverse so that the check on the written order means something: the array
    // follows the order of the actions, not of insertion.
    registry.bindings.insert(ShortcutAction::previousWaitingThread, kOptionCommandJ);
    registry.bindings.insert(ShortcutAction::openQuillmoor, KeyCombo::openSuggestion());
    registry.upgradeNote = ShortcutUpgradeNote::openUnregistered;
    registry.unavailable.insert(ShortcutAction::previousWaitingThread);
    registry.save(prefs);

    const QJsonArray bindings = storedObject(prefs).value(u"bindings"_s).toArray();
    // The entries are read by index next, so a wrong size must stop the test.
    ASSERT_EQ(bindings.size(), 2);
    EXPECT_EQ(bindings[0].toObject().value(u"action"_s), u"openQuillmoor"_s);
    EXPECT_EQ(bindings[1].toObject().value(u"action"_s), u"previousWaitingThread"_s);
    EXPECT_FALSE(storedObject(prefs).contains(u"unavailable"_s));

    ShortcutRegistry expected = registry;
    // Whether a chord could be registered is only known while running, so the loaded registry is
    // expected without the mark.
    expected.unavailable.clear();
    const ShortcutRegistry loaded = ShortcutRegistry::load(prefs);
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.bindings.value(ShortcutAction::previousWaitingThread).key, u"J"_s);
}

// A refusal is decided before the registrar is asked, so a refused chord never reaches it and the
// existing bindings stay as they were.
TEST(ShortcutRegistryRecord, RefusesARuleOrAChordHeldByAnotherActionEvenWhenUnregistered) {
    ShortcutRegistry registry;
    Registrar registrar;
    ASSERT_EQ(registry.record(kOptionCommandK, ShortcutAction::nextWaitingThread, registrar.function()),
              ShortcutOutcome::saved());

    const QString used = u"Already used for Next waiting thread"_s;
    EXPECT_EQ(registry.record(kOptionCommandK, ShortcutAction::previousWaitingThread, registrar.function()),
              ShortcutOutcome::refused(used));
    // The binding stays in place with a mark, so its chord remains taken and other actions still
    // can't have it.
    registry.setRegistered(ShortcutAction::nextWaitingThread, false);
    ASSERT_EQ(registry.status(ShortcutAction::nextWaitingThread), ShortcutStatus::notRegistered(kOptionCommandK));
    // The clash is found by code and modifiers, so a missing label can't hide it.
    const KeyCombo unlabelled(40, ShortcutModifiers(kOption | kCommand), QString());
    EXPECT_EQ(registry.refusal(unlabelled, ShortcutAction::previousWaitingThread), used);
    // The action's own binding is no conflict.
    EXPECT_EQ(registry.refusal(kOptionCommandK, ShortcutAction::nextWaitingThread), std::nullopt);

    const KeyCombo escape(53, ShortcutModifiers(), u"Esc"_s);
    const ShortcutOutcome refused = registry.record(escape, ShortcutAction::openQuillmoor, registrar.function());
    EXPECT_EQ(refused.message(), u"Esc backs out of things everywhere"_s);
    // The one call is the first, successful recording. The clash and the Esc rule were both
    // refused without one.
    EXPECT_EQ(registrar.calls, 1);
    EXPECT_EQ(registry.status(ShortcutAction::openQuillmoor), ShortcutStatus::unset());
}

// Recording the chord an action already holds needs no new registration while it is active. Once
// it is marked as not registered, the same call tries again, and success removes the mark.
TEST(ShortcutRegistryRecord, SameActiveChordSavesWithoutRegisteringButAnUnregisteredOneIsRetried) {
    ShortcutRegistry registry;
    Registrar registrar;
    registry.record(kOptionCommandK, ShortcutAction::nextWaitingThread, registrar.function());
    ASSERT_EQ(registrar.calls, 1);

    EXPECT_EQ(registry.record(kOptionCommandK, ShortcutAction::nextWaitingThread, registrar.function()),
              ShortcutOutcome::saved());
    // Still 1: the second recording was saved without a call.
    EXPECT_EQ(registrar.calls, 1);

    registry.setRegistered(ShortcutAction::nextWaitingThread, false);
    EXPECT_EQ(registry.record(kOptionCommandK, ShortcutAction::nextWaitingThread, registrar.function()),
              ShortcutOutcome::saved());
    EXPECT_EQ(registrar.calls, 2);
    EXPECT_EQ(registry.status(ShortcutAction::nextWaitingThread), ShortcutStatus::active(kOptionCommandK));
}

// The registrar is asked for J before K is given up, so a failure leaves K bound and active.
TEST(ShortcutRegistryRecord, FailedRegistrationKeepsTheOldBinding) {
    ShortcutRegistry registry;
    Registrar registrar;
    registry.record(kOptionCommandK, ShortcutAction::nextWaitingThread, registrar.function());
    registrar.answer = false;
    const ShortcutOutcome outcome = registry.record(kOptionCommandJ, ShortcutAction::nextWaitingThread,
                                                    registrar.function());
    EXPECT_EQ(outcome, ShortcutOutcome::notRegistered());
    EXPECT_EQ(outcome.message(), u"Couldn't register this shortcut"_s);
    EXPECT_EQ(registry.status(ShortcutAction::nextWaitingThread), ShortcutStatus::active(kOptionCommandK));
    // Only a problem has a message to show.
    EXPECT_EQ(ShortcutOutcome::saved().message(), std::nullopt);
}

// A migrated Open chord that fails to register leaves the note saying Open has no shortcut.
// Recording one for Open makes that untrue, so the note changes back, while recording for another
// action must leave it alone.
TEST(ShortcutRegistryRecord, RecordingOpenTurnsTheUnregisteredNoteBackIntoMoved) {
    ShortcutRegistry registry = ShortcutRegistry::migrated(true);
    registry.setRegistered(ShortcutAction::openQuillmoor, false);
    ASSERT_EQ(registry.upgradeNote, ShortcutUpgradeNote::openUnregistered);

    Registrar registrar;
    registry.record(kOptionCommandJ, ShortcutAction::nextWaitingThread, registrar.function());
    EXPECT_EQ(registry.upgradeNote, ShortcutUpgradeNote::openUnregistered);
    registry.record(kOptionCommandK, ShortcutAction::openQuillmoor, registrar.function());
    EXPECT_EQ(registry.upgradeNote, ShortcutUpgradeNote::openMoved);
}

// The binding is dropped here rather than marked because three things hold together: the action is
// Open, its chord is still the suggested one, and the note says it moved. With no binding left,
// there is nothing to mark as unavailable.
TEST(ShortcutRegistryRegistered, MigratedOpenChordThatFailsIsDroppedForTheNote) {
    ShortcutRegistry registry = ShortcutRegistry::migrated(true);
    registry.setRegistered(ShortcutAction::openQuillmoor, false);
    EXPECT_EQ(registry.status(ShortcutAction::openQuillmoor), ShortcutStatus::unset());
    EXPECT_EQ(registry.upgradeNote, ShortcutUpgradeNote::openUnregistered);
    EXPECT_TRUE(registry.unavailable.empty());
}

// Takes away one of those conditions at a time. A chord other than the suggested one, or a
// registry without the note, keeps its binding and gets the mark instead.
TEST(ShortcutRegistryRegistered, OtherFailuresMarkTheBindingNotRegistered) {
    ShortcutRegistry moved = ShortcutRegistry::migrated(true);
    // Replaces the suggested chord from the migration, as each action holds one binding.
    moved.bindings.insert(ShortcutAction::openQuillmoor, kOptionCommandK);
    moved.setRegistered(ShortcutAction::openQuillmoor, false);
    EXPECT_EQ(moved.status(ShortcutAction::openQuillmoor), ShortcutStatus::notRegistered(kOptionCommandK));
    EXPECT_EQ(moved.upgradeNote, ShortcutUpgradeNote::openMoved);

    // Without the note the suggested chord is kept as not registered too.
    ShortcutRegistry plain;
    plain.bindings.insert(ShortcutAction::openQuillmoor, KeyCombo::openSuggestion());
    plain.setRegistered(ShortcutAction::openQuillmoor, false);
    EXPECT_EQ(plain.status(ShortcutAction::openQuillmoor), ShortcutStatus::notRegistered(KeyCombo::openSuggestion()));

    // An action without a binding is never marked.
    plain.setRegistered(ShortcutAction::nextWaitingThread, false);
    EXPECT_FALSE(plain.unavailable.contains(ShortcutAction::nextWaitingThread));

    // A later success removes the mark again without touching the binding.
    plain.setRegistered(ShortcutAction::openQuillmoor, true);
    EXPECT_EQ(plain.status(ShortcutAction::openQuillmoor), ShortcutStatus::active(KeyCombo::openSuggestion()));
}

// One action starts out active and the other marked as not registered, so clearing both shows that
// a mark goes together with its binding. The note has its own life and ends only when it is taken.
TEST(ShortcutRegistry, ClearRemovesBindingAndMarkButLeavesTheNote) {
    ShortcutRegistry registry = ShortcutRegistry::migrated(true);
    registry.setRegistered(ShortcutAction::openQuillmoor, true);
    registry.bindings.insert(ShortcutAction::nextWaitingThread, kOptionCommandK);
    registry.setRegistered(ShortcutAction::nextWaitingThread, false);
    registry.clear(ShortcutAction::nextWaitingThread);
    registry.clear(ShortcutAction::openQuillmoor);
    EXPECT_TRUE(registry.bindings.isEmpty());
    EXPECT_TRUE(registry.unavailable.empty());
    EXPECT_EQ(registry.upgradeNote, ShortcutUpgradeNote::openMoved);
}

TEST(ShortcutRegistry, TheUpgradeNoteIsHandedOutOnce) {
    ShortcutRegistry registry = ShortcutRegistry::migrated(true);
    // Taking the note also removes it from the registry, so the second call comes back empty and
    // the user isn't told twice.
    EXPECT_EQ(registry.takeUpgradeNote(), ShortcutUpgradeNote::openMoved);
    EXPECT_EQ(registry.takeUpgradeNote(), std::nullopt);
    EXPECT_EQ(ShortcutRegistry::migrated(false), ShortcutRegistry{});
}

TEST(ShortcutUpgradeNote, TextsWithMacAndLinuxKeyNames) {
    // Starts with a space because it is appended to a finished sentence in both Mac texts.
    const QString common =
        u" Control-Option-Tab no longer opens the next session that needs you, because VoiceOver uses Control-Option."_s;
    EXPECT_EQ(text(ShortcutUpgradeNote::openMoved),
              u"Open Quillmoor is now Option-Shift-Command-Space. Option-Command-O now belongs to Prompter."_s + common);
    EXPECT_EQ(text(ShortcutUpgradeNote::openUnregistered),
              u"Open Quillmoor has no shortcut: Option-Shift-Command-Space couldn’t be registered. "
              u"Option-Command-O now belongs to Prompter."_s +
                  common);
    // The Linux text names chords in the Linux order, so Control-Option-Tab becomes Alt+Super+Tab,
    // and it speaks of a screen reader in general because VoiceOver belongs to Apple's systems.
    EXPECT_EQ(linuxText(ShortcutUpgradeNote::openMoved),
              u"Open Quillmoor is now Ctrl+Alt+Shift+Space. Ctrl+Alt+O now belongs to Prompter. Alt+Super+Tab no "
              u"longer opens the next session that needs you, because a screen reader uses Alt+Super."_s);
    // This raw name is what the saved JSON holds under upgradeNote, so it has to stay the same for
    // stored notes to be read back.
    EXPECT_EQ(toRaw(ShortcutUpgradeNote::openUnregistered), u"openUnregistered"_s);
    EXPECT_EQ(shortcutUpgradeNoteFromRaw(u"openMoved"), ShortcutUpgradeNote::openMoved);
}

}  // namespace
}  // namespace quillmoor::shortcut_registry_test
