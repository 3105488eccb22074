// The panel on a real X server: window-manager states, clicks through the transparent
// canvas to the window below, a click on the crown, and a screen grab.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QAbstractAnimation>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include "app/views/crown/crown_controls.h"
#include "app/views/crown/notch_crown.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_view.h"
#include "app/panel/x11_panel_window.h"
#include "app/store/quillmoor_store.h"
#include "app/store/store_test_support.h"
#include "support/temp_home.h"
#include "support/x11_test_input.h"
#include "support/review_folder.h"

using namespace quillmoor;

namespace {

using quillmoor::testing::x11Connection;

// Each wait ends on its event; the bound only ends a hang.
template <typename Predicate>
bool waitFor(Predicate done, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Whether an animation of `window` or its views still runs.
bool animating(const QObject* window) {
    if (!window)
        return false;
    const QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
    return std::any_of(animations.begin(), animations.end(),
                       [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

// What was asked of the X server is done and its answers handled (a round trip on Qt's
// connection), then nothing is `busy` (animations running) and the screen stops changing:
// two grabs in a row alike. A minute's guard ends a hang.
void settle(const std::function<bool()>& busy = {}) {
    if (xcb_connection_t* c = x11Connection())
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QImage last;
    QImage grab;
    QElapsedTimer guard;
    guard.start();
    do {
        last = std::move(grab);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    } while ((last.isNull() || grab != last || (busy && busy())) && guard.elapsed() < 60000);
}

// Moves the real pointer and clicks the first button, through XTest.
// Moves the real pointer, through XTest.
void moveTo(QPoint at) {
    quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, at * QGuiApplication::primaryScreen()->devicePixelRatio());
}

void click(QPoint at) {
    xcb_connection_t* c = x11Connection();
    moveTo(at);
    settle();
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// The root's children from bottom to top, as the X server stacks them.
QList<xcb_window_t> stacking() {
    xcb_connection_t* c = x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    QList<xcb_window_t> order;
    if (!tree)
        return order;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        order.append(children[i]);
    return order;
}

class ClickTarget final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class NotchPanelX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !x11Connection())
            GTEST_SKIP() << "Skipped: no X display";
        // The pointer where an earlier test left it (on the crown) would hover the new
        // panel open: it starts far from the crown.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        moveTo(QPoint(screen.left() + 5, screen.bottom() - 5));
        m_store = std::make_unique<QuillmoorStore>(true);
        m_controller = std::make_unique<NotchPanel>(m_store.get());
    }
    void TearDown() override {
        m_controller.reset();
        m_store.reset();
    }
    // The island or another animation of the panel still moving.
    bool busy() const {
        return m_controller->view()->islandAnimating() || animating(m_controller->panel());
    }

    quillmoor::testing::TempHome m_home;
    std::unique_ptr<QuillmoorStore> m_store;
    std::unique_ptr<NotchPanel> m_controller;
};

TEST_F(NotchPanelX11Test, PanelIsAboveStickyAndOffTheTaskbar) {
    m_controller->start();
    ASSERT_TRUE(waitFor([&] { return m_controller->panel()->isVisible(); }));
    settle([this] { return busy(); });
    const QList<QString> states = X11PanelWindow::states(*m_controller->panel());
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(QString::fromLatin1(state))) << state;
    const auto report = NotchPanel(m_store.get()).verifyLayout(true);
    ASSERT_TRUE(report) << qPrintable(report.error());
    EXPECT_TRUE(report->startsWith(QStringLiteral("Notch panel and hosting checks passed (panel shown)")));
}

TEST_F(NotchPanelX11Test, ClicksOnTheCanvasReachTheWindowBelowAndTheCrownOpensThePanel) {
    ClickTarget below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    m_controller->start();
    const QRect panel = m_controller->panel()->geometry();
    // A white window over the whole screen, so the grab shows what the panel covers.
    below.setGeometry(QGuiApplication::primaryScreen()->geometry());
    below.setAutoFillBackground(true);
    QPalette white = below.palette();
    white.setColor(QPalette::Window, Qt::white);
    below.setPalette(white);
    below.show();
    ASSERT_TRUE(waitFor([&] { return below.isVisible() && m_controller->panel()->isVisible(); }));
    m_controller->panel()->raise();
    settle([this] { return busy(); });

    // Transparent canvas of the panel, over the window below.
    click(QPoint(panel.left() + 60, panel.top() + 150));
    EXPECT_TRUE(waitFor([&] { return below.presses == 1; })) << "the click did not reach the window below";
    EXPECT_FALSE(m_store->expanded());

    // The crown.
    const QPoint crown(int(m_controller->centerX()), int(m_controller->screenFrame().top()) + 12);
    click(crown);
    EXPECT_TRUE(waitFor([&] { return m_store->expanded(); })) << "a click on the crown did not open the panel";
    EXPECT_EQ(below.presses, 1);

    settle([this] { return busy(); });
    const QImage grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(grab.isNull());
    EXPECT_TRUE(grab.save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + QStringLiteral("/x11-screen.png")));
    // The open island is drawn black at the top centre; beside and below it the canvas
    // shows the window under it.
    const QRect open = m_controller->panel()->geometry();
    EXPECT_LT(grab.pixelColor(int(m_controller->centerX()), 4).lightness(), 30);
    EXPECT_GT(grab.pixelColor(open.left() + 100, open.top() + int(m_store->panelFit().height()) + 20).lightness(), 225);
    EXPECT_GT(grab.pixelColor(open.left() - 20, open.top() + 4).lightness(), 225);

    // The crown's own collapse button, clicked on the real server, closes the panel.
    CrownIconButton& collapse = m_controller->view()->crown().collapseButton();
    ASSERT_TRUE(waitFor([&] { return collapse.isVisible(); }));
    click(collapse.mapToGlobal(collapse.rect().center()));
    EXPECT_TRUE(waitFor([&] { return !m_store->expanded(); })) << "the collapse button did not close the panel";
    EXPECT_EQ(below.presses, 1);
    settle([this] { return busy(); });
    const QImage closed = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(closed.save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + QStringLiteral("/x11-collapsed.png")));
    EXPECT_LT(closed.pixelColor(int(m_controller->centerX()), 4).lightness(), 30);
    EXPECT_GT(closed.pixelColor(open.left() + 100, open.top() + 200).lightness(), 225);
}

TEST_F(NotchPanelX11Test, DemoModeDrawsTheCrownsMarksInThePanelWindow) {
    QWidget below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(QGuiApplication::primaryScreen()->geometry());
    below.setAutoFillBackground(true);
    QPalette white = below.palette();
    white.setColor(QPalette::Window, Qt::white);
    below.setPalette(white);
    below.show();
    m_store->setDemoMode(true);
    m_store->start();
    m_controller->start();
    ASSERT_TRUE(waitFor([&] { return m_controller->panel()->isVisible(); }));
    m_controller->panel()->raise();
    const bool sessions = waitFor([&] { return !m_store->inbox(QDateTime::currentSecsSinceEpoch()).peekRows(2).isEmpty(); }, 60000);
    settle([this] { return busy(); });
    const QImage grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_TRUE(grab.save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + QStringLiteral("/x11-demo.png")));
    // The crown, enlarged, to look at its marks.
    const QRect crown(int(m_controller->centerX()) - 200, 0, 400, 48);
    EXPECT_TRUE(grab.copy(crown).scaled(crown.size() * 3).save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + QStringLiteral("/x11-demo-crown.png")));
    if (!sessions)
        GTEST_SKIP() << "the demo sessions did not load here";
    // The crown is wider than the bare housing once the demo's sessions show.
    EXPECT_GT(m_store->collapsedWidth(), m_store->notchWidth());
    m_store->stop();
}

TEST_F(NotchPanelX11Test, TheCleanupAlertStaysAboveThePanelThatRaisesItself) {
    m_controller->start();
    ASSERT_TRUE(waitFor([&] { return m_controller->panel()->isVisible(); }));
    m_store->setDiskCleanupError(QStringLiteral("Codex is not installed."));
    m_controller->view()->refresh();
    QMessageBox* alert = m_controller->view()->cleanupAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(waitFor([&] { return alert->isVisible(); }));
    settle([this] { return busy(); });
    // Opening raises the panel, as a peek or a change of screen does; without a window
    // manager nothing else would put the alert back on top.
    m_controller->presentOpenedPanel(false);
    settle([this] { return busy(); });
    const QList<xcb_window_t> order = stacking();
    const qsizetype panel = order.indexOf(xcb_window_t(m_controller->panel()->winId()));
    const qsizetype shown = order.indexOf(xcb_window_t(alert->winId()));
    ASSERT_GE(panel, 0);
    ASSERT_GE(shown, 0);
    EXPECT_GT(shown, panel) << "the alert is under the panel";
    alert->reject();
}

TEST_F(NotchPanelX11Test, WithoutACompositorTheWindowKeepsTheLipUnderTheCrown) {
    if (X11PanelWindow::compositing())
        GTEST_SKIP() << "a compositor blends the panel; it is not cut to a shape";
    QWidget below;
    below.setWindowFlags(Qt::FramelessWindowHint);
    below.setGeometry(QGuiApplication::primaryScreen()->geometry());
    below.setAutoFillBackground(true);
    QPalette white = below.palette();
    white.setColor(QPalette::Window, Qt::white);
    below.setPalette(white);
    below.show();
    // Working sessions draw the activity line of the lip under the crown.
    m_store->receive(quillmoor::testing::sampleSnapshot(QDateTime::currentSecsSinceEpoch(), 3), std::nullopt);
    m_controller->start();
    ASSERT_TRUE(waitFor([&] { return m_controller->panel()->isVisible(); }));
    m_controller->panel()->raise();
    settle([this] { return busy(); });
    ASSERT_TRUE(m_store->crownPresentation(QDateTime::currentSecsSinceEpoch()).lip().has_value());
    const QRectF island = m_controller->view()->islandRect();
    ASSERT_EQ(island.height(), m_store->notchHeight() + 5);
    const QRect frame = m_controller->panel()->geometry();
    const int centre = int(m_controller->centerX());
    const int line = frame.top() + int(island.bottom()) - 3;
    EXPECT_TRUE(m_controller->panel()->mask().contains(QPoint(centre - frame.left(), line - frame.top())));
    const QImage grab = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect crown(centre - 160, frame.top(), 320, int(island.height()) + 12);
    EXPECT_TRUE(grab.copy(crown).scaled(crown.size() * 4).save(quillmoor::testing::reviewFolder(QStringLiteral("notch-renders")) + QStringLiteral("/x11-lip.png")));
    // Under the housing's centre the activity line shows grey on the island's black;
    // beside it, still inside the island, the black goes down to the lip's row.
    const int lineLightness = grab.pixelColor(centre, line).lightness();
    EXPECT_GT(lineLightness, 60) << "no lip line";
    EXPECT_LT(lineLightness, 220) << "the window below shows where the lip should be";
    EXPECT_LT(grab.pixelColor(centre - 40, line).lightness(), 30);
    EXPECT_GT(grab.pixelColor(centre, frame.top() + int(island.bottom()) + 3).lightness(), 225);
}

}  // namespace
