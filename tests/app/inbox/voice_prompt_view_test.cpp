/*
 * Exercises the voice prompt page against a real store driven by a fake clock. A test puts the
 * store into a state (draft text, chosen session, listening, sending, status, error) and then
 * reads the page's widgets, or it works a widget and reads the store back. Draft, session id and
 * transcript live in the store, so a view built later, or one already open, must show the same
 * values. Copying is checked through the system clipboard together with the app's own record of
 * its last copy. The last test also saves pictures and checks the accessible text.
 */
#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/views/inbox/voice_prompt_view.h"
#include "app/controllers/inbox/voice_prompt_controller.h"
#include "app/platform/own_pasteboard.h"
#include "app/ui/dark_appearance.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "../machines/accessible_dump.h"
#include "../sources/view_pictures.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

// Reads the rows in index order, so a test can compare the whole menu at once: an extra, missing
// or reordered row fails just as a wrong label does.
QStringList choices(const QComboBox* picker) {
    QStringList list;
    for (int i = 0; i < picker->count(); ++i)
        list.append(picker->itemText(i));
    return list;
}

// Members are built in the order declared, and the store takes its environment from the clock, so
// m_clock has to stay above m_store. The destructor body runs before any member is destroyed,
// which lets settle() work on a store whose clock and home folder still exist.
class ComposerTest : public ::testing::Test {
protected:
    ComposerTest() : m_store(false, m_clock.environment()) {}
    ~ComposerTest() override { settle(m_store); }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
};

TEST_F(ComposerTest, WithoutASnapshotOnlyTheFirstChoiceAndNoSend) {
    VoicePromptView view(m_store);
    EXPECT_EQ(choices(view.picker()), QStringList{u"Choose a session"_s});
    EXPECT_FALSE(view.sendButton()->isEnabled());
    EXPECT_EQ(view.availabilityLine()->text(), u"On-device dictation. Start when you are ready."_s);
    // The view is never shown here, so isVisible() would be false for all its children.
    // isVisibleTo(&view) asks instead whether the child would appear if the view did.
    EXPECT_TRUE(view.placeholder()->isVisibleTo(&view));
    // Text set in the editor must reach the store at once, with no button pressed; the placeholder
    // goes away in the same step.
    view.draft()->setPlainText(u"typed"_s);
    EXPECT_EQ(m_store.promptDraft(), u"typed"_s);
    EXPECT_FALSE(view.placeholder()->isVisibleTo(&view));
    EXPECT_FALSE(view.sendButton()->isEnabled());  // still no session
}

TEST_F(ComposerTest, ThePickerOffersTheSessionsAndShowsTheFirstChoiceForAnUnlistedId) {
    m_store.receive(sampleSnapshot(m_clock.now, 2), std::nullopt);
    VoicePromptView view(m_store);
    EXPECT_EQ(choices(view.picker()), (QStringList{u"Choose a session"_s, u"Session 0"_s, u"Session 1"_s}));
    // QComboBox sends activated for a user's pick but not for setCurrentIndex, so the test moves
    // the index and then emits the signal by hand. Row 0 is the fixed first choice, so row 2 is
    // the second session, whose id is t1.
    view.picker()->setCurrentIndex(2);
    Q_EMIT view.picker()->activated(2);
    EXPECT_EQ(m_store.promptThreadID(), u"t1"_s);
    // An id that left the snapshot keeps its value (Send decides), shown as no choice.
    m_store.setPromptThreadID(u"gone"_s);
    EXPECT_EQ(view.picker()->currentIndex(), 0);
    EXPECT_EQ(m_store.promptThreadID(), u"gone"_s);
    // With text in the draft, Send is enabled although "gone" matches no row: the button depends
    // on an id being set, not on that id being listed.
    m_store.setPromptDraft(u"ship it"_s);
    EXPECT_TRUE(view.sendButton()->isEnabled());
}

// One row of store state followed by what the controls must show. dictateAndEditor is a single
// expectation for three widgets, the dictate button, the editor and the session picker, because
// they are enabled and disabled together.
struct ComposerCase {
    const char* name;
    QString draft;
    QString thread;
    bool listening;
    bool sending;
    bool copy;
    bool send;
    bool dictateAndEditor;
    QString dictateText;
    QString sendText;
    bool listeningLine;
};

TEST_F(ComposerTest, ControlsFollowTheDraftListeningAndSending) {
    m_store.receive(sampleSnapshot(m_clock.now, 1), std::nullopt);
    // Each row after the first changes one input of "ready". The blank draft holds three
    // whitespace characters: it counts as empty for Copy and Send, yet not for the placeholder.
    // Without a session Copy still works, since it needs just the text. Listening blocks Send but
    // leaves the dictate button enabled so that it can stop; sending locks the editor as well.
    const ComposerCase cases[] = {
        {"ready", u"hello"_s, u"t0"_s, false, false, true, true, true, u"Dictate"_s, u"Send prompt"_s, false},
        {"blank draft", u" \n\t"_s, u"t0"_s, false, false, false, false, true, u"Dictate"_s, u"Send prompt"_s, false},
        {"no session", u"hello"_s, {}, false, false, true, false, true, u"Dictate"_s, u"Send prompt"_s, false},
        {"listening", u"hello"_s, u"t0"_s, true, false, true, false, true, u"Stop dictation"_s, u"Send prompt"_s,
         true},
        {"sending", u"hello"_s, u"t0"_s, false, true, true, false, false, u"Dictate"_s, u"Sending…"_s, false},
    };
    for (const ComposerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set before the view exists, so this checks what a new view reads from the
        // store. Other tests here cover changes that arrive while a view is open.
        m_store.setPromptDraft(c.draft);
        m_store.setPromptThreadID(c.thread);
        m_store.setSendingPrompt(c.sending);
        m_store.voice().setListening(c.listening);
        VoicePromptView view(m_store);
        EXPECT_EQ(view.copyButton()->isEnabled(), c.copy);
        EXPECT_EQ(view.sendButton()->isEnabled(), c.send);
        EXPECT_EQ(view.dictateButton()->isEnabled(), c.dictateAndEditor);
        EXPECT_EQ(view.draft()->isEnabled(), c.dictateAndEditor);
        EXPECT_EQ(view.picker()->isEnabled(), c.dictateAndEditor);
        EXPECT_EQ(view.dictateButton()->text(), c.dictateText);
        EXPECT_EQ(view.dictateButton()->symbol(), c.listening ? u"stop.circle.fill"_s : u"mic"_s);
        EXPECT_EQ(view.sendButton()->text(), c.sendText);
        EXPECT_EQ(view.listeningLine()->isVisibleTo(&view), c.listeningLine);
        if (c.listeningLine) {
            EXPECT_EQ(view.listeningLine()->text(), u"Listening on this computer…"_s);
        }
        // Whitespace alone hides the placeholder.
        EXPECT_EQ(view.placeholder()->isVisibleTo(&view), c.draft.isEmpty());
        view.hide();
        // The store outlives each row's view, so both flags are cleared here and the last row does
        // not leave a send or a dictation marked as running when the fixture is torn down.
        m_store.voice().setListening(false);
        m_store.setSendingPrompt(false);
    }
}

// Status and error share one message line, and the error wins. The availability line shows when
// there is neither.
TEST_F(ComposerTest, AnErrorHidesTheStatusAndTheAvailabilityLine) {
    VoicePromptView view(m_store);
    m_store.setPromptStatus(u"Sent to Session 0."_s);
    EXPECT_EQ(view.messageLine()->text(), u"Sent to Session 0."_s);
    EXPECT_FALSE(view.availabilityLine()->isVisibleTo(&view));
    m_store.voice().setLastError(u"Microphone access was refused."_s);
    EXPECT_EQ(view.messageLine()->text(), u"Microphone access was refused."_s);
    EXPECT_EQ(view.messageLine()->palette().color(QPalette::WindowText), QuillmoorTheme::danger());
    EXPECT_FALSE(view.availabilityLine()->isVisibleTo(&view));
    // Clearing the error must bring the earlier status back with its own colour, so an error may
    // cover the status text but must not erase it.
    m_store.voice().setLastError(std::nullopt);
    EXPECT_EQ(view.messageLine()->text(), u"Sent to Session 0."_s);
    EXPECT_EQ(view.messageLine()->palette().color(QPalette::WindowText), QuillmoorPalette::mint());
    m_store.setPromptStatus(std::nullopt);
    EXPECT_FALSE(view.messageLine()->isVisibleTo(&view));
    EXPECT_TRUE(view.availabilityLine()->isVisibleTo(&view));
}

// While dictation runs, the transcript stays apart from the draft, so "heard words" does not
// disturb the editor. Pressing the button again ends listening and replaces the draft as a whole:
// the result is "heard words", not the two texts joined.
TEST_F(ComposerTest, WhileListeningTheEditorKeepsTheDraftAndStopBringsTheWords) {
    m_store.setPromptDraft(u"my draft"_s);
    VoicePromptView view(m_store);
    m_store.voice().setListening(true);
    m_store.voice().setTranscript(u"heard words"_s);
    EXPECT_EQ(view.draft()->toPlainText(), u"my draft"_s);
    view.dictateButton()->click();
    EXPECT_FALSE(m_store.voice().isListening());
    EXPECT_EQ(m_store.promptDraft(), u"heard words"_s);
    EXPECT_EQ(view.draft()->toPlainText(), u"heard words"_s);
}

TEST_F(ComposerTest, HidingThePageStopsDictation) {
    VoicePromptView view(m_store);
    // A widget gets a hide event only if it was shown before. This attribute lets show() and
    // hide() run their normal course without putting a window on the screen.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    m_store.voice().setListening(true);
    view.hide();
    EXPECT_FALSE(m_store.voice().isListening());
}

TEST_F(ComposerTest, CopyWritesTheUntrimmedDraftAsTheAppsOwnCopy) {
    m_store.setPromptDraft(u"  keep my spaces \n"_s);
    VoicePromptView view(m_store);
    // Emptied first, so that a value found after the click must have been recorded by this copy
    // and not by an earlier one.
    OwnPasteboard::changeCount().reset();
    view.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"  keep my spaces \n"_s);
    ASSERT_TRUE(OwnPasteboard::changeCount().has_value());
    // Equal counts mean the clipboard has not changed since the app recorded its own write, which
    // is how the app can recognise the content as its own.
    EXPECT_EQ(*OwnPasteboard::changeCount(), OwnPasteboard::currentChangeCount());
}

TEST_F(ComposerTest, Renders) {
    applyDarkAppearance();
    m_store.receive(sampleSnapshot(m_clock.now, 2), std::nullopt);
    m_store.setPromptThreadID(u"t0"_s);
    VoicePromptView empty(m_store);
    savePictures(empty, u"voice-prompt"_s, 440, 420);
    // Nothing asks for access on Linux: the hint says what dictation does instead.
    const auto* privacy = empty.findChild<QLabel*>(u"voicePromptPrivacy"_s);
    // A fatal check, because the next statement dereferences the pointer.
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->text(), u"Dictate uses the microphone only while you dictate and transcribes on this computer. "
                               u"Sending uses the selected session on your connected source."_s);
    m_store.setPromptDraft(u"Run the migration tests again and tell me which ones fail."_s);
    m_store.voice().setListening(true);
    // A second view on the same store, built after the draft and the listening state were set; the
    // first one stays alive beside it.
    VoicePromptView listening(m_store);
    savePictures(listening, u"voice-prompt-listening"_s, 440, 420);
    const QStringList dump = accessibleDump(listening, u"voice-prompt-listening"_s);
    EXPECT_TRUE(dumpHolds(dump, u"Voice prompt | Dictate on this computer, then review before sending."_s));
    EXPECT_TRUE(dumpHolds(dump, u"Prompt draft"_s));
    m_store.voice().setListening(false);
}

}  // namespace
