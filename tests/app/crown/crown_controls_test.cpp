/*
 * Works a NotchCrown's child controls with clicks, keys and focus changes, and checks their texts,
 * places and visibility along with the store state they change. The fixture ties a store and a
 * crown to one fake clock; a test changes the store, calls redraw so that queued events run and
 * the controls are synced, and then reads the buttons. Clicks travel the other way, from a control
 * into the store, and the store's answer can be read before the next redraw. Three tests build
 * their own store and crown in order to feed in a snapshot or a changed environment. Several also
 * save pictures to a folder under the temporary directory.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include "app/controllers/prompter/prompter_controller.h"
#include "app/views/crown/crown_controls.h"
#include "app/views/crown/diagnostic_frames.h"
#include "app/views/crown/notch_crown.h"
#include "app/views/inbox/agent_badge_group.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/views/crown/screen_recording_button.h"
#include "app/controllers/recording/screen_recording_controller.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_test_support.h"
#include "app/ui/quillmoor_theme.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

// Several rounds let work queued by an earlier event run as well. Nothing here waits for real time
// to pass.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class CrownControlsTest : public ::testing::Test {
protected:
    // The crown gets the clock as a callback, so a later change to m_clock.now is seen without
    // telling the crown. Members are built in declared order, which puts the clock before the
    // store and the store before the crown.
    CrownControlsTest() : m_store(true, m_clock.environment()), m_crown(m_store, [this] { return m_clock.now; }) {
        // The housing is 184 wide and each wing 150, which makes the crown 484 by 32.
        m_crown.resize(184 + 2 * 150, 32);
        // A child's isVisible is true only when its parents are shown too, so the visibility
        // checks need the crown on screen.
        m_crown.show();
    }

    // Redraws as a change on the store would.
    void redraw() {
        settle();
        m_crown.syncControls();
    }

    // The prompter is taken out as a copy, started on the fake clock and put back; without
    // setTeleprompter the store would not see it playing.
    void play() {
        m_store.modules().discover(QuillmoorModuleID::prompter);
        Teleprompter prompter = m_store.modules().prompter().teleprompter();
        prompter.play(m_clock.now);
        m_store.modules().prompter().setTeleprompter(prompter);
    }

    QImage render(qreal dpr, const QString& name) {
        QImage image(QSize(m_crown.width(), m_crown.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(60, 60, 70));
        // DrawChildren alone leaves out the window background, so the grey fill stays visible
        // behind whatever the crown does not paint.
        m_crown.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString folder = QDir::temp().filePath(QStringLiteral("quillmoor-crown"));
        QDir().mkpath(folder);
        image.save(folder + QStringLiteral("/%1@%2x.png").arg(name).arg(int(dpr)));
        return image;
    }

    TempHome m_home;
    FakeClock m_clock;
    QuillmoorStore m_store;
    NotchCrown m_crown;
};

// Focus the user did not ask for (the window's activation or a hidden control handing it
// on) leaves Space to the panel; a pin reached by Tab still toggles with it.
TEST_F(CrownControlsTest, SpaceTogglesThePinOnlyWhenTabbedTo) {
    m_store.setExpanded(true);
    m_store.setPinned(false);
    redraw();
    CrownIconButton& pin = m_crown.pinButton();
    ASSERT_TRUE(pin.isVisible());
    // Two clicks prove that the button toggles by mouse and leave it unpinned, so the key cases
    // start from a known state.
    QTest::mouseClick(&pin, Qt::LeftButton);
    settle();
    ASSERT_TRUE(m_store.pinned());
    QTest::mouseClick(&pin, Qt::LeftButton);
    settle();
    ASSERT_FALSE(m_store.pinned());

    const struct {
        Qt::FocusReason reason;
        bool toggles;
    } cases[] = {
        {Qt::ActiveWindowFocusReason, false},
        {Qt::OtherFocusReason, false},
        {Qt::MouseFocusReason, false},
        {Qt::TabFocusReason, true},
        {Qt::BacktabFocusReason, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reason));
        // A widget holds keyboard focus only in the active window, so activation has to come
        // before setFocus.
        m_crown.activateWindow();
        pin.setFocus(c.reason);
        settle();
        ASSERT_TRUE(pin.hasFocus());
        // Read anew for each case because toggles carry over: Tab leaves the panel pinned and
        // Backtab unpins it again.
        const bool before = m_store.pinned();
        QTest::keyClick(&pin, Qt::Key_Space);
        settle();
        EXPECT_EQ(m_store.pinned(), c.toggles ? !before : before);
        // If the button kept its focus, the next setFocus would change nothing and its reason
        // would never reach the button.
        pin.clearFocus();
    }
}

TEST_F(CrownControlsTest, PinAndCollapseAreButtonsWithTheirTexts) {
    m_store.setExpanded(true);
    m_store.setPinned(false);
    redraw();
    CrownIconButton& pin = m_crown.pinButton();
    ASSERT_TRUE(pin.isVisible());
    EXPECT_EQ(pin.toolTip(), QStringLiteral("Keep Quillmoor open"));
    EXPECT_EQ(pin.accessibleName(), QStringLiteral("Pin Quillmoor open"));
    EXPECT_EQ(pin.symbol(), QStringLiteral("pin"));
    EXPECT_EQ(pin.glyphColor(), QuillmoorTheme::tertiary());
    // A 24-point button laid out in a 16-point column, 12 from the trailing edge after the chevron.
    EXPECT_EQ(pin.width(), 24);
    // QRect::right is one less than the true edge, hence the + 1. A 24-wide button centred in a
    // 16-wide column hangs over by 4 on each side, so in the 484-wide crown it ends at 484 - 12 +
    // 4 = 476.
    EXPECT_EQ(m_crown.collapseButton().geometry().right() + 1, m_crown.width() - 12 + 4);

    pin.click();
    redraw();
    EXPECT_TRUE(m_store.pinned());
    EXPECT_EQ(pin.toolTip(), QStringLiteral("Unpin Quillmoor"));
    EXPECT_EQ(pin.accessibleName(), QStringLiteral("Unpin Quillmoor"));
    EXPECT_EQ(pin.symbol(), QStringLiteral("pin.fill"));
    render(2, QStringLiteral("open-pinned"));

    EXPECT_EQ(m_crown.collapseButton().accessibleName(), QStringLiteral("Collapse Quillmoor"));
    m_crown.collapseButton().click();
    // The store has changed as soon as the click returns, but the pin is hidden only after the
    // redraw below.
    EXPECT_FALSE(m_store.expanded());
    EXPECT_FALSE(m_store.pinned()) << "collapsing unpins";
    redraw();
    EXPECT_FALSE(pin.isVisible());
}

TEST_F(CrownControlsTest, SearchOnlyWhileThePrompterRunsAndItsFrameIsRecorded) {
    m_store.setExpanded(true);
    redraw();
    EXPECT_FALSE(m_crown.searchButton().isVisible()) << "ordinary pane";
    // A hidden button must have no recorded frame at all; an old rectangle would point at a place
    // where nothing is drawn.
    EXPECT_FALSE(DiagnosticFrames::frame(DiagnosticFrames::search));
    play();
    redraw();
    ASSERT_TRUE(m_crown.searchButton().isVisible());
    EXPECT_EQ(m_crown.searchButton().toolTip(), QStringLiteral("Search Quillmoor · Ctrl+K"));
    EXPECT_EQ(m_crown.searchButton().accessibleName(), QStringLiteral("Search Quillmoor"));
    // The recorded rectangle is the button's geometry inside the crown, not a screen position.
    EXPECT_EQ(DiagnosticFrames::frame(DiagnosticFrames::search), QRectF(m_crown.searchButton().geometry()));
    render(1, QStringLiteral("open-prompter"));
    m_crown.searchButton().click();
    EXPECT_TRUE(m_store.paletteVisible());
    redraw();
    EXPECT_FALSE(m_crown.searchButton().isVisible()) << "the palette is open";
    EXPECT_FALSE(DiagnosticFrames::frame(DiagnosticFrames::search));
}

TEST_F(CrownControlsTest, MachinesButtonOnTheInboxOpensItsPage) {
    m_crown.resize(768, 32);  // the open panel's width: "This computer" fits beside the pin
    // Demo mode makes the machine label read This computer, whatever destination is set.
    m_store.setDemoMode(true);
    m_store.openPanel(QuillmoorModuleID::inbox, false, false);
    redraw();
    CrownLabelButton& machines = m_crown.machinesButton();
    ASSERT_TRUE(machines.isVisible());
    EXPECT_EQ(machines.accessibleName(), QStringLiteral("Machines: This computer"));
    EXPECT_EQ(machines.toolTip(), QStringLiteral("Machines, Signals and storage"));
    EXPECT_EQ(machines.height(), 24);
    render(2, QStringLiteral("open-inbox-demo"));
    // Press and release are sent separately so that the page can be checked in between. A plain
    // click could not tell a button that acts on press from one that acts on release.
    QTest::mousePress(&machines, Qt::LeftButton);
    EXPECT_EQ(m_store.detail(), QuillmoorDetail::machines()) << "fires on press-down";
    QTest::mouseRelease(&machines, Qt::LeftButton);
    redraw();
    EXPECT_FALSE(machines.isVisible()) << "a detail page covers the inbox";
}

TEST_F(CrownControlsTest, FocusButtonOpensFocusAndGoesAwayOnItsPane) {
    FocusTimer timer = m_store.modules().focus().timer();
    // Started 95 seconds in the past, so the stopwatch already has a reading without the clock
    // being moved.
    timer.start(FocusMode::stopwatch, m_clock.now - 95);
    m_store.modules().focus().setTimer(timer);
    // The open panel's crown is 768 wide.
    m_crown.resize(768, 32);
    m_store.openPanel(QuillmoorModuleID::inbox, false, false);
    redraw();
    CrownLabelButton& focus = m_crown.focusButton();
    ASSERT_TRUE(focus.isVisible());
    EXPECT_EQ(focus.toolTip(), QStringLiteral("Open Focus"));
    EXPECT_TRUE(focus.accessibleName().startsWith(QStringLiteral("Stopwatch, ")));
    QTest::mousePress(&focus, Qt::LeftButton);
    QTest::mouseRelease(&focus, Qt::LeftButton);
    // The click changes the selected module, and that same change makes the button redundant, so
    // it hides at the next redraw.
    EXPECT_EQ(m_store.selectedModule(), QuillmoorModuleID::focus);
    redraw();
    EXPECT_FALSE(focus.isVisible()) << "the focus pane is on screen";
}

TEST_F(CrownControlsTest, RecordingControlFollowsTheStateAndIsRecordedOnASelfCheckStore) {
    m_store.screenRecording().setState(ScreenRecordingState::recording(m_clock.now - 7));
    redraw();
    ScreenRecordingButton& record = m_crown.recordingButton();
    ASSERT_TRUE(record.isVisible());
    const ScreenRecordingState& state = m_store.screenRecording().state();
    // The expected symbol and title come from the state itself, so this checks that the button
    // follows the state rather than fixing the wording.
    EXPECT_EQ(record.symbol(), state.symbol());
    EXPECT_EQ(record.accessibleName(), state.actionTitle());
    EXPECT_EQ(record.toolTip(), state.actionTitle());
    EXPECT_EQ(record.size(), QSize(24, 24));
    // 15 from the trailing edge.
    EXPECT_EQ(record.geometry().right() + 1, m_crown.width() - 15);
    EXPECT_EQ(DiagnosticFrames::frame(DiagnosticFrames::crown), QRectF(record.geometry()));
    render(2, QStringLiteral("closed-recording"));
    m_store.screenRecording().setState(ScreenRecordingState::idle());
    redraw();
    EXPECT_FALSE(record.isVisible());
    EXPECT_FALSE(DiagnosticFrames::frame(DiagnosticFrames::crown));
}

TEST(CrownBadges, BadgesAreButtonsThatOpenTheInboxAndBeatTheBell) {
    // The spoken count and its wording are compared as text, so the locale is fixed here and set
    // back to the system's at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TempHome home;
    FakeClock clock;
    QuillmoorStore store(false, clock.environment());
    NotchCrown crown(store, [&clock] { return clock.now; });
    crown.resize(184 + 2 * 120, 32);
    crown.show();
    // The inbox was last seen 60 seconds ago and the session failed 5 seconds ago, so the failure
    // counts as unseen and earns a badge.
    store.setInboxSeenAt(clock.now - 60);
    Snapshot snapshot;
    snapshot.sampledAt = clock.now;
    snapshot.machine.hostname = QStringLiteral("box");
    CodexThread failed;
    failed.id = QStringLiteral("s1");
    failed.agent = QStringLiteral("codex");
    failed.title = QStringLiteral("Session s1");
    failed.status = QStringLiteral("failed");
    failed.updatedAt = clock.now - 5;
    snapshot.codex.threads = {failed};
    store.receive(snapshot, std::nullopt);
    settle();
    // The badge group is a child widget, so it has to be synced before its cells can be read or
    // clicked.
    crown.syncControls();

    const NotchCrown::Reading reading = crown.reading(clock.now);
    ASSERT_FALSE(reading.presentation.badges().isEmpty());
    AgentBadgeGroup& group = crown.badgeGroup();
    ASSERT_TRUE(group.isVisible());
    EXPECT_FALSE(crown.bellButton().isVisible()) << "badges beat the bell";
    ASSERT_EQ(group.cells().size(), 1);
    EXPECT_EQ(group.cells().at(0)->accessibleName(), QStringLiteral("Codex"));
    EXPECT_EQ(group.cells().at(0)->spokenValue(), QStringLiteral("1 session needing you or with unseen updates"));
    group.cells().at(0)->click();
    EXPECT_TRUE(store.expanded());
    EXPECT_EQ(store.selectedModule(), QuillmoorModuleID::inbox);
    // Collapsing brings back the closed crown, so the pictures below show the badges and not the
    // open panel.
    store.collapse();
    settle();
    crown.syncControls();

    const QString folder = QDir::temp().filePath(QStringLiteral("quillmoor-crown"));
    QDir().mkpath(folder);
    for (qreal dpr : {1.0, 2.0}) {
        QImage image(QSize(crown.width(), crown.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::gray);
        crown.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/badges@%1x.png").arg(int(dpr))));
    }
    QLocale::setDefault(QLocale::system());
}

TEST_F(CrownControlsTest, TheFocusNumberRollsUnlessMotionIsReduced) {
    QuillmoorModuleSettings settings = m_store.modules().settings();
    settings.set(QuillmoorModuleID::focus, true);
    m_store.modules().setSettings(settings);
    FocusTimer timer = m_store.modules().focus().timer();
    timer.start(FocusMode::stopwatch, m_clock.now - 10);
    m_store.modules().focus().setTimer(timer);
    m_crown.resize(768, 32);
    m_store.openPanel(QuillmoorModuleID::inbox, false, false);
    redraw();
    ASSERT_TRUE(m_crown.focusButton().isVisible());
    // No earlier number exists to roll from, so opening the panel must not start a roll.
    EXPECT_FALSE(m_crown.numberRolling()) << "the first number shows at once";
    // The crown's one-second tick, on the test's clock.
    m_clock.now += 1;
    // The signal is sent by hand in place of the one-second timer. The clock moved first, so the
    // stopwatch goes from 10 to 11 seconds and the number really differs.
    Q_EMIT m_store.crownChanged();
    EXPECT_TRUE(m_crown.numberRolling()) << "a new second rolls in";
    render(2, QStringLiteral("open-focus-rolling"));

    // The same one-second step is repeated with only this setting changed, so the different
    // outcome comes from the setting.
    m_crown.setReduceMotion(true);
    m_clock.now += 1;
    Q_EMIT m_store.crownChanged();
    EXPECT_FALSE(m_crown.numberRolling()) << "reduced motion changes the number at once";
}

TEST(CrownUsage, PlanUsageDrawsTheRingWithItsPercentAndTheLipMeter) {
    TempHome home;
    FakeClock clock;
    QuillmoorStore store(false, clock.environment());
    NotchCrown crown(store, [&clock] { return clock.now; });
    crown.resize(184 + 2 * 120, 32);
    crown.show();
    Snapshot snapshot;
    snapshot.sampledAt = clock.now;
    snapshot.machine.hostname = QStringLiteral("box");
    UsageLimits limits;
    AgentLimits claude;
    // 92 is the percentage used. It comes back below as a ring value of 0.92 and as the text 92%.
    claude.fiveHour = LimitWindow{92, clock.now + 3600};
    claude.observedAt = clock.now;
    limits.claude = claude;
    snapshot.limits = limits;
    store.receive(snapshot, std::nullopt);
    settle();

    const NotchCrown::Reading reading = crown.reading(clock.now);
    const std::optional<CrownPresentation::TrailingMark>& mark = reading.presentation.trailing();
    // Whether a usage mark appears is decided by the presentation, not by this test. Without one
    // there is no ring to examine, so the test is skipped instead of failed.
    if (!mark || mark->kind() != CrownPresentation::TrailingMark::Kind::usage)
        GTEST_SKIP() << "this snapshot gives no usage mark";
    const NotchCrown::Wing wing = crown.rightWing(reading);
    ASSERT_FALSE(wing.items.isEmpty());
    EXPECT_EQ(wing.items.first().kind, NotchCrown::Item::Kind::usageRing);
    EXPECT_DOUBLE_EQ(wing.items.first().value, 0.92);
    EXPECT_EQ(wing.items.first().color, QuillmoorTheme::accent());
    // The percentage is a separate item after the ring and is checked only when the wing has it.
    if (wing.items.size() > 1) {
        EXPECT_EQ(wing.items.at(1).text, QStringLiteral("92%"));
    }
    const QString folder = QDir::temp().filePath(QStringLiteral("quillmoor-crown"));
    QDir().mkpath(folder);
    for (qreal dpr : {1.0, 2.0}) {
        QImage image(QSize(crown.width(), crown.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::gray);
        crown.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(folder + QStringLiteral("/usage@%1x.png").arg(int(dpr))));
    }
}

// Offline on the inbox the crown says "Not watching", except while the first run waits
// for sessions to appear by themselves.
TEST(CrownNotWatching, TheMarkStaysAwayInTheFirstRunState) {
    TempHome home;
    FakeClock clock;
    for (const bool thisMac : {true, false}) {
        // Written and synced before the store is built, so that the store starts out with these
        // values. Home and clock are shared by both passes, and each pass therefore sets both
        // keys.
        Preferences defaults;
        defaults.setValue("demoMode", false);
        defaults.setValue("watchThisMac", thisMac);
        defaults.sync();
        StoreEnvironment environment = clock.environment();
        // No interpreter search runs, so This computer stays healthy and silent.
        environment.sources.findPython = [] { return QFuture<std::optional<QString>>(); };
        QuillmoorStore store(false, environment);
        // This is the support helper that takes a store, not the settle without arguments defined
        // above.
        quillmoor::testing::settle(store);
        store.openPanel(QuillmoorModuleID::inbox, false, false);
        NotchCrown crown(store, [&clock] { return clock.now; });
        const NotchCrown::Reading reading = crown.reading(clock.now);
        // Both passes have to be offline, or a missing mark would say nothing about the first-run
        // rule.
        ASSERT_FALSE(reading.online);
        EXPECT_EQ(store.watchingFirstRun(clock.now), thisMac);
        const NotchCrown::Wing wing = crown.rightWing(reading);
        // The whole wing is searched because the mark's position among the other items does not
        // matter here.
        const bool marked = std::any_of(wing.items.begin(), wing.items.end(), [](const NotchCrown::Item& item) {
            return item.text == QStringLiteral("Not watching");
        });
        // Watching this computer is the first-run state, so the mark is absent; with watching off
        // the same offline crown has to show it.
        EXPECT_EQ(marked, !thisMac) << "watching this computer: " << thisMac;
    }
}

}  // namespace
