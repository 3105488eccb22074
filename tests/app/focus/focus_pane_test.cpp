/*
 * Checks the focus pane's text, widgets and clicks against a real FocusTimerController kept on
 * in-memory preferences. The first two tests call the pane's static text functions on plain
 * values; the fixture's tests put the controller into a state, build a pane over it and read the
 * widgets back. Controller and pane read the same hand-set m_now, so changing that number moves
 * time for both. After such a change a test calls refresh() before it reads the pane again, except
 * the countdown test, which processes events and drives fake timers instead.
 */
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/sounds/noise_controller.h"
#include "app/views/focus/focus_pane.h"
#include "app/ui/pane_chrome.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/ui/quillmoor_segmented.h"
#include "app/ui/quillmoor_switch.h"
#include "app/ui/view_environment.h"
#include "core/foundation/json.h"
#include "support/fake_timers.h"
#include "../sources/view_pictures.h"

using namespace Qt::StringLiterals;

namespace quillmoor {
namespace {

// Tuesday 10 March 2026, 15:00 UTC.
const double kNow = double(QDateTime(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc()).toSecsSinceEpoch());
constexpr int kPaneWidth = 736;

// Waits that never fire: the pane's tests move no time.
class NoTimers final : public TimerSource {
public:
    // The callback is dropped and the caller still gets a handle to hold, so a deadline that m_now
    // passes is not acted on by any wait of the controller.
    std::unique_ptr<Pending> after(double, std::function<void()>) override { return std::make_unique<Pending>(); }
};

// Holds one controller pair for each test. The clock lambdas capture this and read m_now at every
// call, so a test can move time after the controller or a pane was built.
class FocusPaneTest : public ::testing::Test {
protected:
    FocusPaneTest()
        : m_focus(m_defaults, [this] { return m_now; }, std::make_shared<NoTimers>()), m_noise(m_defaults) {}

    // Builds the pane from the controller's state at the time of the call, so state and m_now must
    // be set first. Without noise the pane gets a null controller, which is how it learns that
    // there is no sound switch. The height comes from the size hint, so the pane is laid out at
    // its natural size.
    std::unique_ptr<FocusPane> pane(bool withNoise = false) {
        auto made = std::make_unique<FocusPane>(m_focus, withNoise ? &m_noise : nullptr, nullptr,
                                                [this] { return m_now; }, Calendar());
        made->resize(kPaneWidth, made->sizeHint().height());
        return made;
    }
    // The timer as stored with the given fields changed.
    static FocusTimer edited(const FocusTimer& timer, const QJsonObject& changes) {
        // Going through JSON reaches fields that the timer's commands do not set directly, such as
        // the cycle count. The decoded result is dereferenced unchecked, so the changes must use
        // the stored key names and keep the object decodable.
        QJsonObject object = timer.toJson().toObject();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            object.insert(it.key(), it.value());
        return *json::decode<FocusTimer>(QJsonDocument(object).toJson(), json::KeyStyle::Exact);
    }
    // Returns the texts in the order the pane lists its chips. With selectedOnly the result also
    // proves that no second chip is marked, since the tests compare the whole list.
    static QStringList chipTexts(const FocusPane& pane, bool selectedOnly) {
        QStringList texts;
        for (const FocusLengthChip* chip : pane.lengthChips())
            if (!selectedOnly || chip->isSelected())
                texts << chip->text();
        return texts;
    }

    // The order of these members matters: they are built from top to bottom, and both controllers
    // take m_defaults in their constructors.
    double m_now = kNow;
    Preferences m_defaults = Preferences::inMemory();
    FocusTimerController m_focus;
    NoiseController m_noise;
};

TEST(FocusPaneText, StatusLine) {
    // With UTC each day has 86400 seconds, so subtracting whole days from kNow lands at 15:00 on
    // the earlier date and no clock change can shift a session to another day.
    const Calendar utc;
    const double day = 86400;
    // The window is today and the six days before it, so a session 6 days ago counts and one 7
    // days ago does not. The second part appears from two active days on and includes today:
    // sessions 0, 1 and 3 days ago give 3 of 7, while a single active day leaves it out.
    const struct {
        const char* name;
        QList<std::pair<double, qint64>> sessions;  // days ago, minutes
        QString status;
    } cases[] = {
        {"nothing", {}, u"No focus yet today"_s},
        {"today and two other days", {{0, 25}, {1, 25}, {3, 50}}, u"25 min today · 3 of the last 7 days"_s},
        {"only earlier this week, once", {{2, 25}}, u"No focus yet today"_s},
        {"earlier this week, twice", {{2, 25}, {6, 5}}, u"No focus yet today · 2 of the last 7 days"_s},
        {"today alone", {{0, 50}}, u"50 min today"_s},
        {"a week ago does not count", {{0, 10}, {7, 25}}, u"10 min today"_s},
    };
    for (const auto& c : cases) {
        FocusHistory history;
        for (const auto& [ago, minutes] : c.sessions)
            history.record(minutes, kNow - ago * day);
        EXPECT_EQ(FocusPane::status(history, kNow, utc), c.status) << c.name;
    }
}

TEST(FocusPaneText, PhaseLabelsAndTheCompletionCount) {
    FocusTimer timer;
    EXPECT_EQ(FocusPane::phaseLabel(timer), u"Focus"_s);
    timer.start(FocusMode::pomodoro, kNow);
    // Pausing five seconds in leaves a phase that is begun but not running, which is what adds the
    // suffix. The skip below moves to a break that has not begun, so its label carries none.
    timer.pause(FocusMode::pomodoro, kNow + 5);
    EXPECT_EQ(FocusPane::phaseLabel(timer), u"Focus · paused"_s);
    timer.skip();
    EXPECT_EQ(FocusPane::phaseLabel(timer), u"Short break"_s);
    // These modes have no phases, so an idle clock reads Ready and a paused one just Paused,
    // without the name of the mode. The select at the top of each round makes the label follow the
    // clock under test.
    for (const FocusMode mode : {FocusMode::timer, FocusMode::stopwatch}) {
        timer.select(mode);
        EXPECT_EQ(FocusPane::phaseLabel(timer), u"Ready"_s);
        timer.start(mode, kNow);
        EXPECT_EQ(FocusPane::phaseLabel(timer), mode == FocusMode::timer ? u"Timer"_s : u"Stopwatch"_s);
        timer.pause(mode, kNow + 1);
        EXPECT_EQ(FocusPane::phaseLabel(timer), u"Paused"_s);
    }

    FocusCompletionReceipt receipt;
    // None and one both give no text, since a banner already stands for one completion. The number
    // starts at 2, and 99 itself already reads 99+.
    EXPECT_EQ(FocusPane::completionCount(receipt), std::nullopt);
    receipt.count = 1;
    EXPECT_EQ(FocusPane::completionCount(receipt), std::nullopt);
    receipt.count = 2;
    EXPECT_EQ(FocusPane::completionCount(receipt), u"2 completions"_s);
    receipt.count = 99;
    EXPECT_EQ(FocusPane::completionCount(receipt), u"99+ completions"_s);
}

TEST_F(FocusPaneTest, AFreshPomodoroWithAnEmptyWeek) {
    auto view = pane(true);
    EXPECT_EQ(view->header()->heading(), (PaneHeading{u"Focus"_s, u"No focus yet today"_s}));
    EXPECT_EQ(view->dial()->face().time, u"25:00"_s);
    EXPECT_EQ(view->dial()->face().phase, u"Focus"_s);
    // Zero progress is a value here: the dial has an arc that is empty. The stopwatch gives
    // nullopt instead, meaning no arc at all.
    EXPECT_EQ(view->dial()->drawnProgress(), 0.0);
    EXPECT_EQ(view->banner(), nullptr);
    ASSERT_NE(view->cycleRow(), nullptr);
    EXPECT_EQ(view->cycleRow()->text(), u"0 of 4 before a long break"_s);
    EXPECT_TRUE(view->lengthChips().isEmpty());
    EXPECT_EQ(view->chartAccessoryLabel()->text(), u"Nothing yet"_s);
    // An empty week still has a ceiling of 25 minutes, so bar heights have a non-zero number to be
    // divided by. The seven bars then stand at their shortest height instead of vanishing.
    EXPECT_EQ(view->weekBars()->ceiling(), 25);
    EXPECT_EQ(view->weekBars()->barHeights(), QList<double>(7, FocusWeekBars::shortest));
    EXPECT_EQ(view->mainButton()->text(), u"Start"_s);
    EXPECT_EQ(view->mainButton()->symbol(), u"play.fill"_s);
    EXPECT_FALSE(view->resetButton()->isEnabled());
    ASSERT_NE(view->skipButton(), nullptr);
    EXPECT_EQ(view->skipButton()->toolTip(), u"End this phase now. A skipped focus session isn’t counted."_s);
    ASSERT_NE(view->soundSwitch(), nullptr);
    EXPECT_FALSE(view->soundSwitch()->isChecked());
    testing::savePictures(*view, u"focus-pane-fresh"_s, kPaneWidth);

    // Without the Sounds module there is no switch.
    EXPECT_EQ(pane(false)->soundSwitch(), nullptr);
}

TEST_F(FocusPaneTest, ATimerOfNinetySecondsMarksTheOneMinuteChip) {
    m_focus.select(FocusMode::timer);
    // 1.5 minutes is 90 seconds, a length that no chip offers. The one-minute chip is marked all
    // the same, while the dial keeps the exact 01:30.
    m_focus.setTimerMinutes(1.5);
    auto view = pane();
    EXPECT_EQ(chipTexts(*view, false), (QStringList{u"1m"_s, u"3m"_s, u"5m"_s, u"10m"_s, u"15m"_s, u"25m"_s,
                                                    u"45m"_s, u"60m"_s}));
    EXPECT_EQ(chipTexts(*view, true), QStringList{u"1m"_s});
    EXPECT_EQ(view->lengthChips()[0]->accessibleName(), u"1 minute"_s);
    EXPECT_EQ(view->lengthChips()[5]->accessibleName(), u"25 minutes"_s);
    EXPECT_EQ(view->cycleRow(), nullptr);
    EXPECT_EQ(view->skipButton(), nullptr);
    EXPECT_EQ(view->dial()->face().time, u"01:30"_s);
    EXPECT_EQ(view->dial()->face().phase, u"Ready"_s);
    testing::savePictures(*view, u"focus-pane-timer-90s"_s, kPaneWidth);

    // A chip sets the length; running, the chips go; reset brings them back.
    QTest::mouseClick(view->lengthChips()[5], Qt::LeftButton);
    EXPECT_EQ(m_focus.timer().timerDuration(), 25 * 60);
    m_focus.toggle();
    view->refresh();
    EXPECT_TRUE(view->lengthChips().isEmpty());
    EXPECT_EQ(view->mainButton()->text(), u"Pause"_s);
    EXPECT_EQ(view->mainButton()->symbol(), u"pause.fill"_s);
    EXPECT_TRUE(view->resetButton()->isEnabled());
    // Reset idles the clock but keeps the chosen length, so the chips that return mark 25m. They
    // are looked up again after the refresh, because the list was empty while the timer ran.
    QTest::mouseClick(view->resetButton(), Qt::LeftButton);
    view->refresh();
    EXPECT_EQ(chipTexts(*view, true), QStringList{u"25m"_s});
}

TEST_F(FocusPaneTest, ACycleOfSixOfFourShowsTwoBeforeALongBreak) {
    // The stored count runs on past one cycle, so the row shows its remainder: 6 sessions in
    // cycles of 4 leave 2 done.
    m_focus.setTimer(edited(m_focus.timer(), {{u"cycleSessions"_s, 6}}));
    m_focus.toggle();
    m_now += 60;
    auto view = pane();
    ASSERT_NE(view->cycleRow(), nullptr);
    EXPECT_EQ(view->cycleRow()->done(), 2);
    EXPECT_EQ(view->cycleRow()->total(), 4);
    EXPECT_EQ(view->cycleRow()->text(), u"2 of 4 before a long break"_s);
    EXPECT_EQ(view->cycleRow()->accessibleName(), u"2 of 4 focus sessions before a long break"_s);
    // One minute of a 25-minute focus has passed, so 24:00 remain and the arc stands at 60 / 1500
    // = 0.04. The pane is built after the clock moved, so it starts at that value and has nothing
    // to ease from.
    EXPECT_EQ(view->dial()->face().time, u"24:00"_s);
    EXPECT_NEAR(*view->dial()->drawnProgress(), 60.0 / 1500, 1e-9);
    testing::savePictures(*view, u"focus-pane-cycle"_s, kPaneWidth);
}

TEST_F(FocusPaneTest, TheStopwatchHasNoArcAndNoSkipAndOtherRunningModesAreBadged) {
    // Two clocks run side by side here: selecting the stopwatch leaves the pomodoro going. That is
    // the state a badge exists for, since the dial shows one mode at a time.
    m_focus.startPomodoro();
    m_focus.select(FocusMode::stopwatch);
    m_focus.toggle();
    m_now += 75;
    auto view = pane();
    EXPECT_EQ(view->dial()->drawnProgress(), std::nullopt);
    EXPECT_EQ(view->dial()->face().time, u"01:15"_s);
    EXPECT_EQ(view->dial()->face().phase, u"Stopwatch"_s);
    EXPECT_EQ(view->skipButton(), nullptr);
    EXPECT_EQ(view->cycleRow(), nullptr);
    EXPECT_TRUE(view->lengthChips().isEmpty());
    const QList<QuillmoorSegment*>& segments = view->modePicker()->segments();
    ASSERT_EQ(segments.size(), 3);
    // The segments stand in the order pomodoro, timer, stopwatch. The first runs unseen and is
    // badged, the second is idle, and the third runs too but is the one on the dial.
    EXPECT_EQ(segments[0]->badge(), u"running"_s);
    EXPECT_EQ(segments[1]->badge(), std::nullopt);
    EXPECT_EQ(segments[2]->badge(), std::nullopt) << "the selected mode carries no badge";
    testing::savePictures(*view, u"focus-pane-stopwatch"_s, kPaneWidth);

    // Choosing a segment selects its mode.
    QTest::mousePress(segments[1], Qt::LeftButton);
    QTest::mouseRelease(segments[1], Qt::LeftButton);
    EXPECT_EQ(m_focus.timer().selected(), FocusMode::timer);
}

TEST_F(FocusPaneTest, TheBannerShowsTheNewestCompletionAndItsCount) {
    // Three sessions today and one on each of two other days.
    FocusHistory history;
    // The offsets are in seconds, so these sessions end at 15:00, 14:00 and 13:00 on the same day
    // and add up to 75 minutes.
    for (const double ago : {0.0, 3600.0, 7200.0})
        history.record(25, kNow - ago);
    history.record(40, kNow - 86400);
    history.record(10, kNow - 3 * 86400);
    m_focus.setHistory(history);

    FocusCompletionReceipt receipt;
    receipt.record({QUuid::createUuid(), FocusTransition::focusCompleted(25, kNow, FocusPhase::shortBreak, true)});
    m_focus.setReceipt(receipt);
    auto view = pane();
    ASSERT_NE(view->banner(), nullptr);
    EXPECT_EQ(view->bannerTitle()->text(), u"Focus session done"_s);
    EXPECT_EQ(view->bannerCount(), nullptr) << "one completion has no count";
    EXPECT_EQ(view->dismissButton()->accessibleName(), u"Dismiss focus completions"_s);
    EXPECT_EQ(view->header()->heading().status, u"75 min today · 3 of the last 7 days"_s);
    // Best is the largest total of one day, not the longest session: today's 3 × 25 beats
    // yesterday's single 40.
    EXPECT_EQ(view->chartAccessoryLabel()->text(), u"Best 75m"_s);
    EXPECT_EQ(view->weekBars()->ceiling(), 75);
    const QList<double> bars = view->weekBars()->barHeights();
    // The last bar is today and reaches the full height of 64 as the best day. Yesterday, at index
    // 5, gets 40 / 75 of that, about 34.1. Six days ago had no session and falls back to the
    // minimum of 4.
    EXPECT_EQ(bars.last(), 64);
    EXPECT_EQ(bars[5], 40.0 / 75 * 64);
    EXPECT_EQ(bars[0], 4);

    // With the focus session that makes 121 completions, well past the cap on the count. The title
    // follows the newest entry, so it changes from the focus session to the timer.
    for (int i = 0; i < 120; ++i)
        receipt.record({QUuid::createUuid(), FocusTransition::timerFinished(60)});
    m_focus.setReceipt(receipt);
    view->refresh();
    ASSERT_NE(view->bannerCount(), nullptr);
    EXPECT_EQ(view->bannerTitle()->text(), u"Timer done"_s);
    EXPECT_EQ(view->bannerCount()->text(), u"99+ completions"_s);
    testing::savePictures(*view, u"focus-pane-banner"_s, kPaneWidth);

    // The click empties the controller's receipt, title and count together. The banner goes with
    // the refresh that follows.
    QTest::mouseClick(view->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(m_focus.receipt(), FocusCompletionReceipt());
    view->refresh();
    EXPECT_EQ(view->banner(), nullptr);

    // On a pane on screen a new banner shows at once, not a turn later.
    m_focus.setReceipt(receipt);
    view->refresh();
    ASSERT_NE(view->banner(), nullptr);
    // isVisible() is true only when the widget and all its parents are shown, so a banner merely
    // added to the shown pane would not pass.
    EXPECT_TRUE(view->banner()->isVisible());
    EXPECT_TRUE(view->mainButton()->isVisible());
}

TEST_F(FocusPaneTest, TheRingEasesToNewProgressUnlessMotionIsReduced) {
    m_focus.startPomodoro();
    m_now += 60;
    for (const bool reduced : {false, true}) {
        // The context is declared before the pane, so it is destroyed after it and the attached
        // pointer stays valid for the pane's whole life.
        ViewContext context;
        QuillmoorAccessibilityPreview preview;
        preview.reduceMotion = reduced;
        context.setPreview(preview);
        auto view = pane();
        ViewContext::attach(view.get(), &context);
        const double before = *view->dial()->drawnProgress();
        m_now += 300;
        // The clock goes from 60 to 360 seconds into the focus, so the target moves from 0.04 to
        // 0.24. No events are processed before the check, so an animation has had no chance to
        // take a step.
        view->refresh();
        const double target = *view->dial()->face().progress;
        EXPECT_NEAR(target, 360.0 / 1500, 1e-9);
        if (reduced)
            EXPECT_EQ(*view->dial()->drawnProgress(), target) << "jumps at once";
        else
            EXPECT_EQ(*view->dial()->drawnProgress(), before) << "eases from where it was";
        // Puts the clock back to 60 seconds, so the second round starts from the same progress as
        // the first.
        m_now -= 300;
    }
}

// The dial's second is a wait on the pane's timers; the clock moves with them.
TEST_F(FocusPaneTest, TheRunningDialCountsDownOnEachSecondOfItsClock) {
    const auto timers = std::make_shared<FakeTimers>();
    const auto pass = [&](double seconds) {
        // The clock moves before the waits fire, so a callback already reads the new time. The
        // other way round the dial would draw the second that has just ended.
        m_now += seconds;
        timers->advance(seconds);
    };
    // The fake timers go to the pane alone; the controller keeps waits that never fire, so what
    // changes the dial is the pane's own wait.
    FocusPane view(m_focus, nullptr, nullptr, [this] { return m_now; }, Calendar(), timers);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    m_focus.startPomodoro();
    // No refresh() is called after the start: the pane has to pick up the controller's change by
    // itself while events are processed.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.dial()->face().time, u"25:00"_s);
    EXPECT_EQ(timers->waits(), std::vector<double>{1});

    // After 0.999 s there are 1499.001 s left, and the dial rounds up to 25:00. One millisecond
    // later exactly 1499 remain, which reads 24:59.
    pass(0.999);
    EXPECT_EQ(view.dial()->face().time, u"25:00"_s);
    pass(0.001);
    EXPECT_EQ(view.dial()->face().time, u"24:59"_s);
    // Two seconds in one step end at 24:57, so the wait must have been armed again after it fired
    // the first time.
    pass(2);
    EXPECT_EQ(view.dial()->face().time, u"24:57"_s);

    // Paused, the dial waits for nothing.
    m_focus.toggle();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(view.dial()->face().time, u"24:57"_s);
    EXPECT_EQ(timers->pending(), 0);
}

TEST_F(FocusPaneTest, TheSoundSwitchStoresItsSetting) {
    auto view = pane(true);
    // mouseClick aims at the middle of the widget when it gets no position, so the point is taken
    // from the track itself.
    QTest::mouseClick(view->soundSwitch(), Qt::LeftButton,
                      Qt::NoModifier, view->soundSwitch()->trackRect().center().toPoint());
    EXPECT_TRUE(m_noise.withFocus());
    EXPECT_EQ(m_defaults.boolean(u"noiseWithFocus"_s), true);
    // A second controller on the same preferences has no state but what was stored, so it stands
    // in for a new run of the app.
    EXPECT_TRUE(NoiseController(m_defaults).withFocus()) << "read back at the next start";
}

}  // namespace
}  // namespace quillmoor
