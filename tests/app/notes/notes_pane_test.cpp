/*
 * Drives a NotesPane through its own editor and button, with a real NotesController behind it and
 * a sink that holds each save until the test answers it. Text put in the editor becomes the
 * controller's draft, sending hands it to the sink, and the held callback's true or false decides
 * whether the editor is cleared or a failure is reported. The fixture shares one panel, view
 * context and fake clock among these parts. A test calls open() to build the pane, after setting
 * up anything that must be there from the start.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/controllers/notes/notes_controller.h"
#include "app/views/notes/notes_pane.h"
#include "app/platform/notes_sink.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/view_environment.h"
#include "core/foundation/preferences.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Holds each write until the test answers it.
class PaneHeldNotesSink final : public NotesSink {
public:
    using NotesSink::NotesSink;
    // Unanswered saves, oldest first. The size tells how many saves are waiting, and
    // takeFirst()(true) answers the oldest as a success.
    QList<std::function<void(bool)>> answers;
    void file(const QuickNote&, const QString&, std::function<void(bool)> done) override {
        answers.append(std::move(done));
    }
};

class NotesPaneTest : public ::testing::Test {
protected:
    testing::TempHome m_home;
    Preferences m_defaults = Preferences::inMemory();
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(1000);
    std::shared_ptr<PaneHeldNotesSink> m_sink = std::make_shared<PaneHeldNotesSink>(m_home.path());
    // Uses the preferences, sink and timers above, so it must stay declared after them. The clock
    // it is given reads the same fake timers, which keeps time under the test's control.
    std::unique_ptr<NotesController> m_notes =
        std::make_unique<NotesController>(m_defaults, m_sink, m_timers, [this] { return m_timers->now(); });
    QWidget m_panel;
    ViewContext m_context;
    NotesPane* m_pane = nullptr;

    void SetUp() override { ViewContext::attach(&m_panel, &m_context); }
    // The pane goes while the controller and panel it was given still exist. Its deletion also
    // takes it off the panel's child list, so the panel doesn't delete it again.
    void TearDown() override { delete m_pane; }

    NotesPane& open() {
        m_pane = new NotesPane(*m_notes, &m_panel);
        m_panel.resize(560, 320);
        m_pane->resize(560, 320);
        // Lays the widgets out as if shown, without a window appearing.
        m_panel.setAttribute(Qt::WA_DontShowOnScreen);
        m_panel.show();
        m_pane->show();
        QCoreApplication::processEvents();
        return *m_pane;
    }

    void picture(const QString& name) {
        for (const qreal dpr : {1.0, 2.0}) {
            // The image is sized in device pixels: 560x320 at a ratio of 2 needs 1120x640.
            QImage image(m_panel.size() * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(QuillmoorTheme::notch());
            // Drawing the children without the window background keeps the fill from the line
            // above behind them.
            m_panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(testing::pictureFolder() + u"/notes-pane-%1@%2x.png"_s.arg(name).arg(int(dpr)));
        }
    }
};

TEST_F(NotesPaneTest, ABlankDraftCannotBeSentAndTheSubtitleNamesTheFolder) {
    NotesPane& pane = open();
    EXPECT_EQ(pane.header()->heading(), (PaneHeading{u"Notes"_s, u"Saved to Notes · Quillmoor"_s}));
    EXPECT_EQ(pane.editor()->placeholderText(), u"Jot something down. The first line becomes the title."_s);
    EXPECT_FALSE(pane.sendButton()->isEnabled());
    // Asks whether the label would show if the pane did, so the answer doesn't depend on the
    // window.
    EXPECT_FALSE(pane.lastLine()->isVisibleTo(&pane));
    picture(u"empty"_s);
    pane.editor()->setPlainText(u"  \n "_s);
    EXPECT_FALSE(pane.sendButton()->isEnabled());
}

TEST_F(NotesPaneTest, ControlReturnSendsAndTheLastTitleShowsAfterwards) {
    NotesPane& pane = open();
    pane.editor()->setFocus();
    pane.editor()->setPlainText(u"Plan the offsite\nBook a room"_s);
    EXPECT_EQ(m_notes->draft(), u"Plan the offsite\nBook a room"_s);
    ASSERT_TRUE(pane.sendButton()->isEnabled());
    QTest::keyClick(pane.editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(m_sink->answers.size(), 1);
    EXPECT_EQ(pane.sendButton()->text(), u"Saving…"_s);
    EXPECT_FALSE(pane.sendButton()->isEnabled());
    // The first save is still unanswered, so this second press must not reach the sink.
    QTest::keyClick(pane.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(m_sink->answers.size(), 1);
    picture(u"saving"_s);
    m_sink->answers.takeFirst()(true);
    EXPECT_EQ(pane.sendButton()->text(), u"Save to Notes"_s);
    EXPECT_EQ(pane.editor()->toPlainText(), QString());
    EXPECT_TRUE(pane.lastLine()->isVisibleTo(&pane));
    EXPECT_EQ(pane.lastLine()->text(), u"Last: Plan the offsite"_s);
    EXPECT_EQ(pane.header()->heading().status, u"Saved to Notes · Quillmoor"_s);
    pane.editor()->setPlainText(u"Next idea"_s);
    picture(u"sent"_s);
}

TEST_F(NotesPaneTest, AFailureShowsInTheSubtitleWithTheDraftKept) {
    NotesPane& pane = open();
    pane.editor()->setPlainText(u"Keep this"_s);
    pane.sendButton()->click();
    m_sink->answers.takeFirst()(false);
    EXPECT_EQ(pane.header()->heading().status, u"Notes didn’t save this note. Your draft is still here."_s);
    EXPECT_EQ(pane.editor()->toPlainText(), u"Keep this"_s);
    picture(u"failed"_s);
}

TEST_F(NotesPaneTest, ALongPasteIsCutInTheEditorToo) {
    NotesPane& pane = open();
    // 5,000 characters over the limit. Draft and editor are both checked, because an uncut editor
    // would show text that isn't in the draft.
    pane.editor()->setPlainText(QString(25'000, u'y'));
    EXPECT_EQ(m_notes->draft().size(), 20'000);
    EXPECT_EQ(pane.editor()->toPlainText().size(), 20'000);
}

TEST_F(NotesPaneTest, TheCurtainHidesTheDraftAndDisablesSending) {
    m_notes->setDraft(u"Private thought"_s);
    m_notes->setNotes([&] {
        QuickNotes notes = m_notes->notes();
        // Gives the last line something to show, so that its absence below comes from the curtain.
        notes.recordSent(QuickNote{QUuid::createUuid(), u"Secret"_s, 1, std::nullopt}, 2);
        return notes;
    }());
    m_context.setCurtain(Curtain(CurtainLevel::details, {}, std::nullopt));
    NotesPane& pane = open();
    EXPECT_FALSE(pane.editor()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.lastLine()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.sendButton()->isEnabled());
    EXPECT_EQ(pane.header()->heading().title, u"Notes"_s);
    picture(u"curtain"_s);
    // An empty curtain lifts the cover on the open pane, and the draft must still be in the
    // editor.
    m_context.setCurtain(Curtain());
    QCoreApplication::processEvents();
    EXPECT_TRUE(pane.editor()->isVisibleTo(&pane));
    EXPECT_EQ(pane.editor()->toPlainText(), u"Private thought"_s);
}

}  // namespace
}  // namespace quillmoor
