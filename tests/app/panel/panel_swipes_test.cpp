#include <gtest/gtest.h>

#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/today/day_plan_voice_controller.h"
#include "app/panel/panel_swipes.h"
#include "app/ui/swipe_exclusion_region.h"
#include "core/foundation/preferences.h"
#include "core/curtain/share_state.h"
#include "open_panel_fixture.h"

namespace quillmoor {
namespace {

using namespace quillmoor::testing;
using M = QuillmoorModuleID;
using P = PanelSwipe::Phase;

PanelScroll scroll(double dx, double dy, std::optional<P> phase, QPoint at = {5, 5}, bool precise = true) {
    PanelScroll s;
    s.dx = dx;
    s.dy = dy;
    s.phase = phase;
    s.precise = precise;
    s.windowPoint = at;
    return s;
}

class PanelSwipesTest : public OpenPanelTest {
protected:
    PanelSwipesTest() {
        m_window.resize(400, 200);
        auto* layout = new QVBoxLayout(&m_window);
        m_slider = new QSlider(Qt::Horizontal, &m_window);
        m_field = new QLineEdit(&m_window);
        m_marked = new QWidget(&m_window);
        m_marked->setFixedHeight(40);
        layout->addWidget(m_slider);
        layout->addWidget(m_field);
        layout->addWidget(m_marked);
        layout->addStretch(1);
        auto* region = new SwipeExclusionRegion(m_marked);
        region->setGeometry(0, 0, 100, 40);
        layout->activate();
        PanelSwipes::Hooks hooks;
        hooks.window = [this] { return &m_window; };
        hooks.welcomeShowing = [] { return false; };
        hooks.clock = [this] { return m_ms; };
        hooks.timers = m_clock.timers;
        m_swipes = std::make_unique<PanelSwipes>(m_store, std::move(hooks));
        enable({M::inbox, M::focus, M::notes});
    }
    // A gesture with the platform's phases: began, then equal steps, then ended.
    bool gesture(double dx, double dy, int steps = 4, QPoint at = {200, 190}) {
        bool swallowed = m_swipes->handleSwipe(scroll(0, 0, P::began, at), true);
        for (int i = 0; i < steps; ++i)
            swallowed = m_swipes->handleSwipe(scroll(dx / steps, dy / steps, P::changed, at), true) || swallowed;
        m_swipes->handleSwipe(scroll(0, 0, P::ended, at), true);
        return swallowed;
    }

    QWidget m_window;
    QSlider* m_slider;
    QLineEdit* m_field;
    QWidget* m_marked;
    qint64 m_ms = 10'000;
    std::unique_ptr<PanelSwipes> m_swipes;
};

TEST_F(PanelSwipesTest, HorizontalSwipesStepOnceAndNeverWrap) {
    m_store.openPanel(std::nullopt, false, false);
    struct Case {
        const char* name;
        M from;
        double dx;
        double dy;
        M to;
        bool swallowed;
    };
    const Case cases[] = {
        {"70 left steps to the next", M::inbox, -70, 0, M::focus, true},
        {"70 right steps back", M::focus, 70, 0, M::inbox, true},
        {"a long swipe steps once", M::inbox, -300, 0, M::focus, true},
        {"69 is too short", M::inbox, -69, 0, M::inbox, true},
        {"first module, previous: nothing", M::inbox, 70, 0, M::inbox, true},
        {"last module, next: nothing", M::notes, -70, 0, M::notes, true},
        {"diagonal under 1.5 times scrolls", M::inbox, -140, 100, M::inbox, false},
        {"vertical scrolls", M::inbox, 0, -200, M::inbox, false},
    };
    for (const Case& c : cases) {
        m_store.selectModule(c.from);
        EXPECT_EQ(gesture(c.dx, c.dy), c.swallowed) << c.name;
        EXPECT_EQ(m_store.selectedModule(), c.to) << c.name;
    }
}

TEST_F(PanelSwipesTest, TheDecisionAtTwelvePointsHoldsForTheWholeGesture) {
    m_store.openPanel(std::nullopt, false, false);
    // 12 right and 8.1 down: 12 is not more than 1.5 × 8.1, so the gesture scrolls.
    m_swipes->handleSwipe(scroll(0, 0, P::began), true);
    EXPECT_FALSE(m_swipes->handleSwipe(scroll(-12, 8.1, P::changed, {200, 190}), true));
    EXPECT_FALSE(m_swipes->handleSwipe(scroll(-200, 0, P::changed, {200, 190}), true));
    EXPECT_EQ(m_store.selectedModule(), M::inbox);
    // Its momentum after a step is swallowed.
    gesture(-70, 0);
    EXPECT_EQ(m_store.selectedModule(), M::focus);
    m_swipes->handleSwipe(scroll(0, 0, P::began, {200, 190}), true);
    m_swipes->handleSwipe(scroll(-80, 0, P::changed, {200, 190}), true);
    EXPECT_TRUE(m_swipes->handleSwipe(scroll(-30, 0, P::momentum, {200, 190}), true));
    EXPECT_EQ(m_store.selectedModule(), M::notes);
}

TEST_F(PanelSwipesTest, ControlsAndExclusionsKeepTheirSwipes) {
    m_store.openPanel(std::nullopt, false, false);
    const QPoint onSlider = m_slider->geometry().center();
    const QPoint onField = m_field->geometry().center();
    const QPoint onMarker = m_marked->mapTo(&m_window, QPoint(50, 20));
    const QPoint besideMarker = m_marked->mapTo(&m_window, QPoint(150, 20));
    EXPECT_TRUE(m_swipes->swipeControlOwns(onSlider));
    EXPECT_TRUE(m_swipes->swipeControlOwns(onField));
    EXPECT_TRUE(m_swipes->swipeControlOwns(onMarker));
    EXPECT_FALSE(m_swipes->swipeControlOwns(besideMarker));
    EXPECT_FALSE(gesture(-70, 0, 4, onSlider));
    EXPECT_FALSE(gesture(-70, 0, 4, onMarker));
    EXPECT_EQ(m_store.selectedModule(), M::inbox);
    EXPECT_TRUE(gesture(-70, 0, 4, besideMarker));
    EXPECT_EQ(m_store.selectedModule(), M::focus);
}

TEST_F(PanelSwipesTest, SwipesWaitWhileSomethingElseIsShown) {
    m_store.openPanel(std::nullopt, false, false);
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"swipe navigation off",
         [this] {
             QuillmoorModuleSettings settings = m_store.modules().settings();
             settings.swipeNavigation = false;
             m_store.modules().setSettings(settings);
         }},
        {"a page", [this] { m_store.showDetail(QuillmoorDetail::machines()); }},
        {"the palette", [this] { m_store.showPalette(); }},
        {"the catalogue", [this] { m_store.showCatalogue(); }},
        {"the day plan", [this] { m_store.modules().dayPlanner().setLeadIn(true); }},
    };
    for (const Case& c : cases) {
        c.show();
        EXPECT_FALSE(gesture(-70, 0)) << c.name;
        EXPECT_EQ(m_store.selectedModule(), M::inbox) << c.name;
        EXPECT_FALSE(m_swipes->swipe().active()) << c.name;
        m_store.resetNavigation();
        m_store.modules().dayPlanner().setLeadIn(false);
        enable({M::inbox, M::focus, M::notes});
    }
}

TEST_F(PanelSwipesTest, ADownwardSwipeOverTheClosedCrownOpensThePanel) {
    ASSERT_FALSE(m_store.expanded());
    EXPECT_FALSE(gesture(0, -69));
    EXPECT_FALSE(m_store.expanded());
    EXPECT_TRUE(gesture(0, -70));
    EXPECT_TRUE(m_store.expanded());
    EXPECT_TRUE(m_store.pointerOpenedPanel);
}

TEST_F(PanelSwipesTest, UnderTheFullCurtainTheSwipeIsSwallowedAndNothingOpens) {
    {
        Preferences defaults;
        saveCurtainSetting(defaults, CurtainSetting::hideEverything);
        defaults.sync();
    }
    QuillmoorStore store(false, m_clock.environment());
    store.curtain().update({ShareTrigger::call}, m_clock.now);
    ASSERT_TRUE(store.curtainPolicy().hidesEverything());
    PanelSwipes::Hooks hooks;
    hooks.window = [this] { return &m_window; };
    hooks.welcomeShowing = [] { return false; };
    PanelSwipes swipes(store, std::move(hooks));
    swipes.handleSwipe(scroll(0, 0, P::began), true);
    EXPECT_TRUE(swipes.handleSwipe(scroll(0, -80, P::changed), true));
    EXPECT_FALSE(store.expanded());
    settle(store);
}

TEST_F(PanelSwipesTest, AMouseWheelDoesNothing) {
    m_store.openPanel(std::nullopt, false, false);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(m_swipes->handleSwipe(scroll(-120 / 8.0, 0, std::nullopt, {200, 190}, false), true));
    EXPECT_EQ(m_store.selectedModule(), M::inbox);
    m_store.collapse();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(m_swipes->handleSwipe(scroll(0, -120 / 8.0, std::nullopt, {200, 190}, false), true));
    EXPECT_FALSE(m_store.expanded());
    // Events of another window reset the gesture.
    m_swipes->handleSwipe(scroll(0, -60, P::began), true);
    EXPECT_TRUE(m_swipes->peekSwipe().active());
    m_swipes->handleSwipe(scroll(0, -60, P::changed), false);
    EXPECT_FALSE(m_swipes->peekSwipe().active());
}

TEST_F(PanelSwipesTest, WithoutPlatformPhasesAGestureBeginsAfterAPauseAndEndsWhenIdle) {
    m_store.openPanel(std::nullopt, false, false);
    EXPECT_EQ(m_swipes->phase(scroll(1, 0, std::nullopt)), P::began);
    m_ms += 16;
    EXPECT_EQ(m_swipes->phase(scroll(1, 0, std::nullopt)), P::changed);
    m_ms += 149;
    EXPECT_EQ(m_swipes->phase(scroll(1, 0, std::nullopt)), P::changed);
    m_ms += 150;
    EXPECT_EQ(m_swipes->phase(scroll(1, 0, std::nullopt)), P::began);
    // The idle wait alone ends the gesture: the steady clock stands still meanwhile.
    m_clock.timers->advance((PanelSwipes::idleMs - 1) / 1000.0);
    EXPECT_EQ(m_swipes->phase(scroll(1, 0, std::nullopt)), P::changed);
    m_clock.timers->advance(PanelSwipes::idleMs / 1000.0);
    EXPECT_EQ(m_swipes->phase(scroll(1, 0, std::nullopt)), P::began);
    // Unphased precise scrolling steps once per gesture.
    m_swipes->reset();
    m_ms += 1000;
    for (int i = 0; i < 10; ++i) {
        m_swipes->handleSwipe(scroll(-20, 0, std::nullopt, {200, 190}), true);
        m_ms += 16;
    }
    EXPECT_EQ(m_store.selectedModule(), M::focus);
}

// ------------------------------------------------------------------ exclusion region

TEST(SwipeExclusion, RegionsAreHalfOpenAndHiddenOnesExcludeNothing) {
    QWidget root;
    root.resize(200, 100);
    auto* holder = new QWidget(&root);
    holder->setGeometry(10, 10, 120, 60);
    auto* region = new SwipeExclusionRegion(holder);
    region->setGeometry(10, 10, 50, 20);  // x 20…70, y 20…40 in root
    auto* empty = new SwipeExclusionRegion(&root);
    empty->setGeometry(150, 10, 0, 30);
    struct Case {
        QPoint at;
        bool inside;
    };
    const Case cases[] = {
        {{20, 30}, true},   // on the left edge
        {{69, 30}, true},
        {{70, 30}, false},  // on the right edge
        {{40, 20}, false},  // on the top edge
        {{40, 21}, true},
        {{40, 40}, true},   // on the bottom edge
        {{40, 41}, false},
        {{150, 20}, false},  // a zero-width region
    };
    for (const Case& c : cases)
        EXPECT_EQ(swipeExclusionContains(&root, c.at), c.inside) << c.at.x() << "," << c.at.y();
    EXPECT_TRUE(region->testAttribute(Qt::WA_TransparentForMouseEvents));
    holder->hide();
    EXPECT_FALSE(swipeExclusionContains(&root, {40, 30}));
    holder->show();
    region->hide();
    EXPECT_FALSE(swipeExclusionContains(&root, {40, 30}));
}

}  // namespace
}  // namespace quillmoor

namespace quillmoor {
namespace {

// Scroll events go through the application filter the controller installs.
TEST_F(PanelSwipesTest, TheFilterReadsTrackpadScrollsOfThePanelWindow) {
    m_store.openPanel(std::nullopt, false, false);
    qApp->installEventFilter(m_swipes.get());
    QWidget* target = &m_window;
    const QPointF at(200, 190);
    quint64 time = 1;
    auto wheel = [&](QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        QWheelEvent event(at, m_window.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        event.setTimestamp(++time);
        QApplication::sendEvent(target, &event);
    };
    // A mouse wheel: angle deltas only, no phase.
    for (int i = 0; i < 4; ++i)
        wheel({}, {-120, 0}, Qt::NoScrollPhase);
    EXPECT_EQ(m_store.selectedModule(), M::inbox);
    // A trackpad: pixel deltas with phases.
    wheel({}, {}, Qt::ScrollBegin);
    for (int i = 0; i < 4; ++i)
        wheel({-20, 0}, {-160, 0}, Qt::ScrollUpdate);
    wheel({}, {}, Qt::ScrollEnd);
    EXPECT_EQ(m_store.selectedModule(), M::focus);
    qApp->removeEventFilter(m_swipes.get());
}

}  // namespace
}  // namespace quillmoor
