/*
 * Drives ShortcutCenter against a real X server: the tests record, clear and stop chords, press
 * them with xdotool, and compare the actions that reached the handler with the registry in memory
 * and in the preferences. The fixture holds a marker chord whose arrival ends each press(), so a
 * chord that must stay silent is checked without a fixed wait. OtherGrab plays the competing
 * program, and a private bus carries the sleep signals of the wake test.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtTest/QTest>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/platform/global_hot_key.h"
#include "app/platform/system_wake.h"
#include "app/platform/x11_connection.h"
#include "core/foundation/preferences.h"
#include "core/shortcuts/key_codes.h"
#include "support/private_bus.h"
#include "support/sleep_signal.h"
#include "support/temp_home.h"
#include "other_grab.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;
using testing::OtherGrab;

// Dereferences the result unchecked, so pass only keys and modifiers that KeyCodes::combo can turn
// into a chord.
KeyCombo chord(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    return *KeyCodes::combo(key, modifiers);
}

class ShortcutCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !X11Connection::get())
            GTEST_SKIP() << "No X display: Xvfb could not start one";
        if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        // A chord of its own that marks the end of a series of presses: once it fired,
        // every press before it has been handled.
        // (Not Ctrl+Alt+F12: X servers keep Ctrl+Alt+F-keys to switch terminals.)
        auto marker = GlobalHotKey::make(chord(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier).keyCode,
                                         GlobalHotKey::kCommand | GlobalHotKey::kOption, [this] { ++m_marks; });
        ASSERT_TRUE(marker.has_value()) << marker.error();
        m_marker = std::move(*marker);
    }
    // GoogleTest runs this after a skip in SetUp too, and then there is no marker to unregister.
    void TearDown() override {
        if (m_marker)
            m_marker->unregister();
    }

    // Presses keys through the X server, as a user would, then the marker, and waits
    // until the marker arrived.
    void press(const QString& keys) {
        QProcess xdotool;
        // One xdotool run sends both chords in order: for "ctrl+alt+j" the server gets Ctrl+Alt+J
        // and then Ctrl+Alt+M.
        xdotool.start(u"xdotool"_s, {u"key"_s, keys, u"ctrl+alt+m"_s});
        ASSERT_TRUE(xdotool.waitForFinished(60'000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
        // Compares with a count and not a flag, because the marker fires once in every call: with
        // 2 marks so far, the wait ends at the third.
        const int before = m_marks;
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_marks > before; }, 60'000)) << "the marker chord never arrived";
    }

    // Declared before the preferences, so the temporary home is in place when they are built and
    // outlives them.
    testing::TempHome m_home;
    Preferences m_defaults;
    // Keeps the actions in the order they arrived, so comparing the whole list also catches an
    // extra or repeated firing.
    QList<ShortcutAction> m_fired;
    // The handler captures the fixture, so a center that holds it must not outlive the test; here
    // each center is a local of its test.
    ShortcutCenter::Handler handler() {
        return [this](ShortcutAction action) { m_fired.append(action); };
    }

private:
    std::unique_ptr<GlobalHotKey> m_marker;
    int m_marks = 0;
};

TEST_F(ShortcutCenterTest, ARecordedChordFiresFromAnyAppAndIsSaved) {
    ShortcutCenter center(m_defaults);
    center.watchWake(nullptr);
    center.start(handler());
    const KeyCombo open = chord(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(center.record(open, ShortcutAction::openQuillmoor), ShortcutOutcome::saved());
    EXPECT_EQ(center.registry().status(ShortcutAction::openQuillmoor), ShortcutStatus::active(open));
    press(u"ctrl+alt+shift+space"_s);
    EXPECT_EQ(m_fired, QList<ShortcutAction>{ShortcutAction::openQuillmoor});
    // Loads the registry afresh from the preferences, which shows that the chord was stored and
    // not only kept in memory.
    EXPECT_EQ(ShortcutRegistry::load(m_defaults).bindings.value(ShortcutAction::openQuillmoor), open);

    // The same chord again is saved without a new grab: the next one made gets the
    // number right after the probe's.
    auto probe = GlobalHotKey::make(chord(Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier).keyCode,
                                    GlobalHotKey::kCommand | GlobalHotKey::kOption, [] {});
    ASSERT_TRUE(probe.has_value());
    EXPECT_EQ(center.record(open, ShortcutAction::openQuillmoor), ShortcutOutcome::saved());
    auto next = GlobalHotKey::make(chord(Qt::Key_U, Qt::ControlModifier | Qt::AltModifier).keyCode,
                                   GlobalHotKey::kCommand | GlobalHotKey::kOption, [] {});
    ASSERT_TRUE(next.has_value());
    // With a probe number of 7, next must get 8; a new grab inside record() would have taken 8 and
    // left 9 for next.
    EXPECT_EQ((*next)->number(), (*probe)->number() + 1);
    (*probe)->unregister();
    (*next)->unregister();

    // Another action may not take it; the rules refuse a chord that would eat typing.
    EXPECT_EQ(center.record(open, ShortcutAction::nextWaitingThread),
              ShortcutOutcome::refused(u"Already used for Open Quillmoor"_s));
    EXPECT_EQ(center.record(chord(Qt::Key_Escape, Qt::ShiftModifier), ShortcutAction::nextWaitingThread).kind,
              ShortcutOutcome::Kind::refused);

    // Cleared, the chord does nothing; stopped, no chord does, and stopping twice is fine.
    const KeyCombo next1 = chord(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(center.record(next1, ShortcutAction::nextWaitingThread), ShortcutOutcome::saved());
    // The other action keeps its chord, so the presses below also show that clearing one binding
    // leaves the rest working.
    center.clear(ShortcutAction::openQuillmoor);
    EXPECT_EQ(center.registry().status(ShortcutAction::openQuillmoor), ShortcutStatus::unset());
    EXPECT_FALSE(ShortcutRegistry::load(m_defaults).bindings.contains(ShortcutAction::openQuillmoor));
    press(u"ctrl+alt+shift+space"_s);
    press(u"ctrl+alt+j"_s);
    // The first entry dates from the press before the clear. The cleared chord, pressed again,
    // added nothing, and Ctrl+Alt+J added the second.
    EXPECT_EQ(m_fired, (QList<ShortcutAction>{ShortcutAction::openQuillmoor, ShortcutAction::nextWaitingThread}));
    center.stop();
    center.stop();
    press(u"ctrl+alt+j"_s);
    // The marker belongs to the fixture and not to the center, so press() still finishes after
    // stop() while the list stays at 2.
    EXPECT_EQ(m_fired.size(), 2);
    EXPECT_FALSE(center.isRegistered(ShortcutAction::nextWaitingThread));
}

TEST_F(ShortcutCenterTest, AChordHeldElsewhereIsNotRegisteredAndTheOldOneStillFires) {
    ShortcutCenter center(m_defaults);
    center.watchWake(nullptr);
    center.start(handler());
    const KeyCombo old = chord(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(center.record(old, ShortcutAction::nextWaitingThread), ShortcutOutcome::saved());

    // The keysym of a Latin letter is its character code. Symbol and mask must name the very chord
    // recorded below, Ctrl+Alt+L, or the two grabs would not collide.
    OtherGrab other('l', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.held());
    const ShortcutOutcome outcome =
        center.record(chord(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier), ShortcutAction::nextWaitingThread);
    EXPECT_EQ(outcome, ShortcutOutcome::notRegistered());
    EXPECT_EQ(outcome.message(), u"Couldn't register this shortcut"_s);
    EXPECT_EQ(center.registry().status(ShortcutAction::nextWaitingThread), ShortcutStatus::active(old));
    // The status above only shows what the registry says; this press shows that the old grab
    // itself survived the failed change.
    press(u"ctrl+alt+j"_s);
    EXPECT_EQ(m_fired, QList<ShortcutAction>{ShortcutAction::nextWaitingThread});
}

TEST_F(ShortcutCenterTest, AChordRefusedAtStartIsTakenAfterTheMachineWakes) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection logind = bus.connect();
    ASSERT_TRUE(testing::takeLogindName(logind));
    // Listens through a connection of its own, so the signals sent on the logind connection reach
    // it by way of the bus.
    SystemWake wake(bus.connect());
    ASSERT_TRUE(wake.listening());

    // Bound in an earlier run; now another program holds it.
    const KeyCombo previous = chord(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    {
        ShortcutRegistry stored;
        stored.bindings.insert(ShortcutAction::previousWaitingThread, previous);
        stored.save(m_defaults);
    }
    // Has to be held before center.start(), or the center would get the chord at once and have
    // nothing to retry on waking.
    OtherGrab other('l', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.held());
    ShortcutCenter center(m_defaults);
    center.watchWake(&wake);
    center.start(handler());
    // A chord the user bound stays in the registry when its grab fails, which is what makes a
    // later retry possible.
    EXPECT_EQ(center.registry().status(ShortcutAction::previousWaitingThread), ShortcutStatus::notRegistered(previous));
    const QByteArray saved = *m_defaults.data(u"shortcuts"_s);

    // Asleep and awake again, with the chord free: it is taken, and nothing is saved.
    other.release();
    testing::sendPrepareForSleep(logind, true);
    // Each poll sends the wake signal again: the server may notice the closed connection a little
    // after release() returns, so a first retry can come too early.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        testing::sendPrepareForSleep(logind, false);
        return center.registry().status(ShortcutAction::previousWaitingThread).kind == ShortcutStatus::Kind::active;
    }, 60'000));
    EXPECT_EQ(*m_defaults.data(u"shortcuts"_s), saved);
    press(u"ctrl+alt+l"_s);
    EXPECT_EQ(m_fired, QList<ShortcutAction>{ShortcutAction::previousWaitingThread});
}

TEST_F(ShortcutCenterTest, TheSeededOpenChordThatCannotBeHadLeavesANote) {
    // An earlier version's user: Open moved to the suggestion, which another program holds.
    m_defaults.setValue("welcomeCompleted", true);
    ShortcutCenter center(m_defaults);
    // The constructor alone seeds the chord and its note; start() makes the grab. The other client
    // therefore steps in between the two.
    ASSERT_EQ(center.registry().upgradeNote, ShortcutUpgradeNote::openMoved);
    ASSERT_EQ(center.registry().bindings.value(ShortcutAction::openQuillmoor), KeyCombo::openSuggestion());
    // A space is the keysym of the Space key, and the three masks make it Ctrl+Alt+Shift+Space,
    // the suggested chord.
    OtherGrab other(' ', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT);
    ASSERT_TRUE(other.held());
    center.watchWake(nullptr);
    center.start(handler());
    // Unlike a chord the user bound, a seeded one that fails is dropped altogether, and the note
    // changes from openMoved to openUnregistered.
    EXPECT_EQ(center.registry().status(ShortcutAction::openQuillmoor), ShortcutStatus::unset());
    EXPECT_EQ(ShortcutRegistry::load(m_defaults).upgradeNote, ShortcutUpgradeNote::openUnregistered);

    // The note is handed out once, and stays taken in what is stored.
    EXPECT_EQ(center.takeUpgradeNote(), ShortcutUpgradeNote::openUnregistered);
    EXPECT_EQ(center.takeUpgradeNote(), std::nullopt);
    EXPECT_EQ(ShortcutRegistry::load(m_defaults).upgradeNote, std::nullopt);
}

}  // namespace
}  // namespace quillmoor
