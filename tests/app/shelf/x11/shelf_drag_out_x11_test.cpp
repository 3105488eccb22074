// Shelf items dragged out of the pane, moved by XTest across the island, land in another
// X11 application as a uri-list; the island offers no target to the shelf's own drag.

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include "app/controllers/modules/module_center.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/panel/notch_panel.h"
#include "app/panel/notch_view.h"
#include "app/views/shelf/shelf_drag_source.h"
#include "app/views/shelf/shelf_pane.h"
#include "app/views/shelf/shelf_tile.h"
#include "app/store/quillmoor_store.h"
#include "support/x11_test_input.h"
#include "support/temp_home.h"

using namespace quillmoor;
using namespace Qt::StringLiterals;

namespace {

// The pointer's place and the top-level window under it, as the X server sees them.
std::pair<QPoint, xcb_window_t> shelfOutPointer() {
    xcb_connection_t* c = quillmoor::testing::x11Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr), &std::free);
    if (!reply)
        return {QPoint(-1, -1), XCB_NONE};
    return {QPoint(reply->root_x, reply->root_y), reply->child};
}

TEST(ShelfDragOutX11, PickedItemsDropIntoAnotherApplicationAndTheIslandStaysQuiet) {
    if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !quillmoor::testing::x11Connection())
        GTEST_SKIP() << "Skipped: no X display";
    quillmoor::testing::TempHome home;
    QuillmoorStore store(true);
    ModuleCenter& modules = store.modules();
    modules.setEnabled(QuillmoorModuleID::shelf, true);
    NotchPanel controller(&store);
    controller.start();
    QList<ShelfItem> items;
    for (const QString& name : {u"one.txt"_s, u"two.txt"_s, u"three.txt"_s}) {
        QFile out(home.path() + u'/' + name);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("kept");
        ShelfItem item;
        item.id = QUuid::createUuid();
        item.name = name;
        item.addedAt = 1.8e9;
        item.byteCount = 4;
        item.path = out.fileName();
        items << item;
    }
    ShelfController& shelf = modules.shelf();
    shelf.setShelf(Shelf(items));
    shelf.setSelection({items[2].id, items[0].id});
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return controller.panel()->isVisible(); }));

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* pane = new ShelfPane(shelf, &window);
    window.setGeometry(40, 300, 520, 300);
    pane->resize(520, 300);
    window.show();
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return window.isVisible() && pane->tiles().size() == 3; }));

    QProcess target;
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(QStringLiteral(QUILLMOOR_DROP_TARGET), {u"800"_s, u"400"_s});
    ASSERT_TRUE(target.waitForStarted(60'000));
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&target] { return target.canReadLine(); }));
    EXPECT_EQ(target.readLine().trimmed(), "ready");

    // The other application's window is mapped where the drag ends before anything moves.
    const QPoint end(950, 550);
    quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, end);
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] {
        const auto [at, child] = shelfOutPointer();
        return at == end && child != XCB_NONE;
    }));

    ShelfTile* tile = pane->tiles().at(0);
    const QPoint start = tile->mapToGlobal(tile->rect().center());
    const QRectF island = controller.view()->islandRect().translated(controller.view()->mapToGlobal(QPoint(0, 0)));
    const QPoint overIsland = island.center().toPoint();
    quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, start);
    // The pointer is over the tile before the button goes down on it.
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return shelfOutPointer().first == start && tile->underMouse(); }));
    // The other window's answers reach the drag as its action.
    Qt::DropAction answered = Qt::IgnoreAction;
    const auto runDrag = ShelfDragSource::shared().exec;
    ShelfDragSource::shared().exec = [&answered, runDrag](QDrag& drag) {
        QObject::connect(&drag, &QDrag::actionChanged, [&answered](Qt::DropAction action) { answered = action; });
        return runDrag(drag);
    };
    bool released = false;
    // A test that ends early lets go too, so that no button stays down for the next one.
    const auto restore = qScopeGuard([&released, runDrag] {
        ShelfDragSource::shared().exec = runDrag;
        if (!released)
            quillmoor::testing::x11FakeInput(XCB_BUTTON_RELEASE, 1);
    });
    quillmoor::testing::x11FakeInput(XCB_BUTTON_PRESS, 1);
    // The tile has the press before the pointer moves on.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // The drag runs its own loop inside the tile: once it has begun, a timer moves the
    // pointer on from there in steps, first over the island, then onto the other window.
    QList<QPoint> path;
    for (int step = 1; step <= 10; ++step)
        path << start + (overIsland - start) * step / 10;
    for (int step = 1; step <= 10; ++step)
        path << overIsland + (end - overIsland) * step / 10;
    bool targeted = false;
    bool sawActive = false;
    int next = 0;
    QTimer mover;
    mover.setInterval(40);
    QObject::connect(&mover, &QTimer::timeout, [&] {
        targeted = targeted || modules.dropTargeted();
        const bool active = ShelfDragSource::shared().active();
        sawActive = sawActive || active;
        if (!sawActive) {
            // A few pixels past the drag distance starts it.
            quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, start + QPoint(6, 0));
            return;
        }
        if (next < path.size()) {
            quillmoor::testing::x11FakeInput(XCB_MOTION_NOTIFY, 0, path[next++]);
            return;
        }
        // The other window has taken the drag (a copy) before the button comes up.
        if (answered != Qt::CopyAction)
            return;
        quillmoor::testing::x11FakeInput(XCB_BUTTON_RELEASE, 1);
        released = true;
        mover.stop();
    });
    mover.start();
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return released && !ShelfDragSource::shared().active(); }))
        << "the drag ended";
    ASSERT_TRUE(quillmoor::testing::x11WaitFor([&] { return target.canReadLine(); })) << "the drop reached the other application";
    const QByteArray line = target.readLine().trimmed();
    EXPECT_EQ(line, "uris " + QUrl::fromLocalFile(items[0].path.value()).toEncoded() + ' ' +
                        QUrl::fromLocalFile(items[2].path.value()).toEncoded());
    EXPECT_TRUE(sawActive);
    EXPECT_FALSE(targeted) << "the island offered itself to the shelf's own drag";
    EXPECT_EQ(shelf.shelf().count(), 3);
    EXPECT_TRUE(QFile::exists(items[0].path.value()));
    target.kill();
    target.waitForFinished(60'000);
    controller.stop();
}

}  // namespace
