/*
 * Exercises PrompterPane on a real ModuleCenter: the editor with its word count, pace, size and
 * mirror card, and the stage that takes the editor's place during a take. Tests change the
 * teleprompter by editing a copy and handing it back to the controller, then compare the model
 * with what the widgets show. Time is read from m_now, so a take moves on when a test adds seconds
 * to it. Swapping the views needs the event loop, so settlePrompter() comes between a click that
 * swaps them and a look at the new view.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include "app/controllers/prompter/camera_mirror.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/prompter/mirror_card.h"
#include "app/views/prompter/prompter_pane.h"
#include "app/views/prompter/prompter_stage.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "core/foundation/preferences.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

using State = CameraMirror::State;

// Joined by single spaces, so the script has exactly this many words; 0 gives an empty one.
QString wordsOf(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << u"word"_s;
    return words.join(u' ');
}

// The stage at its own size, at one and two pixels per point.
void stagePictures(QWidget& widget, const QString& name) {
    for (const qreal dpr : {1.0, 2.0}) {
        // Sized in device pixels while the ratio keeps painting in points: a pane of 704 by 452
        // gives 1408 by 904 pixels at 2x.
        QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // Rendering with DrawChildren alone leaves out the widget's own background, so the canvas
        // colour is laid down first.
        image.fill(QuillmoorTheme::canvas());
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(testing::pictureFolder() + u"/%1@%2x.png"_s.arg(name).arg(int(dpr)));
    }
}

// Outside a running event loop, processEvents() can leave objects given to deleteLater() alive, so
// their delete events are sent explicitly. Several rounds are made because handling one event can
// post another.
void settlePrompter() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class PrompterPaneTest : public ::testing::Test {
protected:
    Preferences m_defaults = Preferences::inMemory();
    double m_now = 1'700'000'000;
    std::unique_ptr<ModuleCenter> m_modules;
    PrompterPane* m_pane = nullptr;

    void SetUp() override {
        // The clock reads m_now at the time of the call, so a test changes the time just by
        // assigning to it.
        m_modules = std::make_unique<ModuleCenter>(m_defaults, std::nullopt, [this] { return m_now; });
    }
    void TearDown() override {
        // The pane was built on a reference to the modules, so it is deleted here, while m_modules
        // still exists.
        delete m_pane;
        // The override is static and would otherwise carry over into the next test.
        PrompterStage::setScreenReaderOverride(std::nullopt);
    }

    void setScript(const QString& script, double size = 22) {
        Teleprompter prompter = m_modules->prompter().teleprompter();
        prompter.setScript(script);
        prompter.setFontSize(size, m_now);
        m_modules->prompter().setTeleprompter(prompter);
    }
    // Replaces the pane, so references taken from the one before are stale. Which view comes up
    // depends on the take: start it before calling this to get the stage, otherwise the editor is
    // there.
    PrompterPane& open(int height = 452) {
        delete m_pane;
        m_pane = new PrompterPane(*m_modules);
        m_pane->setAttribute(Qt::WA_DontShowOnScreen);
        m_pane->resize(704, height);
        m_pane->show();
        settlePrompter();
        return *m_pane;
    }
    // Both accessors dereference what the pane has now, and during a take the pane has no editor.
    PrompterEditor& editor() { return *m_pane->editor(); }
    PrompterStage& stage() { return *m_pane->stage(); }
};

TEST_F(PrompterPaneTest, TheStatusCountsWordsAndMinutesAtThePace) {
    const struct {
        int words;
        double pace;
        const char* status;
    } cases[] = {
        {280, 140, "280 words · about 2 min at 140 wpm"},
        {50, 140, "50 words · about 1 min at 140 wpm"},
        {245, 140, "245 words · about 2 min at 140 wpm"},
        {1, 140, "1 word · about 1 min at 140 wpm"},
    };
    // Part of a minute is not dropped: 245 / 140 = 1.75 shows 2, and 50 / 140 = 0.36 shows 1
    // rather than 0. A single word also takes the singular.
    for (const auto& c : cases) {
        Teleprompter prompter(wordsOf(c.words), c.pace, 22);
        EXPECT_EQ(PrompterEditor::status(prompter), QString::fromUtf8(c.status));
    }
    setScript(wordsOf(280));
    open();
    EXPECT_EQ(editor().header()->heading().status, u"280 words · about 2 min at 140 wpm"_s);
    stagePictures(*m_pane, u"prompter-editor"_s);
}

TEST_F(PrompterPaneTest, AnEmptyScriptInvitesAndCannotStart) {
    for (const QString& script : {QString(), u"   \n\t "_s}) {
        setScript(script);
        open();
        EXPECT_EQ(editor().header()->heading().status, u"Paste or type what you want to say"_s);
        EXPECT_FALSE(editor().startButton()->isEnabled());
        // The disabled button is not the only way in: the shortcut and a direct start() have to
        // refuse a blank script too.
        QTest::keyClick(editor().script(), Qt::Key_Return, Qt::ControlModifier);
        editor().start();
        EXPECT_FALSE(m_modules->prompter().teleprompter().isActive());
    }
    // Typing words makes Ctrl+Return, typed in the script, start the take.
    editor().script()->setPlainText(u"Hello there, everyone."_s);
    EXPECT_EQ(m_modules->prompter().teleprompter().script(), u"Hello there, everyone."_s);
    EXPECT_TRUE(editor().startButton()->isEnabled());
    // The pane is kept off the screen, so it is made the active window by hand; without that,
    // setFocus() would not give the script the keyboard focus.
    QApplication::setActiveWindow(m_pane);
    editor().script()->setFocus();
    QTest::keyClick(editor().script(), Qt::Key_Return, Qt::ControlModifier);
    settlePrompter();
    EXPECT_TRUE(m_modules->prompter().teleprompter().isPlaying());
    EXPECT_EQ(m_modules->prompter().teleprompter().script(), u"Hello there, everyone."_s) << "no line break typed";
    EXPECT_NE(m_pane->stage(), nullptr) << "the stage takes the editor's place";
    EXPECT_EQ(m_pane->editor(), nullptr);

    // The buttons whose clicks swap the two views.
    QTest::mouseClick(stage().doneButton(), Qt::LeftButton);
    // The clicked button belongs to the view being replaced, so the pane is asked for its new view
    // only after events have run.
    settlePrompter();
    ASSERT_NE(m_pane->editor(), nullptr);
    QTest::mouseClick(editor().startButton(), Qt::LeftButton);
    settlePrompter();
    EXPECT_TRUE(m_modules->prompter().teleprompter().isPlaying());
}

TEST_F(PrompterPaneTest, PaceAndSizeStepWithinTheirBounds) {
    open();
    const struct {
        double pace;
        double by;
        double after;
    } paces[] = {{260, 10, 260}, {60, -10, 60}, {140, 10, 150}};
    // A step that would leave the range of 60 to 260 stays at the bound.
    for (const auto& c : paces) {
        Teleprompter prompter = m_modules->prompter().teleprompter();
        prompter.setSpeed(c.pace, m_now);
        m_modules->prompter().setTeleprompter(prompter);
        editor().changePace(c.by);
        EXPECT_EQ(m_modules->prompter().teleprompter().wordsPerMinute(), c.after);
    }
    // Relies on the order of the cases: the last one leaves the pace at 150. The size label below
    // depends on its table in the same way.
    EXPECT_EQ(editor().paceValue()->text(), u"150 wpm"_s);
    const struct {
        double size;
        int step;
        double after;
    } sizes[] = {{14, 1, 15}, {14, -1, 11}, {15, 1, 22}, {22, -1, 15}, {22, 1, 22}, {11, -1, 11}};
    // setSize() takes a number of steps along 11, 13, 15 and 22, not a size. A size of 14 counts
    // as 13, so one step up gives 15 and one down gives 11; steps past either end change nothing.
    for (const auto& c : sizes) {
        Teleprompter prompter = m_modules->prompter().teleprompter();
        prompter.setFontSize(c.size, m_now);
        m_modules->prompter().setTeleprompter(prompter);
        editor().setSize(c.step);
        EXPECT_EQ(m_modules->prompter().teleprompter().fontSize(), c.after) << c.size << " by " << c.step;
    }
    EXPECT_EQ(editor().sizeValue()->text(), u"11 pt"_s);
    // X11 keeps nothing out of captures, whatever the switch says.
    m_modules->setHiddenFromCapture(true);
    EXPECT_EQ(editor().captureLine()->text(), u"Visible in captures"_s);
    EXPECT_TRUE(editor().mirrorButton()->isVisibleTo(m_pane));
}

TEST_F(PrompterPaneTest, TheMirrorCardTakesTheScriptsPlaceUntilTheMirrorStops) {
    setScript(u"Keep this script"_s);
    open();
    // The mirror belongs to the modules, so this reference stays good after the editor and its
    // card are gone.
    CameraMirror& mirror = m_modules->mirror();
    QWidget* scriptSurface = editor().script()->parentWidget();
    EXPECT_EQ(editor().mirrorButton()->toolTip(), u"Check your camera before a call"_s);
    // The states are set directly, without a camera. The click in the loop returns the mirror to
    // off, so the next state is again entered from off.
    for (const State state : {State::starting, State::on, State::denied, State::unavailable}) {
        SCOPED_TRACE(int(state));
        mirror.setState(state);
        EXPECT_TRUE(editor().mirrorCard()->isVisibleTo(m_pane));
        EXPECT_FALSE(scriptSurface->isVisibleTo(m_pane));
        EXPECT_EQ(editor().mirrorButton()->toolTip(), u"Hide the mirror"_s);
        EXPECT_EQ(editor().mirrorButton()->accessibleName(), u"Hide the mirror"_s);
        // Every state but off is left through the button.
        editor().mirrorButton()->click();
        EXPECT_EQ(mirror.state(), State::off);
        EXPECT_FALSE(editor().mirrorCard()->isVisibleTo(m_pane));
        EXPECT_TRUE(scriptSurface->isVisibleTo(m_pane));
        EXPECT_EQ(editor().mirrorButton()->accessibleName(), u"Mirror"_s);
    }
    // The script was hidden meanwhile, not emptied.
    EXPECT_EQ(editor().script()->toPlainText(), u"Keep this script"_s);

    // A take puts the stage in the editor's place, and the card going ends the mirror.
    mirror.setState(State::on);
    editor().start();
    settlePrompter();
    EXPECT_EQ(mirror.state(), State::off);
}

TEST_F(PrompterPaneTest, AFittingScriptStaysPutAndALongOneRestsAboveTheBar) {
    setScript(u"Short and sweet."_s);
    m_modules->prompter().start();
    open();
    EXPECT_EQ(stage().scrollLimit(), 0);
    EXPECT_EQ(m_modules->prompter().teleprompter().scrollLimit(), 0);
    m_now += 30;
    // Half a minute of playing moves nothing, because the offset cannot pass a limit of 0.
    EXPECT_EQ(stage().textTop(), 24) << "the first line stays 24 below the top";
    m_modules->prompter().stop();

    setScript(wordsOf(600));
    m_modules->prompter().start();
    open();
    const double limit = stage().scrollLimit();
    ASSERT_GT(limit, 0);
    // The stage works out the limit from its layout and passes it to the model, which needs it to
    // stop the offset at the end.
    EXPECT_EQ(m_modules->prompter().teleprompter().scrollLimit(), limit);
    m_now += 100000;  // far past the end
    EXPECT_DOUBLE_EQ(stage().offset(), limit);
    // The end of the text rests 72 above the bottom edge: on a stage 452 high that is at 380.
    EXPECT_DOUBLE_EQ(stage().textTop() + stage().contentHeight(), stage().height() - 72.0);
    stagePictures(*m_pane, u"prompter-stage-end"_s);

    // A taller stage: the limit moves at once, in the model too.
    stage().resize(704, stage().height() + 100);
    // A stage 100 higher shows 100 more of the text, so the limit drops by the same amount. The
    // take was resting at the old limit and has to come back with it.
    EXPECT_DOUBLE_EQ(m_modules->prompter().teleprompter().scrollLimit(), limit - 100);
    EXPECT_DOUBLE_EQ(stage().offset(), limit - 100);
}

TEST_F(PrompterPaneTest, TheBarShowsWhenPausedHoveredOrReadAloud) {
    setScript(wordsOf(600));
    m_modules->prompter().start();
    open();
    // Fixed to false so that a screen reader running on the machine cannot keep the bar up.
    PrompterStage::setScreenReaderOverride(false);
    EXPECT_TRUE(stage().ticking());
    EXPECT_EQ(stage().barTarget(), 0) << "playing, not hovered";
    // Hovering is played by sending the events to the stage, so the real pointer has no part in
    // it.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&stage(), &enter);
    EXPECT_EQ(stage().barTarget(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&stage(), &leave);
    EXPECT_EQ(stage().barTarget(), 0);
    PrompterStage::setScreenReaderOverride(true);
    EXPECT_EQ(stage().barTarget(), 1);
    PrompterStage::setScreenReaderOverride(false);
    // The pointer has left and the reader is off, so pausing is the one reason remaining for the
    // bar to show.
    stage().playButton()->click();
    EXPECT_FALSE(stage().ticking()) << "paused: no frames";
    EXPECT_EQ(stage().barTarget(), 1);
    EXPECT_EQ(stage().backButton()->accessibleName(), u"Back two lines"_s);
    EXPECT_EQ(stage().forwardButton()->accessibleName(), u"Forward two lines"_s);
    EXPECT_EQ(stage().playButton()->accessibleName(), u"Play"_s);
    open();  // a stage built while paused shows its bar at once
    stagePictures(*m_pane, u"prompter-stage-paused"_s);
}

// The bar is not rebuilt per frame: a click acts at its own time, not at the bar's.
TEST_F(PrompterPaneTest, AClickFiveSecondsAfterTheBarWasDrawnActsAtItsOwnTime) {
    setScript(wordsOf(600));
    m_modules->prompter().start();
    open();
    const double speed = m_modules->prompter().teleprompter().pointsPerSecond();
    // With a speed of 0 the offset would stay at 0 and the checks below would prove nothing.
    ASSERT_GT(speed, 0);
    m_now += 5;
    // Taken from the model after the clock has moved and before the click, so it is the offset at
    // the moment of the click.
    const double expected = m_modules->prompter().teleprompter().offset(m_now, stage().scrollLimit());
    EXPECT_GT(expected, 0);
    stage().playButton()->click();
    EXPECT_EQ(m_modules->prompter().teleprompter().playback().kind, Teleprompter::Playback::Kind::paused);
    EXPECT_DOUBLE_EQ(m_modules->prompter().teleprompter().playback().offset, expected);

    m_now += 5;  // paused: nothing moves
    stage().backButton()->click();
    // Back goes two line heights up but not above the start: with lines of 30, an offset of 100
    // becomes 40 and one of 50 becomes 0.
    EXPECT_DOUBLE_EQ(m_modules->prompter().teleprompter().playback().offset,
                     std::max(0.0, expected - 2 * m_modules->prompter().teleprompter().lineHeight()));
    QTest::mouseClick(stage().doneButton(), Qt::LeftButton);
    settlePrompter();
    EXPECT_FALSE(m_modules->prompter().teleprompter().isActive());
    EXPECT_NE(m_pane->editor(), nullptr);
}

// The panel's stage and the pane's own may both exist; they must not trade limits.
TEST_F(PrompterPaneTest, TwoStagesOfDifferentHeightsSettle) {
    setScript(wordsOf(600));
    m_modules->prompter().start();
    open(452);
    // A local object, so it is gone before TearDown() and before the modules it refers to.
    PrompterStage other(*m_modules);
    other.setAttribute(Qt::WA_DontShowOnScreen);
    other.resize(704, 500);
    other.show();
    settlePrompter();
    // The model has room for one limit while the two stages have different heights, so one of them
    // has to win and the other must not put its own back.
    EXPECT_DOUBLE_EQ(m_modules->prompter().teleprompter().scrollLimit(), other.scrollLimit()) << "the last one shown";
    m_now += 3;
    // The stage whose limit was not taken still controls the shared take.
    stage().playButton()->click();
    EXPECT_EQ(m_modules->prompter().teleprompter().playback().kind, Teleprompter::Playback::Kind::paused);
}

TEST_F(PrompterPaneTest, FasterAndSlowerStopAtTheBounds) {
    setScript(wordsOf(50));
    m_modules->prompter().start();
    open();
    // The stage's buttons move the pace by 10 and keep to the same bounds as the editor, 60 and
    // 260.
    const struct {
        double pace;
        bool faster;
        double after;
    } cases[] = {{260, true, 260}, {60, false, 60}, {100, true, 110}};
    for (const auto& c : cases) {
        Teleprompter prompter = m_modules->prompter().teleprompter();
        prompter.setSpeed(c.pace, m_now);
        m_modules->prompter().setTeleprompter(prompter);
        (c.faster ? stage().fasterButton() : stage().slowerButton())->click();
        EXPECT_EQ(m_modules->prompter().teleprompter().wordsPerMinute(), c.after);
        // The stage shows the bare number, such as "110", where the editor's label adds "wpm".
        EXPECT_EQ(stage().paceReadout()->text(), QString::number(qint64(c.after)));
    }
}

}  // namespace
}  // namespace quillmoor
