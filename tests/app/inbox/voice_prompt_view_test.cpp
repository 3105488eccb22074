#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QPlainTextEdit>

#include "app/media/voice_prompt_controller.h"
#include "app/inbox/voice_prompt_view.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/quillmoor_buttons.h"
#include "../store/store_test_support.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;
using namespace Qt::StringLiterals;

namespace {

class ComposerTest : public ::testing::Test {
protected:
    ComposerTest() : m_store(false, m_clock.environment()) {}
    ~ComposerTest() override { settle(m_store); }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
};

TEST_F(ComposerTest, ShowsTheDictationStateAndTheDraft) {
    VoicePromptView view(m_store);
    EXPECT_EQ(view.statusText(), u"On-device dictation. Start when you are ready."_s);
    EXPECT_EQ(view.dictateButton()->text(), u"Dictate"_s);
    view.draft()->setPlainText(u"typed"_s);
    EXPECT_EQ(m_store.promptDraft(), u"typed"_s);
    m_store.voice().setLastError(u"Dictation ended: gone"_s);
    EXPECT_EQ(view.errorText(), u"Dictation ended: gone"_s);

    QPalette dark = view.palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(28, 28, 28));
    dark.setColor(QPalette::Text, Qt::white);
    view.setPalette(dark);
    view.setAutoFillBackground(true);
    view.resize(440, 240);
    QDir().mkpath(QString::fromUtf8(QUILLMOOR_GALLERY_DIR));
    view.grab().save(QString::fromUtf8(QUILLMOOR_GALLERY_DIR) + u"/voice-prompt.png"_s);
}

TEST_F(ComposerTest, SendWhileListeningEndsDictationAndLeavesTheWordsForReview) {
    VoicePromptView view(m_store);
    m_store.voice().setTranscript(u"heard words"_s);
    m_store.voice().setListening(true);
    EXPECT_EQ(view.draft()->toPlainText(), u"heard words"_s);
    EXPECT_TRUE(view.draft()->isReadOnly());
    EXPECT_EQ(view.dictateButton()->text(), u"Stop"_s);
    view.sendButton()->click();
    EXPECT_FALSE(m_store.voice().isListening());
    EXPECT_EQ(m_store.promptDraft(), u"heard words"_s);
    EXPECT_FALSE(m_store.sendingPrompt());
    EXPECT_FALSE(view.draft()->isReadOnly());
}

}  // namespace
