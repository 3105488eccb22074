#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QApplication>

#include "app/platform/global_hot_key.h"
#include "app/platform/x11_connection.h"
#include "support/x11_test_input.h"

using namespace quillmoor;

namespace {

constexpr quint32 kKeyO = 31;
constexpr quint32 kKeyK = 40;
constexpr quint32 kKeyM = 46;

class GlobalHotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty("QUILLMOOR_NO_X") || !X11Connection::get())
            GTEST_SKIP() << "No X display: Xvfb could not start one";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
    }

    // Presses keys through the X server, as a user would.
    static void press(const QStringList& keys) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys);
        ASSERT_TRUE(xdotool.waitForFinished(60'000));
        ASSERT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    }
    // Presses, then turns the event loop until `arrived` holds (at most a minute: a busy
    // machine delivers late, a missing grab never).
    template <typename Predicate>
    static void pressAndWait(const QStringList& keys, Predicate arrived) {
        press(keys);
        ASSERT_TRUE(quillmoor::testing::x11WaitFor(arrived)) << keys.join(u' ').toStdString() << " did not arrive";
    }
    // Presses keys that must run nothing, then a marker chord of its own: the X server
    // delivers in order, so once the marker has run, whatever the keys caused has too.
    static void pressAndSettle(const QStringList& keys) {
        int marks = 0;
        auto marker = GlobalHotKey::make(kKeyM, GlobalHotKey::kCommand | GlobalHotKey::kShift, [&] { ++marks; });
        ASSERT_TRUE(marker.has_value()) << marker.error();
        if (!keys.isEmpty())
            press(keys);
        pressAndWait({QStringLiteral("ctrl+shift+m")}, [&] { return marks == 1; });
    }
};

TEST_F(GlobalHotKeyTest, TwoChordsEachRunOnlyTheirOwnAction) {
    int opened = 0;
    int next = 0;
    auto open = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    auto step = GlobalHotKey::make(kKeyK, GlobalHotKey::kCommand | GlobalHotKey::kShift, [&] { ++next; });
    ASSERT_TRUE(open.has_value()) << open.error();
    ASSERT_TRUE(step.has_value()) << step.error();
    EXPECT_GT((*step)->number(), (*open)->number());

    pressAndWait({QStringLiteral("ctrl+alt+o")}, [&] { return opened == 1; });
    pressAndWait({QStringLiteral("ctrl+shift+k")}, [&] { return next == 1; });
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(next, 1);
    // The same key with other modifiers is not the chord.
    pressAndSettle({QStringLiteral("ctrl+o")});
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(next, 1);
}

TEST_F(GlobalHotKeyTest, NumLockAndCapsLockDoNotStopTheChord) {
    int opened = 0;
    auto open = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    ASSERT_TRUE(open.has_value()) << open.error();
    press({QStringLiteral("Num_Lock")});
    pressAndWait({QStringLiteral("ctrl+alt+o")}, [&] { return opened == 1; });
    press({QStringLiteral("Caps_Lock")});
    pressAndWait({QStringLiteral("ctrl+alt+o")}, [&] { return opened == 2; });
    press({QStringLiteral("Num_Lock")});
    press({QStringLiteral("Caps_Lock")});
    pressAndSettle({});
    EXPECT_EQ(opened, 2);
}

TEST_F(GlobalHotKeyTest, NothingRunsAfterUnregisterAndItMayBeRepeated) {
    int opened = 0;
    auto open = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    ASSERT_TRUE(open.has_value()) << open.error();
    (*open)->unregister();
    (*open)->unregister();
    EXPECT_FALSE((*open)->registered());
    pressAndSettle({QStringLiteral("ctrl+alt+o")});
    EXPECT_EQ(opened, 0);

    // Released grabs let a new instance take the chord; dropping it releases it too.
    {
        auto again = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
        ASSERT_TRUE(again.has_value()) << again.error();
        EXPECT_GT((*again)->number(), (*open)->number());
    }
    auto third = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    ASSERT_TRUE(third.has_value()) << third.error();
    pressAndWait({QStringLiteral("ctrl+alt+o")}, [&] { return opened >= 1; });
    pressAndSettle({});
    EXPECT_EQ(opened, 1);
}

TEST_F(GlobalHotKeyTest, AChordAnotherProgramHoldsFailsWithBadAccess) {
    // Another client grabs Ctrl+Alt+O first.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 'o');
    ASSERT_NE(codes, nullptr);
    const auto cookie = xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(other, cookie);
    EXPECT_EQ(error, nullptr);
    free(error);
    free(codes);
    xcb_key_symbols_free(symbols);

    int opened = 0;
    auto open = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    ASSERT_FALSE(open.has_value());
    EXPECT_EQ(open.error(), 10);
    xcb_disconnect(other);

    // Nothing of the failed attempt stays behind: the chord is free for a new one once
    // the X server has let the other client go (it does so in its own time).
    auto retry = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    QDeadlineTimer guard(60'000);
    while (!retry.has_value() && retry.error() == 10 && !guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        retry = GlobalHotKey::make(kKeyO, GlobalHotKey::kCommand | GlobalHotKey::kOption, [&] { ++opened; });
    }
    ASSERT_TRUE(retry.has_value()) << retry.error();
    pressAndWait({QStringLiteral("ctrl+alt+o")}, [&] { return opened >= 1; });
    pressAndSettle({});
    EXPECT_EQ(opened, 1);
}

}  // namespace
