#include <functional>
#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtGui/QClipboard>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtTest/QTest>

#include "app/views/inbox/inbox_pane.h"
#include "app/views/inbox/inbox_rows.h"
#include "app/controllers/focus/focus_timer_controller.h"
#include "app/controllers/modules/module_center.h"
#include "app/ui/module_chrome.h"
#include "app/ui/module_dock_button.h"
#include "app/ui/quillmoor_buttons.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_panel_store.h"
#include "app/panel/notch_pointer.h"
#include "app/panel/notch_silhouette.h"
#include "app/panel/pane_column.h"
#include "app/panel/panel_build_hold.h"
#include "app/panel/notch_view.h"
#include "app/panel/quillmoor_unavailable_pane.h"
#include "core/machines/cleanup_link.h"
#include "app/store/quillmoor_store.h"
#include "../store/store_test_support.h"
#include "support/fake_timers.h"
#include "support/temp_home.h"
#include "support/review_folder.h"

using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

// The pointer and the steady clock, moved by the test.
struct ScriptedPointer final : NotchPointer {
    QPointF at{0, 500};
    double time = 100;
    // Set: the steady clock is the fake timers', so it moves as they fire.
    const FakeTimers* clock = nullptr;
    bool tellsMotion = false;    // as the desktop's pointer does with XInput 2
    std::function<void()> moved;  // what to call at the next motion
    QPointF position() const override { return at; }
    double uptime() const override { return clock ? clock->now() : time; }
    bool watchMotion(std::function<void()> callback) override {
        moved = tellsMotion ? std::move(callback) : std::function<void()>();
        return tellsMotion && moved;
    }
};

void pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class NotchPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_store = std::make_unique<QuillmoorStore>(true, m_clock.environment());
        m_controller = std::make_unique<NotchPanel>(m_store.get(), &m_pointer, m_timers);
    }
    void TearDown() override {
        m_controller.reset();
        settle(*m_store);
    }
    // Sessions for the peek: the sample threads are working rows.
    void giveSessions(int count) {
        m_store->receive(sampleSnapshot(m_clock.now, count), std::nullopt);
        pump();
    }
    void pointer(QPointF at, double time) {
        m_pointer.at = at;
        m_pointer.time = time;
        m_controller->pollPointer();
    }
    // The pointer moves at the fake clock's time, as the panel sees a motion event.
    void moveTo(QPointF at) {
        m_pointer.at = at;
        m_controller->pollPointer();
    }
    QPointF crownCentre() const {
        const QRectF frame = m_controller->screenFrame();
        return {m_controller->centerX(), frame.top() + 10};
    }

    TempHome m_home;
    FakeClock m_clock;
    ScriptedPointer m_pointer;
    // The panel's hover deadline and upkeep: nothing fires unless a test moves them.
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(100);
    std::unique_ptr<QuillmoorStore> m_store;
    std::unique_ptr<NotchPanel> m_controller;
};

// ------------------------------------------------------------------ silhouette

TEST(NotchSilhouetteTest, EdgesCountAndRoundedBottomCornersDoNot) {
    const QRectF rect(100, 0, 200, 40);
    struct Case {
        QPointF point;
        bool inside;
    } cases[] = {
        {{100, 0}, true},      // top-left corner: square
        {{300, 0}, true},      // top-right corner: square
        {{200, 40}, true},     // bottom edge, middle
        {{100, 20}, true},     // left edge
        {{101, 39.5}, false},  // bottom-left corner outside the curve
        {{299, 39.5}, false},  // bottom-right corner outside the curve
        {{99.9, 20}, false},   // just left of the rectangle
        {{200, 40.1}, false},  // just below
    };
    for (const Case& c : cases)
        EXPECT_EQ(containsSilhouette(c.point, rect, 13), c.inside) << c.point.x() << "," << c.point.y();
}

TEST(NotchSilhouetteTest, RadiusZeroIsAPlainRectangle) {
    const QRectF rect(0, 0, 100, 50);
    EXPECT_TRUE(containsSilhouette({0.2, 49.8}, rect, 0));
    EXPECT_TRUE(containsSilhouette({99.8, 49.8}, rect, 0));
    EXPECT_EQ(notchSilhouette(rect, 0).boundingRect(), rect);
}

// ------------------------------------------------------------------ window and geometry

TEST_F(NotchPanelTest, PanelHangsFromTheTopCentreAt768ByCap) {
    m_controller->start();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect panel = m_controller->panel()->geometry();
    EXPECT_EQ(panel.width(), 768);
    EXPECT_EQ(panel.height(), int(m_store->panelFit().cap()));
    EXPECT_EQ(panel.top(), screen->availableGeometry().top());
    EXPECT_DOUBLE_EQ(panel.center().x() + 0.5, screen->geometry().center().x() + 0.5);
    // A screen without a housing: the fallback 184-point band and 32-point crown.
    EXPECT_EQ(m_store->notchWidth(), 184);
    EXPECT_EQ(m_store->notchHeight(), 32);
    const auto flags = m_controller->panel()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(m_controller->panel()->isVisible());
}

// On X11 a sheet is a window of its own; the panel must not close under it.
TEST_F(NotchPanelTest, ASheetOfThePanelHoldsItOpen) {
    m_controller->start();
    EXPECT_FALSE(m_controller->holdsOpen());
    auto* sheet = new QDialog(m_controller->panel()->findChild<QWidget*>(QStringLiteral("notchView")));
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_controller->holdsOpen());
    sheet->reject();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_controller->holdsOpen());
    delete sheet;
}

TEST_F(NotchPanelTest, LayoutCheckPassesFreshAndRefusesAStartedController) {
    const auto report = m_controller->verifyLayout(true);
    ASSERT_TRUE(report) << qPrintable(report.error());
    EXPECT_TRUE(report->startsWith(QStringLiteral("Notch panel and hosting checks passed (panel shown)")));
    EXPECT_TRUE(report->contains(QStringLiteral("middle width 184.0 px.")));
    for (const char* mac : {"safeArea", "camera"})
        EXPECT_FALSE(report->contains(QLatin1StringView(mac))) << mac;
    EXPECT_TRUE(report->endsWith(QStringLiteral("Crown pixels are not independently measured by this diagnostic.")));
    EXPECT_FALSE(m_controller->panel()->isVisible());
    EXPECT_EQ(m_controller->panel()->windowOpacity(), 1.0);

    m_controller->start();
    const auto started = m_controller->verifyLayout(true);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), QStringLiteral("Verify layout using a fresh, hidden notch controller."));
}

TEST_F(NotchPanelTest, InputRegionFollowsTheIslandSilhouette) {
    m_controller->start();
    const QRegion collapsed = m_controller->inputRegion();
    const QRect bounds = collapsed.boundingRect();
    EXPECT_EQ(bounds.width(), 184);
    EXPECT_EQ(bounds.height(), 32);
    EXPECT_EQ(bounds.top(), 0);
    // The rest of the canvas lets clicks through.
    EXPECT_FALSE(collapsed.contains(QPoint(10, 10)));
    m_store->openPanel(std::nullopt, false, false);
    pump();
    const QRect open = m_controller->inputRegion().boundingRect();
    EXPECT_EQ(open.width(), 768);
    EXPECT_EQ(open.height(), int(m_store->panelFit().pointerHeight(m_pointer.time)));
}

// ------------------------------------------------------------------ hover, peek and collapse

TEST_F(NotchPanelTest, RestingOnTheCrownPeeksAfterTheIntentDelay) {
    giveSessions(3);
    ASSERT_GT(m_store->inbox(m_clock.now).peekCount(), 0);
    m_controller->start();
    pointer({0, 500}, 100);  // outside first, so the crown counts as entered
    pointer(crownCentre(), 100.0);
    EXPECT_TRUE(m_controller->hover().intentPending());
    ASSERT_TRUE(m_controller->scheduledHoverDeadline());
    EXPECT_NEAR(*m_controller->scheduledHoverDeadline(), 100.15, 1e-9);
    pointer(crownCentre(), 100.1);
    EXPECT_FALSE(m_store->peeking());
    pointer(crownCentre(), 100.15);
    EXPECT_TRUE(m_store->peeking());
}

TEST_F(NotchPanelTest, AFastSweepAcrossTheCrownDoesNotPeek) {
    giveSessions(3);
    m_controller->start();
    pointer({0, 500}, 100);
    const QPointF c = crownCentre();
    // 1000 points per second across the crown, out again within 0.3 s.
    for (int i = 0; i <= 18; ++i)
        pointer(QPointF(c.x() - 90 + i * 10, c.y()), 100 + i * 0.01);
    pointer({c.x() + 200, c.y() + 300}, 100.19);
    EXPECT_FALSE(m_store->peeking());
}

TEST_F(NotchPanelTest, OpenPanelCollapsesAfterThreeTenthsOutsideWithoutMovement) {
    m_pointer.clock = m_timers.get();
    m_controller->start();
    moveTo(crownCentre());
    m_store->openFromCrown();
    pump();
    ASSERT_TRUE(m_store->expanded());
    ASSERT_FALSE(m_controller->holdsOpen());
    m_timers->advance(1);
    moveTo({5, 900});
    ASSERT_TRUE(m_controller->scheduledHoverDeadline());
    EXPECT_NEAR(*m_controller->scheduledHoverDeadline(), 101.3, 1e-9);
    // Back inside within 0.3 s keeps it open.
    m_timers->advance(0.2);
    moveTo(crownCentre() + QPointF(0, 60));
    m_timers->advance(0.05);
    moveTo({5, 900});
    ASSERT_TRUE(m_controller->scheduledHoverDeadline());
    EXPECT_NEAR(*m_controller->scheduledHoverDeadline(), 101.55, 1e-9);
    // However long the process runs, only the clock brings the deadline.
    pump();
    EXPECT_TRUE(m_store->expanded());
    m_timers->advance(0.299);
    EXPECT_TRUE(m_store->expanded()) << "left at 101.25, 0.3 s not yet passed at 101.549";
    // The deadline's own wait polls and closes it; the next upkeep tick is not due yet.
    m_timers->advance(0.005);
    EXPECT_FALSE(m_store->expanded());
    EXPECT_FALSE(m_controller->scheduledHoverDeadline());
}

TEST_F(NotchPanelTest, HoldsAndMenusKeepTheOpenPanelOpen) {
    m_controller->start();
    m_store->openFromCrown();
    pump();
    m_store->setPinned(true);
    pointer({5, 900}, 200);
    pointer({5, 900}, 201);
    EXPECT_TRUE(m_store->expanded());
    m_store->setPinned(false);
    pump();

    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    menu.popup(QPoint(10, 10));
    pump();
    pointer({5, 900}, 300);
    pointer({5, 900}, 301);
    EXPECT_TRUE(m_store->expanded());
    EXPECT_FALSE(m_controller->scheduledHoverDeadline());
    menu.hide();
    pump();
    pointer({5, 900}, 400);
    pointer({5, 900}, 400.31);
    EXPECT_FALSE(m_store->expanded());
}

TEST_F(NotchPanelTest, AKeyboardOpenedPanelStaysOpenWhereverThePointerIs) {
    m_controller->start();
    m_store->openPanel(std::nullopt, false, false);
    pump();
    pointer({5, 900}, 10);
    pointer({5, 900}, 20);
    EXPECT_TRUE(m_store->expanded());
}

TEST_F(NotchPanelTest, AfterACollapseThePeekWaitsForThePointerToLeaveTheCrown) {
    giveSessions(3);
    m_controller->start();
    pointer(crownCentre(), 100);
    m_store->openFromCrown();
    pump();
    m_store->collapse();
    m_controller->finishCollapse();
    pump();
    pointer(crownCentre(), 101);
    pointer(crownCentre(), 102);
    EXPECT_FALSE(m_store->peeking());
    pointer({0, 700}, 103);
    pointer(crownCentre(), 104);
    EXPECT_TRUE(m_controller->hover().intentPending());
    ASSERT_GT(m_store->inbox(m_clock.now).peekCount(), 0);
    pointer(crownCentre(), 104.2);
    EXPECT_TRUE(m_store->peeking()) << m_store->inbox(QDateTime::currentSecsSinceEpoch()).peekCount() << " expanded "
                                    << m_store->expanded() << " hover " << m_controller->hover().intentPending();
}

// ------------------------------------------------------------------ island and renders

QImage renderCanvas(NotchView& view) {
    QImage image(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void save(const QImage& image, const QString& name) {
    const QString dir = quillmoor::testing::reviewFolder(QStringLiteral("notch-renders"));
    image.save(dir + u'/' + name);
}

TEST_F(NotchPanelTest, IslandSizesAndRendersPerState) {
    giveSessions(5);
    m_controller->start();
    NotchView& view = *m_controller->view();
    // Collapsed crown; the working sessions' lip hangs 5 points below it.
    const bool lip = m_store->crownPresentation(m_clock.now).lip().has_value();
    EXPECT_TRUE(lip);
    // Working sessions make the crown compact: its wings widen it past the 184-point housing.
    EXPECT_GT(m_store->collapsedWidth(), 184);
    EXPECT_EQ(view.island(), (NotchView::Island{m_store->collapsedWidth(), 32 + (lip ? 5.0 : 0.0), 13}));
    QImage collapsed = renderCanvas(view);
    save(collapsed, QStringLiteral("notch-collapsed.png"));
    const QRectF crown = view.islandRect();
    // Square top corners, transparent canvas beside the island.
    EXPECT_EQ(qAlpha(collapsed.pixel(int(crown.left() * 2) + 1, 1)), 255);
    EXPECT_EQ(qAlpha(collapsed.pixel(int(crown.right() * 2) - 2, 1)), 255);
    EXPECT_EQ(qAlpha(collapsed.pixel(int(crown.left() * 2) + 1, int(crown.bottom() * 2) - 2)), 0);
    EXPECT_EQ(qAlpha(collapsed.pixel(10, 10)), 0);

    m_store->setPeeking(true);
    view.refresh();
    EXPECT_EQ(view.island(), (NotchView::Island{440, 32 + 92, 20}));
    save(renderCanvas(view), QStringLiteral("notch-peek.png"));

    m_store->setPeeking(false);
    m_store->openPanel(std::nullopt, false, false);
    pump();
    view.refresh();
    // Opening springs the island open; the picture is taken once it settled.
    QElapsedTimer settling;
    settling.start();
    while (view.islandAnimating() && settling.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(view.island(), (NotchView::Island{768, m_store->panelFit().height(), 30}));
    save(renderCanvas(view), QStringLiteral("notch-expanded.png"));
}

TEST_F(NotchPanelTest, DesiredHeightRespectsTheCapFloorAndIsNoneWhilePeeking) {
    m_controller->start();
    NotchView& view = *m_controller->view();
    m_store->setPeeking(true);
    EXPECT_FALSE(view.desiredHeight());
    m_store->setPeeking(false);
    m_store->openPanel(std::nullopt, false, false);
    const double cap = m_store->panelFit().cap();
    EXPECT_EQ(view.desiredHeight(), std::max(std::min(cap, 320.0), view.chromeHeight()));
    view.metrics().setHeight(900);
    EXPECT_EQ(view.desiredHeight(), view.chromeHeight() + 900);
}

// ------------------------------------------------------------------ fit

TEST_F(NotchPanelTest, ScreenCapsFollowTheVisibleHeight) {
    struct Case {
        double visible;
        double cap;
    } cases[] = {{800, 480}, {300, 200}, {1200, 560}};
    for (const Case& c : cases) {
        NotchPanelStore::fitPanelToScreen(*m_store, c.visible);
        EXPECT_EQ(m_store->panelFit().cap(), c.cap) << c.visible;
    }
    NotchPanelStore::fitPanelToScreen(*m_store, 800);
    m_store->fitPanel(900);
    EXPECT_EQ(m_store->panelFit().height(), 480);
}

TEST_F(NotchPanelTest, MeasuringTheSameRoundedHeightTwiceNotifiesOnce) {
    int changes = 0;
    QObject::connect(m_store.get(), &QuillmoorStore::changed, [&] { ++changes; });
    m_store->fitPanel(251.2);
    m_store->fitPanel(251.2);
    EXPECT_EQ(m_store->panelFit().height(), 252);
    EXPECT_EQ(changes, 1);
}

// ------------------------------------------------------------------ disk-cleanup alert

TEST_F(NotchPanelTest, CleanupAlertCopiesThePromptOrCancelsAndAlwaysClearsTheError) {
    for (const bool copy : {true, false}) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        m_store->setDiskCleanupError(QStringLiteral("Codex is not installed."));
        NotchView& view = *m_controller->view();
        view.refresh();
        QMessageBox* alert = view.cleanupAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Could not open Codex"));
        EXPECT_EQ(alert->informativeText(), QStringLiteral("Codex is not installed."));
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : alert->buttons()) {
            if (candidate->text() == (copy ? QStringLiteral("Copy prompt") : QStringLiteral("Cancel")))
                button = candidate;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        pump();
        EXPECT_FALSE(m_store->diskCleanupError());
        EXPECT_EQ(QGuiApplication::clipboard()->text(),
                  copy ? DiskCleanupHandoff::prompt() : QStringLiteral("before"));
        EXPECT_EQ(view.cleanupAlert(), nullptr);
    }
}

// ------------------------------------------------------------------ unavailable pane

TEST(QuillmoorUnavailablePaneTest, WrapsWithin340AndStaysCentred) {
    QuillmoorUnavailablePane pane(QStringLiteral("Session not found"),
                                  QStringLiteral("This session is gone. It may have been cleared, or its source is no "
                                                 "longer connected, so there is nothing left to show here."));
    pane.resize(768, 300);
    pane.show();
    pump();
    QImage image(QSize(768, 300) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    pane.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    save(image, QStringLiteral("unavailable-pane.png"));
    for (QLabel* label : pane.findChildren<QLabel*>()) {
        EXPECT_LE(label->width(), QuillmoorUnavailablePane::maximumTextWidth);
        const QRect inPane(label->mapTo(&pane, QPoint()), label->size());
        EXPECT_NEAR(inPane.center().x(), 384, 2);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
}

// ------------------------------------------------------------------ sleep

TEST_F(NotchPanelTest, SleepStopsPollsAndWakeBringsThePanelBack) {
    giveSessions(3);
    m_controller->start();
    pointer({0, 500}, 100);
    m_controller->prepareForSleep(true);
    EXPECT_TRUE(m_controller->sleeping());
    pointer(crownCentre(), 101);
    EXPECT_FALSE(m_controller->hover().intentPending()) << "a poll ran while asleep";
    m_controller->prepareForSleep(false);
    EXPECT_FALSE(m_controller->sleeping());
    EXPECT_TRUE(m_controller->panel()->isVisible());
    pointer({0, 500}, 102);
    pointer(crownCentre(), 103);
    EXPECT_TRUE(m_controller->hover().intentPending());
}

// ------------------------------------------------------------------ keyboard focus

// Each wait ends on its event; the bound only ends a hang.
template <typename Predicate>
bool waitFor(Predicate done, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Every control of the panel that draws a keyboard-focus ring right now.
QStringList ringsShown(QWidget& panel) {
    QStringList shown;
    for (PressDownButton* button : panel.findChildren<PressDownButton*>()) {
        if (button->keyboardFocused())
            shown << button->objectName();
    }
    for (ChromeButtonBase* button : panel.findChildren<ChromeButtonBase*>()) {
        if (button->keyboardFocused())
            shown << button->objectName();
    }
    return shown;
}

// A panel made during the launch leaves its pane and its tabs for later; a link that
// opens the panel before then shows them at once.
TEST_F(NotchPanelTest, APanelOpenedWhileItsPaneWaitsShowsThePane) {
    m_controller.reset();
    PanelBuildHold::hold();
    const std::unique_ptr<void, void (*)(void*)> release(this, [](void*) { PanelBuildHold::release(); });
    m_controller = std::make_unique<NotchPanel>(m_store.get(), &m_pointer, m_timers);
    auto* column = m_controller->panel()->findChild<PaneColumn*>();
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->focusedContent(), nullptr);
    EXPECT_TRUE(m_controller->panel()->findChildren<ModuleDockButton*>().isEmpty());

    m_store->onPanelOpen = [this](bool wasCollapsed) { m_controller->presentOpenedPanel(wasCollapsed); };
    m_controller->start();
    m_store->openPanel(QuillmoorModuleID::inbox, false, false);
    ASSERT_NE(column->focusedContent(), nullptr);
    EXPECT_EQ(column->focusedContent()->objectName(), QStringLiteral("modulePane-inbox"));
    EXPECT_FALSE(m_controller->panel()->findChildren<ModuleDockButton*>().isEmpty());
}

TEST_F(NotchPanelTest, SpaceAfterSwitchingToFocusStartsTheTimerWhateverWasClicked) {
    m_store->modules().setSettings(QuillmoorModuleSettings({QuillmoorModuleID::inbox, QuillmoorModuleID::focus}));
    m_store->onPanelOpen = [this](bool wasCollapsed) { m_controller->presentOpenedPanel(wasCollapsed); };
    m_controller->start();
    m_store->selectModule(QuillmoorModuleID::inbox);
    m_store->openPanel(std::nullopt, false, false);
    QWidget& panel = *m_controller->panel();
    if (!waitFor([&] { return panel.isActiveWindow(); }, 60000))
        GTEST_SKIP() << "the platform gave the panel no focus";
    pump();
    QWindow* window = panel.windowHandle();
    ASSERT_NE(window, nullptr);
    // Opening shows no focus ring, and no control holds the keyboard.
    EXPECT_EQ(ringsShown(panel), QStringList());
    EXPECT_EQ(QApplication::focusWidget(), &panel)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");

    // A click on the Inbox tab selects it without taking the keyboard.
    ModuleDockButton* inboxTab = nullptr;
    for (ModuleDockButton* tab : panel.findChildren<ModuleDockButton*>()) {
        if (tab->module() == QuillmoorModuleID::inbox && tab->isVisible())
            inboxTab = tab;
    }
    ASSERT_NE(inboxTab, nullptr);
    QTest::mouseClick(inboxTab, Qt::LeftButton, {}, inboxTab->rect().center());
    pump();
    EXPECT_FALSE(inboxTab->hasFocus());

    // Keys typed at the window: Ctrl+Shift+] to Focus, then Space starts its timer.
    QTest::keyClick(window, Qt::Key_BracketRight, Qt::ControlModifier | Qt::ShiftModifier);
    pump();
    ASSERT_EQ(m_store->selectedModule(), QuillmoorModuleID::focus);
    QTest::keyClick(window, Qt::Key_Space);
    pump();
    EXPECT_TRUE(m_store->modules().focus().timer().isAnyRunning()) << "Space did not reach the Focus module";
    EXPECT_FALSE(m_store->pinned()) << "Space pressed the pin";
    EXPECT_EQ(ringsShown(panel), QStringList());

    // Tab reaches a control, and only then does its ring show.
    QTest::keyClick(window, Qt::Key_Tab);
    pump();
    QWidget* tabbed = QApplication::focusWidget();
    ASSERT_NE(tabbed, nullptr);
    EXPECT_NE(tabbed, &panel);
    if (auto* button = qobject_cast<PressDownButton*>(tabbed)) {
        EXPECT_TRUE(button->keyboardFocused());
    }
    if (auto* button = qobject_cast<ChromeButtonBase*>(tabbed)) {
        EXPECT_TRUE(button->keyboardFocused());
    }
    EXPECT_LE(ringsShown(panel).size(), qsizetype(1));
}

// ------------------------------------------------------------------ the app's alerts above the panel

TEST_F(NotchPanelTest, TheAppsOwnAlertsStayAboveThePanelWhenItRaisesItself) {
    m_controller->start();
    m_store->setDiskCleanupError(QStringLiteral("Codex is not installed."));
    NotchView& view = *m_controller->view();
    view.refresh();
    QMessageBox* alert = view.cleanupAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitFor([&] { return alert->isVisible(); }));
    QWidget plain;
    plain.show();
    const QList<QWidget*> above = NotchPanel::windowsAbovePanel(m_controller->panel());
    EXPECT_TRUE(above.contains(alert));
    EXPECT_FALSE(above.contains(&plain)) << "a window that blocks nothing keeps its place";
    EXPECT_FALSE(above.contains(m_controller->panel()));
    alert->reject();
    pump();
    EXPECT_TRUE(NotchPanel::windowsAbovePanel(m_controller->panel()).isEmpty());
}

// ------------------------------------------------------------------ idle upkeep

TEST_F(NotchPanelTest, TheIdleTickPollsOnlyNearTheIslandAndWorksItOutOnlyAfterAChange) {
    giveSessions(3);
    m_controller->start();
    pump();
    const QPointF far(crownCentre().x() + 300, m_controller->screenFrame().top() + 400);
    m_pointer.at = far;
    m_pointer.time = 200;
    // The tick that sees the pointer gone still polls, so the hover learns it left.
    const quint64 before = m_controller->pointerPolls();
    m_controller->upkeep();
    EXPECT_EQ(m_controller->pointerPolls(), before + 1);
    pump();
    quint64 polls = m_controller->pointerPolls();
    quint64 evaluations = m_controller->islandEvaluations();
    for (int i = 1; i <= 10; ++i) {
        m_pointer.time = 200 + i;
        m_controller->upkeep();
    }
    EXPECT_EQ(m_controller->pointerPolls(), polls) << "polled with the pointer far from the island";
    EXPECT_EQ(m_controller->islandEvaluations(), evaluations);

    // Just under the crown: every tick polls; the island is worked out afresh on arrival.
    m_pointer.at = crownCentre() + QPointF(0, 40);
    m_pointer.time = 220;
    m_controller->upkeep();
    EXPECT_EQ(m_controller->pointerPolls(), polls + 1);
    EXPECT_EQ(m_controller->islandEvaluations(), evaluations + 1);
    pump();
    polls = m_controller->pointerPolls();
    evaluations = m_controller->islandEvaluations();
    for (int i = 1; i <= 5; ++i) {
        m_pointer.time = 220 + i;
        m_controller->upkeep();
    }
    EXPECT_EQ(m_controller->pointerPolls(), polls + 5);
    EXPECT_EQ(m_controller->islandEvaluations(), evaluations) << "worked the island out with nothing changed";

    // A change of the sessions is worked out again.
    giveSessions(5);
    EXPECT_GT(m_controller->islandEvaluations(), evaluations);
}

// Where the pointer tells its motion, a closed island with the pointer far has nothing
// to tick for: the upkeep rests until the pointer moves or the store changes, and a
// pointer that cannot tell keeps its tick every second.
TEST_F(NotchPanelTest, TheIdleTickRestsUntilThePointerMovesOrTheStoreChanges) {
    for (const bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "the pointer tells its motion" : "the pointer is only read");
        m_pointer.tellsMotion = tells;
        m_pointer.moved = {};
        giveSessions(3);
        m_controller->start();
        pump();
        ASSERT_TRUE(m_controller->upkeepRunning());
        const QPointF far(crownCentre().x() + 300, m_controller->screenFrame().top() + 400);
        m_pointer.at = far;
        m_pointer.time = 200;
        m_controller->upkeep();
        EXPECT_TRUE(m_controller->upkeepRunning()) << "rested before the hover saw the pointer leave";
        m_pointer.time = 201;
        m_controller->upkeep();
        EXPECT_EQ(m_controller->upkeepRunning(), !tells);
        if (!tells) {
            m_controller->stop();
            continue;
        }
        ASSERT_TRUE(m_pointer.moved);

        // The pointer moves near the island: the tick runs again and polls.
        m_pointer.at = crownCentre() + QPointF(0, 40);
        std::exchange(m_pointer.moved, {})();
        EXPECT_TRUE(m_controller->upkeepRunning());
        const quint64 polls = m_controller->pointerPolls();
        m_pointer.time = 202;
        m_controller->upkeep();
        EXPECT_EQ(m_controller->pointerPolls(), polls + 1);

        // Far again, it rests; a change of the store wakes it.
        m_pointer.at = far;
        for (const double t : {203.0, 204.0}) {
            m_pointer.time = t;
            m_controller->upkeep();
        }
        EXPECT_FALSE(m_controller->upkeepRunning());
        giveSessions(5);
        pump();
        EXPECT_TRUE(m_controller->upkeepRunning());

        // A motion told after the panel stopped starts nothing.
        m_pointer.time = 205;
        m_controller->upkeep();
        m_pointer.time = 206;
        m_controller->upkeep();
        const std::function<void()> late = m_pointer.moved;
        m_controller->stop();
        EXPECT_FALSE(m_pointer.moved) << "the stopped panel still listens for motion";
        if (late)
            late();
        EXPECT_FALSE(m_controller->upkeepRunning());
    }
}

// The upkeep waits on the panel's timers: a second of the fake clock is a tick, however
// long the process itself runs, and a resting upkeep arms nothing at all.
TEST_F(NotchPanelTest, TheUpkeepTicksOnlyAsTheClockMoves) {
    m_pointer.clock = m_timers.get();
    m_pointer.tellsMotion = true;
    m_controller->start();
    pump();
    const QPointF near = crownCentre() + QPointF(0, 40);
    moveTo(near);
    ASSERT_FALSE(m_controller->scheduledHoverDeadline());
    ASSERT_EQ(m_timers->waits().size(), 1u) << "the upkeep's tick is the only wait";
    EXPECT_NEAR(m_timers->waits().front(), 1, 1e-9);
    quint64 polls = m_controller->pointerPolls();
    pump();
    EXPECT_EQ(m_controller->pointerPolls(), polls) << "ticked with the clock standing still";
    m_timers->advance(0.999);
    EXPECT_EQ(m_controller->pointerPolls(), polls);
    m_timers->advance(0.001);
    EXPECT_EQ(m_controller->pointerPolls(), polls + 1);
    m_timers->advance(3);
    EXPECT_EQ(m_controller->pointerPolls(), polls + 4);

    // Far from the closed island the tick that sees the pointer go polls, the next rests.
    m_pointer.at = QPointF(crownCentre().x() + 300, m_controller->screenFrame().top() + 400);
    m_timers->advance(2);
    EXPECT_EQ(m_controller->pointerPolls(), polls + 5);
    EXPECT_FALSE(m_controller->upkeepRunning());
    EXPECT_TRUE(m_timers->waits().empty());
    m_timers->advance(60);
    EXPECT_EQ(m_controller->pointerPolls(), polls + 5);

    // A motion wakes it, a second later it ticks again.
    m_pointer.at = near;
    ASSERT_TRUE(m_pointer.moved);
    std::exchange(m_pointer.moved, {})();
    ASSERT_EQ(m_timers->waits().size(), 1u);
    EXPECT_NEAR(m_timers->waits().front(), 1, 1e-9);
    polls = m_controller->pointerPolls();
    m_timers->advance(1);
    EXPECT_EQ(m_controller->pointerPolls(), polls + 1);
    m_controller->stop();
    EXPECT_EQ(m_timers->pending(), 0) << "the stopped panel still waits";
}

// ------------------------------------------------------------------ the window's shape

TEST_F(NotchPanelTest, TheWindowShapeTakesInTheLipUnderTheCrown) {
    giveSessions(3);
    m_controller->start();
    pump();
    ASSERT_TRUE(m_store->crownPresentation(m_clock.now).lip().has_value());
    NotchView& view = *m_controller->view();
    const QRectF island = view.islandRect();
    ASSERT_EQ(island.height(), m_store->notchHeight() + 5);
    // The lip's stroke runs 3 points above the island's bottom edge, under the housing's centre.
    const QPoint lip(int(island.center().x()) + view.pos().x(), int(island.bottom()) - 3 + view.pos().y());
    EXPECT_TRUE(m_controller->windowShape().contains(lip));
    EXPECT_TRUE(m_controller->windowShape().contains(m_controller->inputRegion().boundingRect().topLeft()));
}

// ------------------------------------------------------------------ inbox rows within reach

// Off until the inbox's list is measured and scrolled in full: with many working rows the
// panel stops short of its cap and rows past the bottom edge cannot be reached.
TEST_F(NotchPanelTest, EveryInboxRowIsOnScreenOrScrollsIntoView) {
    // A low screen leaves the panel at its smallest, below what the rows need.
    const struct {
        int sessions;
        double screenHeight;
    } cases[] = {{2, 1000}, {14, 1000}, {14, 300}};
    for (const auto& [sessions, screenHeight] : cases) {
        m_store->modules().setSettings(QuillmoorModuleSettings({QuillmoorModuleID::inbox, QuillmoorModuleID::focus}));
        giveSessions(sessions);
        m_controller->start();
        NotchPanelStore::fitPanelToScreen(*m_store, screenHeight);
        m_store->selectModule(QuillmoorModuleID::inbox);
        m_store->openPanel(std::nullopt, false, false);
        NotchView& view = *m_controller->view();
        // The fit follows the pane's measurement over a few turns.
        for (int i = 0; i < 10; ++i)
            pump();
        waitFor([&] { return !view.islandAnimating(); });
        pump();
        save(renderCanvas(view), QStringLiteral("inbox-rows-%1-%2.png").arg(sessions).arg(screenHeight));
        const QList<WorkingRow*> rows = view.findChildren<WorkingRow*>();
        // The pane shows its row budget; the status line counts the rest.
        EXPECT_EQ(rows.size(), std::min<qsizetype>(sessions, InboxPane::rowBudget));
        // What the island shows of the pane: from under the crown to the navigation bar.
        const double top = m_store->notchHeight();
        const double bottom = m_store->panelFit().height() - 48;
        EXPECT_LE(m_store->panelFit().height(), m_store->panelFit().cap());
        for (WorkingRow* row : rows) {
            ModuleScroll* scroll = nullptr;
            for (QWidget* up = row->parentWidget(); up && !scroll; up = up->parentWidget())
                scroll = qobject_cast<ModuleScroll*>(up);
            ASSERT_NE(scroll, nullptr);
            scroll->ensureWidgetVisible(row, 0, 0);
            pump();
            const QRect shown(row->mapTo(&view, QPoint()), row->size());
            EXPECT_GE(shown.top(), top) << sessions << " sessions, row at " << shown.top();
            EXPECT_LE(shown.bottom(), bottom) << sessions << " sessions, row ending at " << shown.bottom()
                                              << "; panel " << m_store->panelFit().height() << " of "
                                              << m_store->panelFit().cap();
        }
        m_store->collapse();
        m_controller->stop();
        pump();
    }
}

// ------------------------------------------------------------------ reopening a key panel

TEST_F(NotchPanelTest, ReopeningAPanelThatStillHoldsTheKeyboardKeepsItKey) {
    m_store->onPanelOpen = [this](bool wasCollapsed) { m_controller->presentOpenedPanel(wasCollapsed); };
    m_controller->start();
    m_store->openPanel(std::nullopt, false, false);
    QWidget& panel = *m_controller->panel();
    if (!waitFor([&] { return panel.isActiveWindow(); }, 60000))
        GTEST_SKIP() << "the platform gave the panel no focus";
    // Closed without the collapse handing focus back yet, then opened again at once.
    m_store->setExpanded(false);
    m_store->openPanel(std::nullopt, false, false);
    EXPECT_TRUE(waitFor([&] { return panel.isActiveWindow() && panel.isVisible(); }))
        << "the reopened panel lost the keyboard";
    EXPECT_TRUE(m_store->expanded());
}

}  // namespace
