/*
 * Tests the noise controller's stored settings, failed starts, stop timer and behaviour around
 * system sleep. Each controller gets a player with a replaceable output, in-memory preferences and
 * a fake clock, so stop times are reached by advancing that clock rather than by waiting. Starting
 * and failing are not immediate, so those tests run the event loop until the state changes. The
 * sleep test sends its signal over a private bus and reaches the controller through SystemWake.
 */
#include "app/controllers/sounds/noise_controller.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include "app/platform/system_wake.h"
#include "support/fake_timers.h"
#include "support/private_bus.h"
#include "support/sleep_signal.h"

namespace quillmoor {
namespace {

using namespace Qt::StringLiterals;

class NoiseControllerTest : public ::testing::Test {
protected:
    // The controller reads the time from the same fake timers that run its waits, so a stop time
    // and the wait for it cannot drift apart. The clock function captures the fixture, which
    // therefore has to outlive the controller.
    std::unique_ptr<NoiseController> make(NoiseOutputFactory factory = NoisePlayer::quietOutput()) {
        return std::make_unique<NoiseController>(m_defaults, std::make_shared<NoisePlayer>(std::move(factory)),
                                                 m_timers, [this] { return m_timers->now(); });
    }

    Preferences m_defaults = Preferences::inMemory();
    std::shared_ptr<FakeTimers> m_timers = std::make_shared<FakeTimers>(1'000'000);
};

// A stored value is used only if it has the right type and an exact name; otherwise the default
// applies: pink, 0.35, not with focus. Colour names are case-sensitive, so "Brown" falls back to
// pink.
TEST_F(NoiseControllerTest, StoredSettingsReadWithTheirDefaults) {
    struct Case {
        const char* name;
        QVariantMap stored;
        NoiseColor color;
        double volume;
        bool withFocus;
    };
    const Case cases[] = {
        {"empty", {}, NoiseColor::pink, 0.35, false},
        {"stored", {{u"noiseColor"_s, u"brown"_s}, {u"noiseVolume"_s, 0.8}, {u"noiseWithFocus"_s, true}}, NoiseColor::brown, 0.8,
         true},
        {"unknown colour", {{u"noiseColor"_s, u"Brown"_s}}, NoiseColor::pink, 0.35, false},
        {"not a number", {{u"noiseVolume"_s, u"loud"_s}}, NoiseColor::pink, 0.35, false},
        {"not a Boolean", {{u"noiseWithFocus"_s, u"yes"_s}}, NoiseColor::pink, 0.35, false},
    };
    for (const Case& c : cases) {
        // A new store for each case, because a controller reads what is stored and values of an
        // earlier case would hide the defaults.
        m_defaults = Preferences::inMemory();
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it)
            m_defaults.setValue(PreferenceKey::declared(it.key()).value(), it.value());
        auto noise = make();
        EXPECT_EQ(noise->color(), c.color) << c.name;
        EXPECT_DOUBLE_EQ(noise->volume(), c.volume) << c.name;
        EXPECT_EQ(noise->withFocus(), c.withFocus) << c.name;
        EXPECT_FALSE(noise->playing()) << c.name;
    }
    // The store still holds "yes" from the last case, which setWithFocus replaces with a real
    // Boolean.
    auto noise = make();
    noise->setColor(NoiseColor::white);
    noise->setVolume(0.5);
    noise->setWithFocus(true);
    EXPECT_EQ(m_defaults.string(QStringLiteral("noiseColor")), QStringLiteral("white"));
    EXPECT_EQ(m_defaults.number(QStringLiteral("noiseVolume")), 0.5);
    EXPECT_EQ(m_defaults.boolean(QStringLiteral("noiseWithFocus")), true);
    EXPECT_FALSE(noise->playing());  // setting anything while idle starts nothing
}

TEST_F(NoiseControllerTest, AFailedStartSaysWhyUntilTheNextStart) {
    bool fail = true;
    // The factory holds a reference to the flag, so the same controller can fail first and succeed
    // later.
    auto noise = make([&fail](NoiseColor color, float volume) -> std::expected<std::unique_ptr<NoiseOutput>, QString> {
        if (fail)
            return std::unexpected(QStringLiteral("The sound output could not be opened."));
        return NoisePlayer::quietOutput()(color, volume);
    });
    noise->play();
    // Playing is true as soon as play is called, before the output has opened. The failure arrives
    // later, turns it off and puts the factory's reason behind a fixed opening phrase.
    EXPECT_TRUE(noise->playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noise->playing(); }, 60'000));
    EXPECT_EQ(noise->lastError(), QStringLiteral("Sound couldn’t start: The sound output could not be opened."));
    fail = false;
    noise->play();
    // The old message is cleared by the call itself, before it is known whether the new start
    // works.
    EXPECT_FALSE(noise->lastError());
    ASSERT_TRUE(QTest::qWaitFor([&] { return noise->player()->running(); }, 60'000));
    EXPECT_TRUE(noise->playing());
}

TEST_F(NoiseControllerTest, TheStopTimerEndsTheNoiseAtItsTime) {
    auto noise = make();
    // Setting a timer on an idle controller also starts the noise, as a start by hand. 15 minutes
    // are 900 seconds, so with the clock at 1,000,000 the stop time is 1,000,900.
    noise->setSleepTimer(15);
    EXPECT_TRUE(noise->playing());
    EXPECT_FALSE(noise->startedByFocus());
    ASSERT_TRUE(noise->stopsAt());
    EXPECT_DOUBLE_EQ(*noise->stopsAt(), m_timers->now() + 900);
    EXPECT_EQ(m_timers->waits(), std::vector<double>{900});
    // A colour change keeps the stop time.
    noise->setColor(NoiseColor::white);
    EXPECT_TRUE(noise->stopsAt());
    // One second short of the limit the noise still plays; the next second ends it.
    m_timers->advance(899);
    EXPECT_TRUE(noise->playing());
    m_timers->advance(1);
    EXPECT_FALSE(noise->playing());
    EXPECT_FALSE(noise->stopsAt());

    // 0 or none only clears the time; any stop clears it.
    for (const std::optional<qint64> minutes : {std::optional<qint64>(0), std::optional<qint64>()}) {
        noise->setSleepTimer(30);
        noise->setSleepTimer(minutes);
        EXPECT_TRUE(noise->playing());
        EXPECT_FALSE(noise->stopsAt());
        EXPECT_EQ(m_timers->pending(), 0);
        // Stops the noise so that the next round begins idle again.
        noise->stop();
    }
    noise->setSleepTimer(60);
    // The noise is playing, so toggle stops it, and the pending wait must go with it.
    noise->toggle();
    EXPECT_FALSE(noise->stopsAt());
    EXPECT_EQ(m_timers->pending(), 0);
}

// Going to sleep stops the noise and sets a hold that refuses focus starts until the user starts
// it by hand.
TEST_F(NoiseControllerTest, SleepStopsTheNoiseAndHoldsFocusStarts) {
    testing::PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection logind = bus.connect();
    // The name has to be taken before the sleep signal is sent, since this connection plays the
    // part of logind. SystemWake listens on a second connection to the same bus.
    ASSERT_TRUE(testing::takeLogindName(logind));
    SystemWake wake(bus.connect());
    auto noise = make();
    QObject::connect(&wake, &SystemWake::goingToSleep, noise.get(), &NoiseController::suspend);

    noise->play(true);
    EXPECT_TRUE(noise->startedByFocus());
    // A focus start never takes over a start made by hand, and vice versa nothing changes.
    noise->play(false);
    EXPECT_TRUE(noise->startedByFocus());

    ASSERT_TRUE(testing::sendPrepareForSleep(logind, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noise->playing(); }, 60'000));
    EXPECT_TRUE(noise->focusStartHeld);
    noise->play(true);
    EXPECT_FALSE(noise->playing());
    // Waking alone does not lift the hold.
    ASSERT_TRUE(testing::sendPrepareForSleep(logind, false));
    // Gives a delivered wake signal the chance to be handled before checking that the hold is
    // still there.
    QCoreApplication::processEvents();
    noise->play(true);
    EXPECT_FALSE(noise->playing());
    // A start by hand does.
    noise->play(false);
    EXPECT_TRUE(noise->playing());
    EXPECT_FALSE(noise->focusStartHeld);
}

}  // namespace
}  // namespace quillmoor
