// The private X servers the tests start. xdotool is stopped along with a test on a starved
// machine; a server that repeated the key it holds down would turn one Escape into several.

#include <memory>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QtCore/QtGlobal>

#include "support/x11_client.h"

namespace quillmoor {
namespace {

TEST(TestXServer, HeldKeysDoNotRepeat) {
    if (qEnvironmentVariableIsSet("QUILLMOOR_NO_X"))
        GTEST_SKIP() << "Skipped: no X display";
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                                  &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const std::optional<bool> repeats = testing::x11KeysRepeat(connection.get());
    ASSERT_TRUE(repeats.has_value());
    EXPECT_FALSE(*repeats) << "the test's X server repeats keys held down";
}

}  // namespace
}  // namespace quillmoor
