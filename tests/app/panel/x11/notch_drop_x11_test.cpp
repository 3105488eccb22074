// A drag from another X11 application, moved by XTest, lands on the shelf through XDND.

#include <gtest/gtest.h>

#include <algorithm>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <functional>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "support/x11_test_input.h"
#include "support/temp_home.h"
#include "support/review_folder.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// The pointer's place as the X server sees it.
QPoint dropPointer() {
    xcb_connection_t* c = quillmoor::testing::x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
}

// The top-level window under the pointer; none over the bare root.
xcb_window_t dropWindowUnderPointer() {
    xcb_connection_t* c = quillmoor::testing::x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    return reply ? reply->child : XCB_NONE;
}

// Another application's drag, pressed on its window and moved by XTest in steps onto
// `target` (root coordinates), held there with the button down.
class HeldDrag {
public:
    explicit HeldDrag(const QString& text) {
        m_source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_source.start(QStringLiteral(QUILLMOOR_DRAG_SOURCE), {u"200"_s, u"400"_s, u"--text"_s, text});
    }
    ~HeldDrag() {
        // A test that ends early lets go too: a button left down on the server would keep
        // the next test's press from ever coming.
        if (m_held)
            release();
        m_source.kill();
        m_source.waitForFinished(60'000);
    }

    // True once the pointer rests on `target` with the drag under way and `arrived` holds.
    bool moveTo(QPoint target, const std::function<bool()>& arrived) {
        if (!m_source.waitForStarted(60'000) || !quillmoor::testing::x11WaitFor([this] { return said("ready"); }))
            return false;
        const QPoint start(300, 460);
        quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, start);
        if (!quillmoor::testing::x11WaitFor([&] { return dropPointer() == start; }))
            return false;
        // The source's window is mapped under the pointer before the button goes down on it.
        if (!quillmoor::testing::x11WaitFor([] { return dropWindowUnderPointer() != XCB_NONE; }))
            return false;
        quillmoor::testing::x11FakeInput(XCB_BUTTON_PRESS, 1);
        m_held = true;
        // The drag has begun in the source, its loop running, before the pointer moves on.
        if (!quillmoor::testing::x11WaitFor([this] { return said("dragging"); }))
            return false;
        for (int step = 1; step <= 20; ++step) {
            const QPoint at = start + (target - start) * step / 20;
            quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, at);
            if (!quillmoor::testing::x11WaitFor([&] { return dropPointer() == at; }))
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // A source picks its target and sends a position only when the pointer moves, and
        // sends none while the last one waits for its answer: on a busy machine what stood at
        // the last move (an answer still due, a window not yet there) would hold for good. A
        // hand at rest still trembles, so the pointer does too, until the island has what the
        // test waits for.
        bool aside = false;
        return QTest::qWaitFor(
            [&] {
                if (arrived())
                    return true;
                aside = !aside;
                quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, target + QPoint(aside ? 1 : 0, 0));
                return false;
            },
            60'000);
    }

    void release() {
        quillmoor::testing::x11FakeInput(XCB_BUTTON_RELEASE, 1);
        m_held = false;
    }

    // The source's report of how the drag ended.
    QByteArray ending() {
        quillmoor::testing::x11WaitFor([this] { return said("dropped"); });
        return m_lines.isEmpty() ? QByteArray() : m_lines.last();
    }
    // What the source printed so far, for a failure's message.
    std::string lines() {
        said({});
        return m_lines.join(' ').toStdString();
    }

private:
    // Whether the source has printed a line starting with `word`, reading what came in.
    bool said(const QByteArray& word) {
        while (m_source.canReadLine())
            m_lines.append(m_source.readLine().trimmed());
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const QByteArray& line) { return line.startsWith(word); });
    }

    QProcess m_source;
    QByteArrayList m_lines;
    bool m_held = false;
};

// The island in root coordinates.
QRectF islandOnScreen(NotchPanel& controller) {
    return controller.view()->islandRect().translated(controller.view()->mapToGlobal(QPoint(0, 0)));
}

// Light pixels in `area` of the screen as the X server holds it: the tiles' titles and
// badges are drawn light on the black island, which is otherwise dark.
int lightPixels(const QImage& screen, const QRect& area) {
    int count = 0;
    for (int y = std::max(0, area.top()); y <= std::min(screen.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(screen.width() - 1, area.right()); ++x)
            count += screen.pixelColor(x, y).lightness() > 140 ? 1 : 0;
    return count;
}

// Counts the paints of a window's widgets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == m_window)
            ++paints;
        return false;
    }

private:
    QWidget* m_window;
};

class NotchDropX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !quillmoor::testing::x11Connection())
            GTEST_SKIP() << "Skipped: no X display";
        store = std::make_unique<QuillmoorStore>(true);
        ModuleCenter& modules = store->modules();
        modules.shelf().setStoreForDiagnostics(ShelfStore(home.path() + u"/Shelf"_s));
        modules.setEnabled(QuillmoorModuleID::shelf, true);
        controller = std::make_unique<NotchPanel>(store.get());
        controller->start();
        modules.start();
        ASSERT_TRUE(quillmoor::testing::x11WaitFor(
            [&] { return controller->panel()->isVisible() && modules.shelf().loaded(); }));
    }
    void TearDown() override {
        if (!controller)
            return;
        store->modules().stop();
        controller->stop();
    }

    quillmoor::testing::TempHome home;
    std::unique_ptr<QuillmoorStore> store;
    std::unique_ptr<NotchPanel> controller;
};

TEST_F(NotchDropX11, ATextDraggedFromAnotherApplicationLandsOnTheShelf) {
    ModuleCenter& modules = store->modules();
    std::vector<ModuleNotice> notices;
    modules.onNotice = [&notices](const ModuleNotice& notice) { notices.push_back(notice); };

    // Onto the island's left (shelf) half, then released.
    HeldDrag drag(u"dragged across"_s);
    const QRectF island = islandOnScreen(*controller);
    ASSERT_TRUE(drag.moveTo(QPointF(island.left() + island.width() * 0.25, island.top() + 10).toPoint(),
                            [&] { return modules.dropTargeted(); }))
        << "the drag reached the island; the source said: " << drag.lines();
    EXPECT_EQ(modules.shelf().dropTarget(), ShelfDropTarget::shelf);
    drag.release();
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return modules.shelf().shelf().count() == 1; }));
    EXPECT_FALSE(modules.dropTargeted());
    EXPECT_EQ(modules.shelf().shelf().items[0].kind, ShelfItemKind::text);
    EXPECT_EQ(modules.shelf().shelf().items[0].name, u"dragged across"_s);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().title, u"On the shelf"_s);
    EXPECT_EQ(drag.ending(), "dropped 1") << "the source saw a copy";
}

// The targets are drawn on the screen, not only set in the module center: the grown
// island shows the Shelf tile within the frames its growth takes.
TEST_F(NotchDropX11, TheShelfTileIsOnTheScreenWhileTheDragIsOverTheIsland) {
    ModuleCenter& modules = store->modules();
    PaintCounter paints(controller->view()->window());
    HeldDrag drag(u"held over the island"_s);
    const QRectF collapsed = islandOnScreen(*controller);
    ASSERT_TRUE(drag.moveTo(QPointF(collapsed.left() + collapsed.width() * 0.25, collapsed.top() + 10).toPoint(),
                            [&] { return modules.dropTargeted(); }))
        << "the source said: " << drag.lines();
    const int before = paints.paints;
    // Frame by frame: the tile's area below the crown strip, as the server shows it.
    QImage screen;
    int paintsSeen = 0;
    int light = 0;
    const auto grabbed = [&] {
        paintsSeen = paints.paints - before;
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect island = islandOnScreen(*controller).toRect();
        light = lightPixels(screen, island.adjusted(8, int(store->notchHeight()) + 8, -8, -8));
    };
    quillmoor::testing::x11WaitFor([&] {
        if (paints.paints == before + paintsSeen)
            return false;
        grabbed();
        return light > 40 || paintsSeen > 200;
    });
    // Drawn while the island grows: a handful of frames, each a few widgets' paints.
    EXPECT_GT(light, 40) << "no tile drawn after " << paintsSeen << " paints";
    EXPECT_LE(paintsSeen, 120);
    // And still there once the island has its full size.
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return !controller->view()->islandAnimating(); }));
    // The last frame's paint, if still queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    grabbed();
    EXPECT_GT(light, 40);
    EXPECT_TRUE(screen.copy(islandOnScreen(*controller).toRect().adjusted(-20, 0, 20, 20))
                    .save(quillmoor::testing::reviewFolder(u"notch-renders"_s) + u"/x11-drop-targets.png"_s));
    drag.release();
    EXPECT_EQ(drag.ending(), "dropped 1");
}

// On the pinned open panel the drag shows the overlay with its tiles over the panes.
TEST_F(NotchDropX11, ThePinnedPanelShowsItsTargetsWhileTheDragIsOverIt) {
    store->setExpanded(true);
    store->setPinned(true);
    ASSERT_TRUE(quillmoor::testing::x11WaitFor(
        [&] { return controller->view()->islandRect().height() > 200 && !controller->view()->islandAnimating(); }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QRect island = islandOnScreen(*controller).toRect();
    const QRect body = island.adjusted(16, int(store->notchHeight()) + 16, -16, -16);
    ASSERT_FALSE(body.isEmpty());
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(body);

    HeldDrag drag(u"held over the panel"_s);
    ASSERT_TRUE(drag.moveTo(QPoint(island.left() + island.width() / 4, island.center().y()),
                            [&] { return store->modules().dropTargeted(); }))
        << "the source said: " << drag.lines();
    auto* overlay = controller->view()->findChild<QWidget*>(u"dropOverlay"_s);
    ASSERT_NE(overlay, nullptr);
    // Changed pixels of the panel's body: the overlay dims the panes and draws its tiles.
    int changed = 0;
    QImage during;
    quillmoor::testing::x11WaitFor([&] {
        during = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(body);
        changed = 0;
        for (int y = 0; y < body.height(); y += 2)
            for (int x = 0; x < body.width(); x += 2)
                changed += during.pixel(x, y) != before.pixel(x, y) ? 1 : 0;
        return overlay->isVisible() && changed > body.width() * body.height() / 4 / 20;
    });
    EXPECT_TRUE(during.save(quillmoor::testing::reviewFolder(u"notch-renders"_s) + u"/x11-drop-overlay.png"_s));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_GT(changed, body.width() * body.height() / 4 / 20) << "the panel looks as it did before the drag";
    drag.release();
    EXPECT_EQ(drag.ending(), "dropped 1");
}

}  // namespace
