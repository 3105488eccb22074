/*
 * Sends key events straight to widgets and checks what ShortcutRecorder and ShortcutsSettingsGroup
 * make of them: which chords are saved, which are refused, and what the rows then show. A
 * recording begins with start() or a click on a row's main button. A saved chord, plain Esc,
 * Clear, stop() or hiding the group ends it, while a refused chord leaves it open. Behind both
 * stands a ShortcutCenter that grabs its chords on the X server, so another client's grab can make
 * one fail.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include "app/controllers/shortcuts/shortcut_center.h"
#include "app/controllers/shortcuts/shortcut_recorder.h"
#include "app/platform/x11_connection.h"
#include "app/views/shortcuts/shortcuts_settings_group.h"
#include "app/ui/dark_appearance.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/foundation/preferences.h"
#include "core/shortcuts/key_codes.h"
#include "../sources/view_pictures.h"
#include "support/temp_home.h"
#include "other_grab.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

// A field that counts the key presses that reach it.
class CountingField : public QLineEdit {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Counted before QLineEdit sees the event, so a key the field has no use for counts too.
        ++presses;
        QLineEdit::keyPressEvent(event);
    }
};

class ShortcutRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !X11Connection::get())
            GTEST_SKIP() << "No X display: Xvfb could not start one";
        // Built here and not as a plain member, so a run without a display skips before there is a
        // center; TearDown allows for the null pointer.
        m_center = std::make_unique<ShortcutCenter>(m_defaults);
        m_center->watchWake(nullptr);
        // The handler can be empty because no test here presses a chord through the X server; they
        // look at the registry and the texts instead.
        m_center->start([](ShortcutAction) {});
    }
    void TearDown() override {
        if (m_center)
            m_center->stop();
    }

    // A press as the app's window hands it on: the shortcut check first, then the key.
    void type(QWidget& target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        // sendEvent delivers within the call, so results can be checked as soon as type() returns,
        // and the target needs neither focus nor a place on the screen.
        QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
        QApplication::sendEvent(&target, &override);
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(&target, &release);
    }

    testing::TempHome m_home;
    Preferences m_defaults;
    // Declared last, so it is destroyed before the preferences it was built with.
    std::unique_ptr<ShortcutCenter> m_center;
};

TEST_F(ShortcutRecorderTest, KeysRecordChordsWhileNoViewSeesThem) {
    // The recorder is never given this field, so the count of zero below means that presses are
    // held back even from a widget it does not know.
    CountingField field;
    ShortcutRecorder recorder;
    const ShortcutAction next = ShortcutAction::nextWaitingThread;
    const QString typesRule = u"Add Ctrl, Alt or Super so the key still types"_s;
    // The rows run in order within one recording. The lone modifier comes first, before a refusal
    // has left a message, and Ctrl+K comes last, because saving ends the recording. For example,
    // plain A leaves it open with typesRule as the message, and Ctrl+K closes it with none.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool stillRecording;
        std::optional<QString> message;
    } presses[] = {
        {"a modifier alone is no chord yet", Qt::Key_Control, Qt::ControlModifier, true, std::nullopt},
        {"Shift-Esc is refused like any chord", Qt::Key_Escape, Qt::ShiftModifier, true, typesRule},
        {"a plain key is refused", Qt::Key_A, {}, true, typesRule},
        {"Super+Alt+S switches the screen reader", Qt::Key_S, Qt::MetaModifier | Qt::AltModifier, true,
         u"GNOME and Xfce turn the Orca screen reader on and off with Super+Alt+S"_s},
        {"Ctrl+Alt+Delete is the desktop's", Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, true,
         u"GNOME, KDE Plasma and Xfce log out or lock the screen with Ctrl+Alt+Delete"_s},
        {"Ctrl+K is saved, with its warning kept for the row", Qt::Key_K, Qt::ControlModifier, false, std::nullopt},
    };
    recorder.start(next, *m_center);
    for (const auto& p : presses) {
        type(field, p.key, p.modifiers);
        EXPECT_EQ(recorder.recording().has_value(), p.stillRecording) << p.name;
        EXPECT_EQ(recorder.message(next), p.message) << p.name;
    }
    EXPECT_EQ(field.presses, 0) << "a press reached a view while recording";
    const KeyCombo ctrlK = *KeyCodes::combo(Qt::Key_K, Qt::ControlModifier);
    // The status is active and not merely bound, so the chord went through the recorder into the
    // center and was grabbed.
    EXPECT_EQ(m_center->registry().status(next), ShortcutStatus::active(ctrlK));

    // Idle again, keys reach the views.
    type(field, Qt::Key_B);
    EXPECT_EQ(field.presses, 1);

    // Esc alone cancels without a message and records nothing.
    recorder.start(ShortcutAction::previousWaitingThread, *m_center);
    // Esc cancels only without modifiers; with Shift it was judged as a chord above, and refused.
    type(field, Qt::Key_Escape);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(recorder.message(ShortcutAction::previousWaitingThread), std::nullopt);
    EXPECT_EQ(m_center->registry().status(ShortcutAction::previousWaitingThread), ShortcutStatus::unset());

    // Moving the recording to another action keeps the first one's message.
    recorder.start(ShortcutAction::previousWaitingThread, *m_center);
    type(field, Qt::Key_A);
    recorder.start(ShortcutAction::openQuillmoor, *m_center);
    EXPECT_EQ(recorder.recording(), ShortcutAction::openQuillmoor);
    EXPECT_EQ(recorder.message(ShortcutAction::previousWaitingThread), typesRule);
    recorder.stop();
    // Still the one press of B: the Esc and the A typed during the later recordings did not get
    // through.
    EXPECT_EQ(field.presses, 1);
}

TEST_F(ShortcutRecorderTest, TheGroupShowsEachRowsChordSuggestionNotesAndHint) {
    // False asks for the ordinary group; true gives the self-check render that the upgrade note
    // test uses.
    ShortcutsSettingsGroup group(*m_center, false);
    group.show();
    const QString hint = u"Pressed it and nothing happened? Another app may use it."_s;
    const QString caption = u"These work from any app. Click a shortcut, then press the keys; Esc cancels."_s;
    // The whole list is compared, so order counts: each row gives its name and then its buttons,
    // only the Open row has a suggestion, and the caption closes the group.
    EXPECT_EQ(group.texts(), (QStringList{u"Open Quillmoor"_s, u"Use Ctrl+Alt+Shift+Space"_s, u"Record shortcut"_s,
                                          u"Next waiting thread"_s, u"Record shortcut"_s,
                                          u"Previous waiting thread"_s, u"Record shortcut"_s, caption}));

    // The suggestion is taken at once; the main button then shows it, with Clear and the hint.
    group.suggestionButton(ShortcutAction::openQuillmoor)->click();
    // Takes the first row only. The suggestion text is gone and Clear and the hint have come in,
    // so the row now has four texts instead of three.
    EXPECT_EQ(group.texts().mid(0, 4),
              (QStringList{u"Open Quillmoor"_s, u"Ctrl+Alt+Shift+Space"_s, u"Clear"_s, hint}));

    // Recording shows "Press keys…"; Ctrl+K is saved and its warning shown under the row.
    group.mainButton(ShortcutAction::nextWaitingThread)->click();
    EXPECT_EQ(group.recorder().recording(), ShortcutAction::nextWaitingThread);
    EXPECT_EQ(group.mainButton(ShortcutAction::nextWaitingThread)->text(), u"Press keys…"_s);
    type(*group.mainButton(ShortcutAction::nextWaitingThread), Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(group.recorder().recording(), std::nullopt);
    // A warning goes with a chord that was saved, unlike a refusal: the recording is over and the
    // button shows the new chord.
    EXPECT_EQ(group.notes(ShortcutAction::nextWaitingThread),
              QStringList{u"Quillmoor's panel uses Ctrl+K for search"_s});
    EXPECT_EQ(group.mainButton(ShortcutAction::nextWaitingThread)->text(), u"Ctrl+K"_s);

    // Clear ends a recording and removes the chord.
    group.mainButton(ShortcutAction::openQuillmoor)->click();
    // The Clear button belongs to a different row from the one being recorded: Open is waiting for
    // keys, and Clear on the next-thread row still ends that.
    group.clearButton(ShortcutAction::nextWaitingThread)->click();
    EXPECT_EQ(group.recorder().recording(), std::nullopt);
    EXPECT_EQ(m_center->registry().status(ShortcutAction::nextWaitingThread), ShortcutStatus::unset());

    // Hiding the group ends a recording.
    group.mainButton(ShortcutAction::previousWaitingThread)->click();
    group.hide();
    EXPECT_EQ(group.recorder().recording(), std::nullopt);
}

// Print types nothing: alone or with Shift or Alt it is saved, and the row says which
// desktops take it for screenshots.
TEST_F(ShortcutRecorderTest, PrintIsSavedWithTheDesktopsScreenshotWarning) {
    ShortcutsSettingsGroup group(*m_center, false);
    group.show();
    const ShortcutAction next = ShortcutAction::nextWaitingThread;
    // The rows all record for the same action, so each chord replaces the one before it. The last
    // two send different keys and expect the same text and note.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString shown;
        QString note;
    } cases[] = {
        {Qt::Key_Print, Qt::NoModifier, u"Print"_s, u"GNOME, KDE Plasma and Xfce take a screenshot with Print"_s},
        {Qt::Key_Print, Qt::ShiftModifier, u"Shift+Print"_s,
         u"GNOME, KDE Plasma and Xfce take a screenshot with Shift+Print"_s},
        // X names the key Sys_Req while Alt is held.
        {Qt::Key_SysReq, Qt::AltModifier, u"Alt+Print"_s,
         u"GNOME and Xfce take a screenshot of the window with Alt+Print"_s},
        {Qt::Key_Print, Qt::AltModifier, u"Alt+Print"_s, u"GNOME and Xfce take a screenshot of the window with Alt+Print"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        group.mainButton(next)->click();
        ASSERT_EQ(group.recorder().recording(), next);
        type(*group.mainButton(next), c.key, c.modifiers);
        EXPECT_EQ(group.recorder().recording(), std::nullopt);
        EXPECT_EQ(group.mainButton(next)->text(), c.shown);
        // value(0) gives an empty string when the row has no notes, so a missing warning fails the
        // comparison instead of reading outside the list.
        EXPECT_EQ(group.notes(next).value(0), c.note);
        const auto status = m_center->registry().status(next);
        // Always built from Key_Print: for the Key_SysReq row the registry must hold the same
        // chord as for Print with Alt, or one key would be stored in two forms.
        EXPECT_EQ(status, ShortcutStatus::active(*KeyCodes::combo(Qt::Key_Print, c.modifiers)));
    }
}

TEST_F(ShortcutRecorderTest, AChordThatFailedAtStartShowsItsNoteOnce) {
    // Stops the fixture's center first, so that only the one built below acts on the bindings
    // stored here.
    m_center->stop();
    // Bound in an earlier run; now another program holds it.
    ShortcutRegistry stored;
    stored.bindings.insert(ShortcutAction::nextWaitingThread,
                           *KeyCodes::combo(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier));
    stored.save(m_defaults);
    // Grabbed before center.start(), so that the failure comes from starting with a stored chord
    // and not from recording one.
    testing::OtherGrab other('j', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    ASSERT_TRUE(other.held());
    ShortcutCenter center(m_defaults);
    center.watchWake(nullptr);
    center.start([](ShortcutAction) {});
    ShortcutsSettingsGroup group(center, false);
    group.show();
    const QString failed = u"Couldn't register this shortcut"_s;
    EXPECT_EQ(group.notes(ShortcutAction::nextWaitingThread), QStringList{failed});
    // The same sentence from a recording is not repeated.
    group.recorder().show(ShortcutOutcome::notRegistered(), ShortcutAction::nextWaitingThread);
    // The sentence now has two sources, the registry's status and the recorder's message, and the
    // row must still list it once.
    EXPECT_EQ(group.notes(ShortcutAction::nextWaitingThread), QStringList{failed});
    // mid(3, 5) skips the Open row's name, suggestion and record button, then takes the five texts
    // of the next row, where the failure stands above the hint.
    EXPECT_EQ(group.texts().mid(3, 5),
              (QStringList{u"Next waiting thread"_s, u"Ctrl+Alt+J"_s, u"Clear"_s, failed,
                           u"Pressed it and nothing happened? Another app may use it."_s}));
    center.stop();
}

TEST_F(ShortcutRecorderTest, TheUpgradeNoteShowsAtTheFirstShowingOnly) {
    applyDarkAppearance();
    m_center->stop();
    // Destroyed before the stored registry is removed, so the new center is the only one working
    // on these preferences when it reads them.
    m_center.reset();
    // An earlier version's user, whose registry this version has not written yet.
    m_defaults.remove(u"shortcuts"_s);
    m_defaults.setValue("welcomeCompleted", true);
    ShortcutCenter center(m_defaults);
    center.watchWake(nullptr);
    // The note is there from construction. This center is started only near the end, so the checks
    // of the note involve no grab.
    ASSERT_EQ(center.registry().upgradeNote, ShortcutUpgradeNote::openMoved);

    // A self-check render neither takes nor shows it.
    {
        ShortcutsSettingsGroup diagnostic(center, true);
        diagnostic.show();
        // contains() matches whole strings, so the "Record shortcut" buttons do not count;
        // "Record" alone is the button beside the note.
        EXPECT_FALSE(diagnostic.texts().contains(u"Record"_s));
        EXPECT_EQ(center.registry().upgradeNote, ShortcutUpgradeNote::openMoved);
    }
    {
        ShortcutsSettingsGroup first(center, false);
        // Takes the place of show() for this group: the checks below expect the note to be on view
        // and already taken.
        testing::savePictures(first, u"shortcut-settings-upgrade"_s, 560);
        const QStringList texts = first.texts();
        ASSERT_GE(texts.size(), 2);
        EXPECT_EQ(texts[0], linuxText(ShortcutUpgradeNote::openMoved));
        EXPECT_EQ(texts[1], u"Record"_s);
        // The note has left the preferences while this group still displays it, so the second
        // group finds none to show.
        EXPECT_EQ(ShortcutRegistry::load(m_defaults).upgradeNote, std::nullopt);
        first.noteRecordButton()->click();
        // The note is about the Open chord, so its button must start a recording for that action.
        EXPECT_EQ(first.recorder().recording(), ShortcutAction::openQuillmoor);
        first.recorder().stop();
    }
    ShortcutsSettingsGroup second(center, false);
    second.show();
    EXPECT_NE(second.texts().first(), linuxText(ShortcutUpgradeNote::openMoved));

    // A row that is being recorded, with a refused chord's message under it.
    center.start([](ShortcutAction) {});
    second.mainButton(ShortcutAction::previousWaitingThread)->click();
    // A bare press, without the shortcut check and the release that type() adds. Plain A is
    // refused, so the row stays in recording with its message for the picture.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(second.mainButton(ShortcutAction::previousWaitingThread), &press);
    testing::savePictures(second, u"shortcut-settings-recording"_s, 560);
    // The refused key left the recording open, so it is ended by hand before the center stops.
    second.recorder().stop();
    center.stop();
}

}  // namespace
}  // namespace quillmoor
