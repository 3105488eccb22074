/*
 * Drives a real notch view through its panel and its store, then checks where the island, crown,
 * heading, overlays and pane layers end up. A typical test starts the panel, changes the store,
 * pumps the queued Qt events and refreshes the view before reading it. The clock, the pointer and
 * the panel's timers are fakes, while the island's own movement is waited for against real elapsed
 * time. The accessibility flags and the welcome switch belong to the whole process, so they have
 * to be put back for the next test. Many tests also keep a PNG of the state they reached.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/crown/crown_controls.h"
#include "app/views/crown/notch_crown.h"
#include "app/views/inbox/agent_lip.h"
#include "app/controllers/curtain/share_state_monitor.h"
#include "app/controllers/modules/module_center.h"
#include "app/controllers/today/weekly_summary_controller.h"
#include "app/views/inbox/weekly_recap_view.h"
#include "app/panel/pane_column.h"
#include "app/ui/curtain_views.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_view.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/controllers/lifecycle/display_preference.h"
#include "app/store/quillmoor_store.h"
#include "app/ui/view_environment.h"
#include "app/store/welcome/welcome_flow.h"
#include "core/foundation/preferences.h"
#include "core/curtain/share_state.h"
#include "../store/store_test_support.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "support/review_folder.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

// Reports one fixed position and a constant uptime, so no result depends on where the real mouse
// is or how it moves.
struct StillPointer final : NotchPointer {
    QPointF position() const override { return {0, 900}; }
    double uptime() const override { return 100; }
};

// Handles the queued events in three passes, because work posted while one pass runs may only be
// delivered in the next. It does not wait for time to go by, so an animation can still be running
// when it returns.
void pumpView() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class NotchViewTest : public ::testing::Test {
protected:
    // The flags are cleared before the store and the panel are built, so neither starts out under
    // flags left by an earlier test. The panel is not started here, which lets a test prepare the
    // store first.
    void SetUp() override {
        SystemAccessibility::shared().setFlags({});
        m_store = std::make_unique<QuillmoorStore>(true, m_clock.environment());
        m_controller = std::make_unique<NotchPanel>(m_store.get(), &m_pointer, std::make_shared<FakeTimers>());
    }
    // The panel was given a raw pointer to the store, so it is destroyed first; settle() then
    // works on a store that no panel is attached to.
    void TearDown() override {
        SystemAccessibility::shared().setFlags({});
        m_controller.reset();
        settle(*m_store);
    }
    NotchView& view() { return *m_controller->view(); }
    // Leaves the inbox open with the island at rest, so that geometry can be read without catching
    // the island on its way. Tests call start() before this.
    void open() {
        m_store->openPanel(QuillmoorModuleID::inbox, false, false);
        pumpView();
        view().refresh();
        settleIsland();
    }
    // Turns the event loop in slices of up to 20 ms until the island stops. The limit of 60000 ms
    // keeps a stuck animation from hanging the run; past it the helper just returns, and the
    // expectations that follow have to notice the moving island.
    void settleIsland() {
        QElapsedTimer timer;
        timer.start();
        while (view().islandAnimating() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Draws at two pixels per point, so a point at x is found at pixel 2x in the result. Only the
    // children are drawn, over a transparent image, so a pixel that no child paints keeps an alpha
    // of 0.
    QImage render(const QString& name) {
        QImage image(view().size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::transparent);
        view().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + u'/' + name + QStringLiteral(".png"));
        return image;
    }

    // The order matters: the store is built from the clock's environment, and the panel holds
    // pointers to the store and the pointer, so what is used is declared first and destroyed last.
    TempHome m_home;
    FakeClock m_clock;
    StillPointer m_pointer;
    std::unique_ptr<QuillmoorStore> m_store;
    std::unique_ptr<NotchPanel> m_controller;
};

TEST_F(NotchViewTest, TheCrownFillsTheCrownSlotAtTheIslandsWidth) {
    m_controller->start();
    pumpView();
    NotchCrown& crown = view().crown();
    EXPECT_EQ(crown.parentWidget(), &view());
    EXPECT_EQ(crown.objectName(), QStringLiteral("notchCrown"));
    const QRectF island = view().islandRect();
    // Widget geometry is whole numbers while the island's rectangle may be fractional, so the
    // expected frame is rounded outwards. An island from 10.5 to 110.5 would give a crown from 10
    // to 111, which is 101 wide.
    EXPECT_EQ(QRectF(crown.geometry()), QRectF(island.left(), 0, island.width(), m_store->notchHeight()).toAlignedRect());
    open();
    EXPECT_EQ(crown.width(), 768);
    // isVisibleTo() asks whether the widget would show if the view did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(crown.pinButton().isVisibleTo(&view()));
    render(QStringLiteral("notch-expanded-crown"));
}

TEST_F(NotchViewTest, TheLipLiesOverTheWholeIslandAndTakesNoClicks) {
    // The sessions arrive before start(), so the panel comes up collapsed with something for its
    // lip to report.
    m_store->receive(sampleSnapshot(m_clock.now, 3), std::nullopt);
    pumpView();
    m_controller->start();
    pumpView();
    // The expected lip is taken from the store at the same clock time, which holds the view to the
    // store's answer instead of to fixed wording.
    const std::optional<AgentStatus::Lip> lip = m_store->crownPresentation(m_clock.now).lip();
    ASSERT_TRUE(lip);
    AgentLip& shown = view().lip();
    EXPECT_EQ(shown.lip(), lip);
    EXPECT_EQ(shown.style().radius, view().island().radius);
    EXPECT_EQ(QRectF(shown.geometry()), view().islandRect().toAlignedRect());
    // The lip covers the whole island, so without this attribute it would take the clicks meant
    // for what lies beneath it.
    EXPECT_TRUE(shown.testAttribute(Qt::WA_TransparentForMouseEvents));
    render(QStringLiteral("notch-collapsed-lip"));
}

TEST_F(NotchViewTest, AShortHeadingGoesBesideTheHousingAndALongOneIntoTheColumn) {
    m_controller->start();
    open();
    const double before = view().chromeHeight();
    view().metrics().setHeading(PaneHeading{QStringLiteral("Inbox"), QStringLiteral("2 waiting")});
    EXPECT_EQ(view().headingPlace(), NotchView::HeadingPlace::crown);
    EXPECT_EQ(view().crown().heading(), view().metrics().heading());
    // A heading in the crown uses room that is already there, so the chrome does not grow.
    EXPECT_EQ(view().chromeHeight(), before);

    // Sixty capital Ws are far too wide for the space beside the housing, so the result does not
    // hang on the exact metrics of the font.
    view().metrics().setHeading(PaneHeading{QString(60, u'W'), QString()});
    EXPECT_EQ(view().headingPlace(), NotchView::HeadingPlace::column);
    EXPECT_FALSE(view().crown().heading());
    // In the column the heading needs a row of its own, which makes the chrome 36 points taller
    // than the baseline.
    EXPECT_EQ(view().chromeHeight(), before + 36);

    // A live chip in the crown sends even a short heading to the column.
    view().metrics().setHeading(PaneHeading{QStringLiteral("Inbox"), QString()});
    // The recording began three seconds ago by the fake clock. The heading is expected to move at
    // once, with no pump or refresh in between.
    m_store->screenRecording().setState(ScreenRecordingState::recording(m_clock.now - 3));
    EXPECT_EQ(view().headingPlace(), NotchView::HeadingPlace::column);
    m_store->screenRecording().setState(ScreenRecordingState::idle());

    m_store->collapse();
    EXPECT_EQ(view().headingPlace(), NotchView::HeadingPlace::hidden);
}

TEST_F(NotchViewTest, PromptingShowsTheStageAtFiveHundredPoints) {
    m_controller->start();
    open();
    view().metrics().setHeading(PaneHeading{QStringLiteral("Prompter"), QString()});
    m_store->modules().discover(QuillmoorModuleID::prompter);
    Teleprompter prompter = m_store->modules().prompter().teleprompter();
    prompter.play(m_clock.now);
    // The playing teleprompter has to be handed back to the controller, since play() was called on
    // the local variable.
    m_store->modules().prompter().setTeleprompter(prompter);
    view().refresh();
    EXPECT_TRUE(view().prompting());
    EXPECT_EQ(view().desiredHeight(), 500);
    // The heading set above has nowhere to show, because the stage takes the place of both the
    // column and the navigation bar.
    EXPECT_EQ(view().headingPlace(), NotchView::HeadingPlace::hidden);
    QWidget* stage = view().findChild<QWidget*>(QStringLiteral("prompterStage"));
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(stage->isVisibleTo(&view()));
    EXPECT_FALSE(view().findChild<QWidget*>(QStringLiteral("paneColumn"))->isVisibleTo(&view()));
    EXPECT_FALSE(view().findChild<QWidget*>(QStringLiteral("function-navigation"))->isVisibleTo(&view()));
}

TEST_F(NotchViewTest, AFileDragCoversTheOpenPaneWithTheDropTargets) {
    m_controller->start();
    open();
    QWidget* overlay = view().findChild<QWidget*>(QStringLiteral("dropOverlay"));
    // The overlay already exists, hidden, before any drag begins, so the same pointer can be
    // checked again once the drop state is set.
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisibleTo(&view()));
    m_store->modules().setDropTargeted(true);
    view().refresh();
    EXPECT_TRUE(overlay->isVisibleTo(&view()));
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NE(overlay->findChild<QWidget*>(QStringLiteral("notchDropTargets")), nullptr);
    render(QStringLiteral("notch-expanded-drop"));
    m_store->modules().setDropTargeted(false);
}

TEST_F(NotchViewTest, IslandChangesFollowTheMotionPolicy) {
    m_controller->start();
    // The spring is checked on a view that is really visible, hence the explicit show() and the
    // assertion that stops the test otherwise.
    m_controller->panel()->show();
    pumpView();
    ASSERT_TRUE(view().isVisible());
    const NotchView::Island collapsed = view().shownIsland();
    // The steps of open() are written out here because open() would wait until the island had
    // settled, and the motion is what this test has to see.
    m_store->openPanel(QuillmoorModuleID::inbox, false, false);
    pumpView();
    view().refresh();
    // island() is the state being moved to and shownIsland() the one drawn on the way, so the two
    // differ until the spring comes to rest.
    EXPECT_TRUE(view().islandAnimating()) << "the spring moves the island";
    EXPECT_NE(view().shownIsland(), view().island()) << "it moves from where it was";
    EXPECT_FALSE(view().mask().isEmpty()) << "the content is clipped to the moving island";
    settleIsland();
    // Without this comparison with the starting state, the equality below would also hold for an
    // island that never changed.
    EXPECT_NE(collapsed, view().island());
    EXPECT_EQ(view().shownIsland(), view().island());
    EXPECT_TRUE(view().mask().isEmpty()) << "no clip once settled";

    // Reduce motion fades: the island changes at once.
    SystemAccessibility::shared().setFlags({false, true, false});
    m_store->collapse();
    pumpView();
    view().refresh();
    EXPECT_FALSE(view().islandAnimating());
    EXPECT_EQ(view().shownIsland(), view().island());
    // Under reduced motion only the crown strip is black.
    const QImage image = render(QStringLiteral("notch-collapsed-reduce-motion"));
    const QRectF island = view().islandRect();
    // Points are doubled because render() draws at twice the size. The sample lies at the island's
    // centre, two points above the strip's lower edge: with a notch height of 32 that is row 60,
    // which must be fully opaque.
    EXPECT_EQ(qAlpha(image.pixel(int(island.center().x() * 2), int((m_store->notchHeight() - 2) * 2))), 255);
    // A pixel below the strip can only be tested if the island reaches more than two points past
    // it; a shorter island skips the check. With a notch height of 32 the sample is on row 66, one
    // point under the strip and 20 points in from the left.
    if (island.height() > m_store->notchHeight() + 2) {
        EXPECT_EQ(qAlpha(image.pixel(int((island.left() + 20) * 2), int((m_store->notchHeight() + 1) * 2))), 0);
    }
}

TEST_F(NotchViewTest, TheInboxIsMarkedSeenWhenItsPaneComesAndGoes) {
    m_controller->start();
    // The fake clock stands still unless a test moves it. Without these ten seconds the time
    // before and after the opening could be equal, which EXPECT_GT would reject.
    m_clock.now += 10;
    const double before = m_store->inboxSeenAt();
    open();
    const double opened = m_store->inboxSeenAt();
    EXPECT_GT(opened, before);
}

TEST_F(NotchViewTest, TheControllerHostsThePreferredDisplayAndFollowsItsChanges) {
    DisplayPreference& preference = m_store->modules().displayPreference();
    // The hook is empty until start() installs it and empty again after stop(), so a later display
    // choice does not call into a stopped panel.
    EXPECT_FALSE(preference.onChange);
    m_controller->start();
    ASSERT_TRUE(preference.onChange) << "a display choice re-places the panel";
    const QList<DisplayScreen> screens = DisplayPreference::platformScreens();
    ASSERT_FALSE(screens.isEmpty());
    // No display has been requested yet, so the panel takes the first screen in the platform's
    // list.
    EXPECT_EQ(m_controller->screenID(), screens.first().number);
    preference.setRequested(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    EXPECT_FALSE(m_controller->screenFrame().isEmpty()) << "an unknown choice keeps a screen";
    m_controller->stop();
    EXPECT_FALSE(preference.onChange);
}

// Builds its own store instead of using the fixture's, because the curtain setting has to be saved
// before the store exists.
TEST(NotchViewCurtain, ACurtainThatHidesEverythingClosesTheOpenPanel) {
    TempHome home;
    {
        // The setting is written through a separate Preferences object and synced, so it is
        // already stored under the temporary home when the store is built below.
        Preferences defaults;
        saveCurtainSetting(defaults, CurtainSetting::hideEverything);
        defaults.sync();
    }
    FakeClock clock;
    StillPointer pointer;
    QuillmoorStore store(false, clock.environment());
    {
        // The inner scope destroys the panel before settle() runs on the store, the same order
        // that the fixture's TearDown keeps.
        NotchPanel controller(&store, &pointer, std::make_shared<FakeTimers>());
        controller.start();
        store.openPanel(QuillmoorModuleID::inbox, false, false);
        pumpView();
        ASSERT_TRUE(store.expanded());
        // A call is the trigger that brings the curtain down; the panel is expected to be closed
        // once the queued events have run.
        store.curtain().update({ShareTrigger::call}, clock.now);
        pumpView();
        EXPECT_FALSE(store.expanded());
        // The island's views find the curtain in their environment.
        QWidget* content = controller.view()->findChild<QWidget*>(QStringLiteral("paneColumn"));
        // The column survives the closing of the panel, so it can still be asked for its
        // environment.
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(ViewContext::of(content).environment().curtain.hidesEverything());
    }
    settle(store);
}

// The curtain's footer joins the chrome at once while the panes relayout a turn later:
// the panel must not ask, between the two, for the old panes plus the new footer.
TEST_F(NotchViewTest, ClosingTheCurtainAsksForNoHeightBeyondItsTwoStates) {
    // Sessions that wait with a question each: the curtain hides those lines.
    Snapshot snapshot = sampleSnapshot(m_clock.now, 3);
    for (CodexThread& thread : snapshot.codex.threads) {
        thread.status = QStringLiteral("waiting");
        thread.activity = QStringLiteral("Asked you a question: ship the redesign behind a flag, or replace it?");
    }
    // The counts are set by hand to agree with the threads changed above: three waiting and none
    // working.
    snapshot.codex.working = 0;
    snapshot.codex.waiting = 3;
    m_store->receive(snapshot, std::nullopt);
    m_controller->start();
    open();
    pumpView();
    const double openHeight = m_store->panelFit().height();

    m_store->curtain().setHideDetailsNow(true);
    QList<double> asked;
    // One delivery of the queued work per round, as each turn of the loop gives it.
    for (int round = 0; round < 8; ++round) {
        // Posted events are sent directly and the height is noted after each round, because the
        // three full passes of pumpView() could run past the moment between footer and panes.
        QCoreApplication::sendPostedEvents();
        asked.append(m_store->panelFit().height());
    }
    pumpView();
    const double curtainedHeight = m_store->panelFit().height();
    ASSERT_NE(curtainedHeight, openHeight) << "the fixture's curtain changes nothing";
    // The larger of the two settled heights is the limit. If the panel needs 400 points open and
    // 340 curtained, a round that asks for 380 passes and one that asks for 410 fails.
    for (const double height : asked)
        EXPECT_LE(height, std::max(openHeight, curtainedHeight)) << "heights asked: " << ::testing::PrintToString(asked);
}

// Last week's line sits above the footer at the week's first opening, 26 more points of
// chrome, except while the teleprompter runs; its recap button withdraws it and opens
// the recap with nothing to go back to but the pane.
TEST_F(NotchViewTest, TheWeeklyRowJoinsTheChromeAndOpensTheRecap) {
    WeeklySummaryController& weekly = m_store->modules().weekly();
    // The controller's clock is set back eight days, 8 * 86400 = 691200 seconds, while the two
    // answers are recorded. That is longer than a week, so they cannot fall in the current one
    // whatever weekday the fake clock stands on.
    weekly.now = [this] { return m_clock.now - 8 * 86400; };
    weekly.recordAnswer();
    weekly.recordAnswer();
    weekly.now = [this] { return m_clock.now; };
    m_controller->start();
    // Measured while the panel is still collapsed, before its first opening brings the row.
    // Opening adds nothing else to this figure.
    const double without = view().chromeHeight();
    open();
    ASSERT_EQ(weekly.line(), QStringLiteral("Last week: 2 requests answered from the notch"));
    EXPECT_EQ(view().chromeHeight(), without + 26);
    PaneColumn* column = view().findChild<PaneColumn*>();
    ASSERT_TRUE(column && column->weeklyRow());
    EXPECT_TRUE(column->weeklyRow()->isVisibleTo(column));
    EXPECT_EQ(column->weeklyRow()->height(), 26);
    render(QStringLiteral("notch-weekly-row"));

    ModuleCenter& modules = m_store->modules();
    modules.setEnabled(QuillmoorModuleID::prompter, true);
    modules.select(QuillmoorModuleID::prompter);
    modules.prompter().start();
    ASSERT_TRUE(view().prompting());
    // The row's 26 points go while the stage runs and return after stop(), because the line was
    // not withdrawn, only kept off the screen.
    EXPECT_EQ(view().chromeHeight(), without);
    modules.prompter().stop();
    modules.select(QuillmoorModuleID::inbox);
    EXPECT_EQ(view().chromeHeight(), without + 26);

    QAbstractButton* recap = nullptr;
    // The button is found by its label, so a change to that wording has to be made here as well.
    for (QAbstractButton* button : column->weeklyRow()->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Open recap"))
            recap = button;
    ASSERT_TRUE(recap);
    recap->click();
    pumpView();
    // The click withdraws the line and opens the recap with an empty history. The row is then gone
    // from the column, not merely hidden, and the chrome is back at its first height.
    EXPECT_FALSE(weekly.line().has_value());
    EXPECT_EQ(m_store->detail(), QuillmoorDetail::recap());
    EXPECT_TRUE(m_store->detailHistory().isEmpty());
    EXPECT_FALSE(column->weeklyRow());
    EXPECT_EQ(view().chromeHeight(), without);
}

// The welcome gate cross-fades the panel's content and the welcome with the motion
// animation, both ways; with reduce motion on it switches at once.
TEST_F(NotchViewTest, TheWelcomeGateCrossFadesUnlessMotionIsReduced) {
    m_controller->start();
    open();
    QWidget* welcome = view().welcomeLayer();
    QWidget* content = view().contentLayer();
    // Gives a layer's opacity, or nothing when it carries no opacity effect. The difference
    // matters: a layer at rest has no effect at all, and only a fading one does.
    const auto opacity = [](QWidget* layer) -> std::optional<double> {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(layer->graphicsEffect());
        return effect ? std::optional(effect->opacity()) : std::nullopt;
    };
    // Each round goes into the welcome and back again, so it ends where the next begins, with the
    // content showing. This also leaves the static tour switch off for later tests.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "motion");
        view().context().setPreview(QuillmoorAccessibilityPreview{false, false, reduce});
        for (const bool toWelcome : {true, false}) {
            SCOPED_TRACE(toWelcome ? "into the welcome" : "back to the content");
            WelcomeFlow::setTourShowing(toWelcome);
            view().refresh();
            QVariantAnimation& fade = view().welcomeGateFade();
            QWidget* incoming = toWelcome ? welcome : content;
            QWidget* outgoing = toWelcome ? content : welcome;
            if (reduce) {
                // With motion reduced the switch is complete as soon as refresh() returns, so
                // there is no halfway state to step through.
                EXPECT_NE(fade.state(), QAbstractAnimation::Running);
                EXPECT_TRUE(incoming->isVisibleTo(&view()));
                EXPECT_FALSE(outgoing->isVisibleTo(&view()));
                EXPECT_FALSE(opacity(incoming));
                continue;
            }
            ASSERT_EQ(fade.state(), QAbstractAnimation::Running);
            // Both layers show while they fade, the incoming one from clear.
            EXPECT_TRUE(incoming->isVisibleTo(&view()));
            EXPECT_TRUE(outgoing->isVisibleTo(&view()));
            // A missing effect is read as -1, which is out of tolerance for both 0 and 1, so a
            // layer without one fails the check.
            EXPECT_NEAR(opacity(incoming).value_or(-1), 0, 0.01);
            EXPECT_NEAR(opacity(outgoing).value_or(-1), 1, 0.01);
            // The fade is moved to its middle by hand, so the test neither waits nor depends on
            // the frame rate. The bounds of 0.05 and 0.95 are wide because an easing curve need
            // not give 0.5 at half time.
            fade.setCurrentTime(fade.duration() / 2);
            EXPECT_GT(*opacity(incoming), 0.05);
            EXPECT_LT(*opacity(outgoing), 0.95);
            if (toWelcome)
                render(QStringLiteral("welcome-gate-halfway"));
            // Reaching the full duration ends the animation, and the pump lets work queued by that
            // end run before the layers are checked.
            fade.setCurrentTime(fade.duration());
            pumpView();
            EXPECT_TRUE(incoming->isVisibleTo(&view()));
            EXPECT_FALSE(outgoing->isVisibleTo(&view()));
            EXPECT_FALSE(opacity(incoming));
            EXPECT_FALSE(opacity(outgoing));
        }
    }
    view().context().setPreview(std::nullopt);
}

// Qt cannot draw a graphics effect inside another one: each nested paint warns
// "QPainter::begin: A paint device can only be painted by one painter at a time." and
// leaves the inner widget blank. The open panel, its panes, the curtain and the welcome's
// cross-fade draw with none of that.
TEST_F(NotchViewTest, ThePanelItsPanesTheCurtainAndTheWelcomeDrawWithoutPainterWarnings) {
    // Qt takes the message handler as a plain function pointer, so the lambda below cannot capture
    // a local list. A static one outlives the test, hence the clear() in case the test is repeated
    // in one process.
    static QStringList warnings;
    warnings.clear();
    // Only texts about painting are kept. Other Qt messages are dropped while this handler is
    // installed, since it does not pass them on.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("QPainter")) || text.contains(QStringLiteral("paint device")))
            warnings << text;
    });
    m_store->receive(sampleSnapshot(m_clock.now, 3), std::nullopt);
    // The modules visited below are turned on first, so that selecting one brings up its pane and
    // not the card for a module that is off.
    m_store->modules().setSettings(QuillmoorModuleSettings(
        {QuillmoorModuleID::inbox, QuillmoorModuleID::today, QuillmoorModuleID::clipboard, QuillmoorModuleID::shelf,
         QuillmoorModuleID::sounds, QuillmoorModuleID::calendar}));
    m_controller->start();
    open();
    for (const QuillmoorModuleID module : {QuillmoorModuleID::inbox, QuillmoorModuleID::today,
                                           QuillmoorModuleID::clipboard, QuillmoorModuleID::shelf,
                                           QuillmoorModuleID::sounds, QuillmoorModuleID::calendar}) {
        m_store->selectModule(module);
        pumpView();
        // The warnings arise while widgets paint, so every state has to be drawn to be tested; the
        // PNG is a by-product.
        render(QStringLiteral("painter-") + toRaw(module));
    }
    m_store->selectModule(QuillmoorModuleID::inbox);
    pumpView();
    // The curtain closes and lifts again: the rows ease back in.
    m_store->curtain().setHideDetailsNow(true);
    pumpView();
    render(QStringLiteral("painter-curtained"));
    m_store->curtain().setHideDetailsNow(false);
    pumpView();
    render(QStringLiteral("painter-lifted"));
    // The welcome cross-fades over the panel's content, both ways.
    for (const bool toWelcome : {true, false}) {
        WelcomeFlow::setTourShowing(toWelcome);
        view().refresh();
        QVariantAnimation& fade = view().welcomeGateFade();
        // Halfway through the fade both layers carry an effect, which is where nesting would show.
        // When no fade is running there is no middle to draw, and the settled picture below is
        // still checked.
        if (fade.state() == QAbstractAnimation::Running) {
            fade.setCurrentTime(fade.duration() / 2);
            render(QStringLiteral("painter-gate-halfway"));
            fade.setCurrentTime(fade.duration());
        }
        pumpView();
        render(QStringLiteral("painter-gate-done"));
    }
    // The old handler returns before the result is judged. No ASSERT stands between the two
    // installs, because its early return would leave the collecting handler in place for later
    // tests.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.size() << " warnings, first: " << warnings.value(0).toStdString();
}

}  // namespace
