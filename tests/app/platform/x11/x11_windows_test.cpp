/*
 * Checks how X11Windows and Workspace link a window to the process that owns it. The test's own
 * connection creates the window and labels it with a child process's id, then lists it on the root
 * window, so the child never has to talk to the X server. Lookup and activation are tried with
 * that id and with one no listed window carries. A second test covers the parsing of owner ids.
 */
#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include "app/platform/workspace.h"
#include "app/platform/x11_connection.h"
#include "app/platform/x11_windows.h"
#include "support/fifo_gate.h"

namespace quillmoor {
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Without a window manager the test keeps the client list itself, as one would.
TEST(X11Windows, AChildsWindowIsFoundByItsOwnerAndRaised) {
    if (qEnvironmentVariableIsSet("QUILLMOOR_NO_X"))
        GTEST_SKIP() << "no X display";
    xcb_connection_t* connection = X11Connection::get();
    ASSERT_NE(connection, nullptr);
    const xcb_window_t root = X11Connection::root();

    // A process that waits until the test ends it.
    QTemporaryDir dir;
    const testing::FifoGate never(dir.filePath(QStringLiteral("never")));
    QProcess child;
    // exec replaces the shell with the waiting command under the same process id, so the id read
    // below and the later kill() both mean the waiting process itself.
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec ") + never.waitCommand()});
    ASSERT_TRUE(child.waitForStarted(60'000));
    const quint32 pid = quint32(child.processId());

    const xcb_window_t window = xcb_generate_id(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // Format 32 with a count of 1 makes xcb read four bytes, which is why the id is held as a
    // quint32.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, internAtom(connection, "_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    // xcb only queues the requests above; flushing sends them before the lookups begin.
    xcb_flush(connection);

    const auto owners = X11Windows::clientOwners();
    ASSERT_TRUE(owners);
    EXPECT_TRUE(owners->contains(qint32(pid)));
    EXPECT_EQ(X11Windows::clientOf(connection, root, qint32(pid)), window);
    EXPECT_EQ(X11Windows::clientOf(connection, root, qint32(pid) + 100000), xcb_window_t(XCB_WINDOW_NONE));
    EXPECT_TRUE(Workspace::system().activate(QStringLiteral("x11-pid:") + QString::number(pid)));
    EXPECT_FALSE(Workspace::system().activate(QStringLiteral("x11-pid:") + QString::number(pid + 100000)));

    // The list goes first, so the root never names a destroyed window.
    xcb_delete_property(connection, root, internAtom(connection, "_NET_CLIENT_LIST"));
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    child.kill();
    child.waitForFinished(60'000);
}

TEST(X11Windows, OnlyPlainOwnerIdsAreRead) {
    EXPECT_EQ(X11Windows::ownerFromID(QStringLiteral("x11-pid:42")), 42);
    // Zero, a sign, a leading zero, a trailing space and a different prefix are all refused, and
    // so is 2147483648, one more than the largest qint32.
    for (const char* id : {"x11-pid:0", "x11-pid:-1", "x11-pid:042", "x11-pid:2147483648", "x11-pid:4 ", "org.x.y"})
        EXPECT_EQ(X11Windows::ownerFromID(QString::fromLatin1(id)), std::nullopt) << id;
}

}  // namespace
}  // namespace quillmoor
