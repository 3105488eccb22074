/*
 * Checks which sound outputs count as built-in speakers, and how playing noise reacts when the
 * default output moves. The second test runs a private sound server, a real client and a real
 * controller, and swaps only the player's output for a quiet one that counts how often it is
 * built. Null sinks with a chosen bus stand in for devices, so changing the default sink drives
 * the watch, the controller and the player in turn.
 */
#include "app/controllers/sounds/noise_output_watch.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtTest/QTest>

#include "app/controllers/sounds/noise_controller.h"
#include "support/fake_timers.h"
#include "support/hang_guard.h"
#include "support/private_sound_server.h"

namespace quillmoor {
namespace {

TEST(NoiseOutputWatch, TheBuiltInSpeakersAreAttachedBuiltInAndNotOnTheHeadphonePort) {
    struct Case {
        const char* bus;
        const char* port;
        bool builtIn;
    };
    // A pci bus alone is not enough: the second row differs from the first only in its port, and
    // the headphone port turns the answer to false.
    const Case cases[] = {
        {"pci", "analog-output-speaker", true},
        {"pci", "analog-output-headphones", false},
        {"usb", "analog-output", false},
        {"bluetooth", "", false},
    };
    for (const Case& c : cases) {
        SoundOutput output;
        output.bus = QString::fromLatin1(c.bus);
        output.activePort = QString::fromLatin1(c.port);
        EXPECT_EQ(NoiseOutputWatch::builtIn(output), c.builtIn) << c.bus << " " << c.port;
    }
}

TEST(NoiseOutputWatch, NoiseFollowsANewOutsideOutputAndStopsOnTheBuiltInSpeakers) {
    testing::PrivateSoundServer server(
        {QStringLiteral("module-null-sink sink_name=first sink_properties=device.bus=usb")});
    if (!server.problem().empty())
        GTEST_SKIP() << server.problem();
    testing::HangGuard guard("noise output watch");
    // The player builds its outputs on its own thread, so the count is written and read under this
    // lock.
    QMutex lock;
    int made = 0;
    auto player = std::make_shared<NoisePlayer>(
        [&](NoiseColor color, float volume) -> std::expected<std::unique_ptr<NoiseOutput>, QString> {
            QMutexLocker locked(&lock);
            ++made;
            return NoisePlayer::quietOutput()(color, volume);
        });
    const auto outputs = [&] {
        QMutexLocker locked(&lock);
        return made;
    };
    Preferences defaults = Preferences::inMemory();
    NoiseController noise(defaults, player, std::make_shared<FakeTimers>(), [] { return 0.0; });
    PulseAudioClient client(server.address());
    NoiseOutputWatch watch(client, noise);
    EXPECT_FALSE(watch.listening());

    noise.play();
    EXPECT_TRUE(watch.listening());
    // Waits until the client knows the first default output, so the dock below arrives as a change
    // from a known one and not as the first answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.defaultOutput().has_value() && outputs() == 1; }, 60'000));
    QCoreApplication::processEvents();

    server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=dock"),
                  QStringLiteral("sink_properties=device.bus=usb")});
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("dock")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputs() == 2; }, 60'000));
    EXPECT_TRUE(noise.playing());

    server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=speakers"), QStringLiteral("sink_properties=device.bus=pci")});
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noise.playing(); }, 60'000));
    EXPECT_FALSE(watch.listening());
    // Still two: the built-in speakers ended the noise instead of getting a third output, and that
    // stop is not reported as an error.
    EXPECT_EQ(outputs(), 2);
    EXPECT_FALSE(noise.lastError());
}

}  // namespace
}  // namespace quillmoor
