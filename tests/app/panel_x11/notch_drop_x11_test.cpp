// A drag from another X11 application, moved by XTest, lands on the shelf through XDND.

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "app/modules/module_center.h"
#include "app/modules/shelf/shelf_controller.h"
#include "app/panel/notch_panel_controller.h"
#include "app/panel/notch_view.h"
#include "app/store/quillmoor_store.h"
#include "support/x11_test_input.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// The pointer's place as the X server sees it.
QPoint dropPointer() {
    // Each call asks the server afresh, so a wait that polls this sees a faked motion only once
    // the server has carried it out.
    xcb_connection_t* c = quillmoor::testing::x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // XCB hands out replies allocated with malloc, so free is the matching deleter; with no error
    // pointer given, a failed query just yields null.
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    // A failed query gives (-1, -1), which is not the start point, so the wait for it reads the
    // failure as "not there yet" and asks again.
    return reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
}

// The top-level window under the pointer; none over the bare root.
xcb_window_t dropWindowUnderPointer() {
    xcb_connection_t* c = quillmoor::testing::x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    // The child is the root's direct child holding the pointer. A failed query looks the same as
    // the bare root, so a caller waiting for a window keeps waiting.
    return reply ? reply->child : XCB_NONE;
}

TEST(NotchDropX11, ATextDraggedFromAnotherApplicationLandsOnTheShelf) {
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !quillmoor::testing::x11Connection())
        GTEST_SKIP() << "Skipped: no X display";
    // Declared before the store and the controller, so it is destroyed after both of them.
    quillmoor::testing::TempHome home;
    QuillmoorStore store(true);
    ModuleCenter& modules = store.modules();
    // The shelf's store is swapped before the modules start, so what the test drops is kept under
    // the temporary home.
    modules.shelf().setStoreForDiagnostics(ShelfStore(home.path() + u"/Shelf"_s));
    modules.setEnabled(QuillmoorModuleID::shelf, true);
    NotchPanelController controller(&store);
    controller.start();
    modules.start();
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return controller.panel()->isVisible() && modules.shelf().loaded(); }));
    std::vector<ModuleNotice> notices;
    modules.onNotice = [&notices](const ModuleNotice& notice) { notices.push_back(notice); };

    QProcess source;
    // Only the error stream is passed through; standard output stays readable here, because the
    // source reports its progress on it line by line.
    source.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    source.start(QStringLiteral(QUILLMOOR_DRAG_SOURCE), {u"200"_s, u"400"_s, u"--text"_s, u"dragged across"_s});
    ASSERT_TRUE(source.waitForStarted(60'000));
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&source] { return source.canReadLine(); }));
    EXPECT_EQ(source.readLine().trimmed(), "ready");

    // Press on the source, move in steps onto the island's left (shelf) half, release.
    const QRectF island = controller.view()->islandRect().translated(controller.view()->mapToGlobal(QPoint(0, 0)));
    // A quarter of the width is the middle of the left half: an island 400 wide starting at x =
    // 760 gives x = 860.
    const QPoint target = QPointF(island.left() + island.width() * 0.25, island.top() + 10).toPoint();
    // This lies 100 right of and 60 below the 200 and 400 handed to the source; changing one pair
    // without the other can put the press outside its window.
    const QPoint start(300, 460);
    quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, start);
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return dropPointer() == start; }));
    // The source's window is mapped under the pointer before the button goes down on it.
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([] { return dropWindowUnderPointer() != XCB_NONE; }));
    quillmoor::testing::x11FakeInput(XCB_BUTTON_PRESS, 1);
    // The drag has begun in the source before the pointer moves on.
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&source] { return source.canReadLine(); }));
    EXPECT_EQ(source.readLine().trimmed(), "pressed");
    for (int step = 1; step <= 20; ++step) {
        // Multiplying before dividing keeps the rounding to one step and makes step 20 land
        // exactly on the target. From x = 300 to 860, step 1 is 300 + 560 / 20 = 328.
        const QPoint at = start + (target - start) * step / 20;
        quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, at);
        ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return dropPointer() == at; }));
        // The panel lives in this process, so it answers the drag's messages only while events are
        // processed here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return modules.dropTargeted(); })) << "the drag reached the island";
    EXPECT_EQ(modules.shelf().dropTarget(), ShelfDropTarget::shelf);
    // The button goes up only after the panel has shown itself a target: under XDND a source drops
    // only on a window that has accepted the drag.
    quillmoor::testing::x11FakeInput(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return modules.shelf().shelf().count() == 1; }));
    EXPECT_FALSE(modules.dropTargeted());
    EXPECT_EQ(modules.shelf().shelf().items[0].kind, ShelfItemKind::text);
    EXPECT_EQ(modules.shelf().shelf().items[0].name, u"dragged across"_s);
    // This must be an assertion that ends the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().title, u"On the shelf"_s);
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&source] { return source.canReadLine(); }));
    // The number matches Qt::CopyAction, whose value is 1.
    EXPECT_EQ(source.readLine().trimmed(), "dropped 1") << "the source saw a copy";
    source.kill();
    // kill() only sends the signal; waiting here keeps the QProcess from being destroyed while its
    // child still runs.
    source.waitForFinished(60'000);
    modules.stop();
    controller.stop();
}

}  // namespace
