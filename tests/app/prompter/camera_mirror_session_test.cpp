#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/controllers/prompter/camera_mirror_session.h"
#include "support/fake_timers.h"

namespace quillmoor::camera_mirror_session_test {
namespace {

constexpr double kTimeout = SystemMirrorSession::startTimeoutMs / 1000.0;

// Starts waiting for the camera, answered by what the camera does or by the time-out on
// the test's clock, which alone decides when the time-out comes.
TEST(MirrorStartWaits, StartsAreAnsweredTogetherByTheCameraOrTheTimeOut) {
    enum class Camera { comesUp, fails, none };
    const struct {
        const char* what;
        Camera camera;  // what happens half way to the time-out
        bool running;
        int timedOut;
    } cases[] = {
        {"the camera comes up", Camera::comesUp, true, 0},
        {"the camera fails or is stopped", Camera::fails, false, 0},
        {"the camera never comes up", Camera::none, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto timers = std::make_shared<FakeTimers>();
        int timedOut = 0;
        MirrorStartWaits waits(timers, kTimeout, [&] { ++timedOut; });
        std::vector<std::optional<bool>> answers(2);
        EXPECT_TRUE(waits.add([&](bool running) { answers[0] = running; }));
        timers->advance(kTimeout / 4);
        EXPECT_FALSE(waits.add([&](bool running) { answers[1] = running; })) << "the camera is already starting";
        EXPECT_EQ(timers->waits(), std::vector<double>{kTimeout});
        timers->advance(kTimeout / 4);
        if (c.camera != Camera::none)
            waits.finish(c.camera == Camera::comesUp);
        timers->advance(kTimeout / 2 - 0.001);
        if (c.camera == Camera::none) {
            EXPECT_EQ(answers[0], std::nullopt) << "answered before the time-out";
            timers->advance(0.001);
        }
        EXPECT_EQ(answers[0], c.running);
        EXPECT_EQ(answers[1], c.running);
        EXPECT_EQ(timedOut, c.timedOut);
        EXPECT_TRUE(waits.empty());
        EXPECT_EQ(timers->pending(), 0);
        // Nothing is answered twice, however long the clock runs on.
        answers = {std::nullopt, std::nullopt};
        timers->advance(kTimeout * 6);
        EXPECT_EQ(answers[0], std::nullopt);
        EXPECT_EQ(timedOut, c.timedOut);
    }
}

// A start after an answer starts the camera again with a time-out of its own, counted
// from then.
TEST(MirrorStartWaits, ALaterStartHasATimeOutOfItsOwn) {
    auto timers = std::make_shared<FakeTimers>();
    int timedOut = 0;
    MirrorStartWaits waits(timers, kTimeout, [&] { ++timedOut; });
    std::optional<bool> first;
    std::optional<bool> second;
    ASSERT_TRUE(waits.add([&](bool running) { first = running; }));
    timers->advance(kTimeout - 1);
    waits.finish(false);
    ASSERT_TRUE(waits.add([&](bool running) { second = running; }));
    timers->advance(kTimeout - 0.001);
    EXPECT_EQ(second, std::nullopt) << "the first start's time-out ended the second";
    timers->advance(0.001);
    EXPECT_EQ(first, false);
    EXPECT_EQ(second, false);
    EXPECT_EQ(timedOut, 1);
}

}  // namespace
}  // namespace quillmoor::camera_mirror_session_test
