#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QtCore/QCoreApplication>

#include "app/ui/gated_schedule.h"
#include "support/fake_timers.h"

namespace quillmoor {
namespace {

constexpr double kStart = 1'700'000'000;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The first `count` entries as offsets from the start; fewer when the schedule ends.
QList<double> first(const GatedSchedule& schedule, int count) {
    GatedSchedule::Entries entries = schedule.entries(kStart);
    QList<double> offsets;
    for (int i = 0; i < count; ++i) {
        const std::optional<double> next = entries.next();
        if (!next)
            break;
        offsets.append(*next - kStart);
    }
    return offsets;
}

TEST(GatedSchedule, EntriesMergeTicksAndBoundaries) {
    const struct {
        const char* name;
        std::optional<double> interval;
        QList<double> boundaries;  // offsets from the start
        QList<double> expected;
    } cases[] = {
        {"nothing after the start", std::nullopt, {-3}, {0}},
        {"boundaries only, in order, the past dropped", std::nullopt, {5, 2, -1}, {0, 2, 5}},
        {"a boundary between ticks", 1.0, {2.5}, {0, 1, 2, 2.5, 3, 4}},
        {"a boundary on a tick comes right after it", 1.0, {2}, {0, 1, 2, 2, 3}},
        {"a boundary at the start is dropped", std::nullopt, {0}, {0}},
        {"duplicates stay", std::nullopt, {4, 4}, {0, 4, 4}},
        // Unsound intervals count as none; a zero tick would never move on.
        {"zero interval", 0.0, {3}, {0, 3}},
        {"negative interval", -1.0, {3}, {0, 3}},
        {"not-a-number interval", kNaN, {3}, {0, 3}},
        {"infinite interval", kInfinity, {3}, {0, 3}},
        {"boundaries that are not finite are dropped", 1.0, {kNaN, kInfinity, -kInfinity, 1.5}, {0, 1, 1.5, 2}},
    };
    for (const auto& c : cases) {
        GatedSchedule schedule;
        schedule.interval = c.interval;
        for (double offset : c.boundaries)
            schedule.boundaries.append(kStart + offset);
        EXPECT_EQ(first(schedule, int(c.expected.size())), c.expected) << c.name;
        if (!c.interval || !(*c.interval > 0) || !std::isfinite(*c.interval)) {
            EXPECT_EQ(first(schedule, 100).size(), c.expected.size()) << c.name << ": the sequence ends";
        }
    }
}

TEST(GatedSchedule, TicksKeepTheirRhythmFromTheStart) {
    GatedSchedule schedule{1.0, {kStart + 0.25, kStart + 0.75}};
    EXPECT_EQ(first(schedule, 6), (QList<double>{0, 0.25, 0.75, 1, 2, 3}));
}

// A driver on a fake clock: its waits pass only when the test moves the clock, which is
// also the time the driver reads.
struct FakeDriver {
    std::shared_ptr<FakeTimers> timers = std::make_shared<FakeTimers>(kStart);
    ScheduleDriver driver{[this] { return timers->now(); }, timers};
    QList<double> ticks;  // offsets from the start

    FakeDriver() {
        QObject::connect(&driver, &ScheduleDriver::tick, [this](double at) { ticks.append(at - kStart); });
    }
};

TEST(ScheduleDriver, TicksAtEachEntryAndStopsWhenTheScheduleEnds) {
    FakeDriver fake;
    fake.driver.run(GatedSchedule{std::nullopt, {kStart + 0.0625, kStart + 0.0625}}, kStart);
    // The start ticks on the next turn, without the clock moving.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.ticks, QList<double>{0});
    // One wait, armed for the next entry, rounded up to the millisecond.
    EXPECT_EQ(fake.driver.armedFor(), kStart + 0.0625);
    ASSERT_EQ(fake.timers->waits().size(), 1u);
    EXPECT_NEAR(fake.timers->waits()[0], 0.063, 1e-6);

    // However many turns pass, nothing more ticks until the clock gets there.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    fake.timers->advance(0.062);
    EXPECT_EQ(fake.ticks, QList<double>{0});
    fake.timers->advance(0.001);
    EXPECT_EQ(fake.ticks, (QList<double>{0, 0.0625, 0.0625}));
    EXPECT_FALSE(fake.driver.armedFor());
    EXPECT_EQ(fake.timers->pending(), 0);
}

TEST(ScheduleDriver, TicksKeepTheirRhythmAndStopEndsThem) {
    FakeDriver fake;
    fake.driver.run(GatedSchedule{1.0, {kStart + 1.5}}, kStart);
    QCoreApplication::processEvents();
    fake.timers->advance(3);
    EXPECT_EQ(fake.ticks, (QList<double>{0, 1, 1.5, 2, 3}));
    // A process that slept past several ticks catches up at once, then keeps the rhythm.
    fake.timers->sleep(2.5);
    fake.timers->advance(0);
    EXPECT_EQ(fake.ticks, (QList<double>{0, 1, 1.5, 2, 3, 4, 5}));
    EXPECT_EQ(fake.driver.armedFor(), kStart + 6);
    fake.driver.stop();
    EXPECT_EQ(fake.timers->pending(), 0);
    fake.timers->advance(10);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.ticks.size(), 7);
}

TEST(ScheduleDriver, AStopBeforeTheFirstTurnTicksNothing) {
    FakeDriver fake;
    fake.driver.run(GatedSchedule{1.0, {}}, kStart);
    fake.driver.stop();
    QCoreApplication::processEvents();
    fake.timers->advance(5);
    EXPECT_TRUE(fake.ticks.isEmpty());
}

TEST(ScheduleDriver, AZeroIntervalDoesNotSpin) {
    double now = kStart;
    ScheduleDriver driver([&] { return now; });
    int ticks = 0;
    QObject::connect(&driver, &ScheduleDriver::tick, [&] { ++ticks; });
    driver.run(GatedSchedule{0.0, {}}, kStart);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(driver.armedFor());
}


// A view redraws on each tick and then restarts its schedule unless one is already armed:
// the driver must report its next entry during the tick, and a schedule started from a
// tick handler replaces the old one, so nothing spins.
TEST(ScheduleDriver, RestartingFromATickHandlerDoesNotSpin) {
    double now = kStart;
    ScheduleDriver driver([&] { return now; });
    const GatedSchedule schedule{60.0, {kStart + 6}};
    int ticks = 0;
    QObject::connect(&driver, &ScheduleDriver::tick, [&] {
        ++ticks;
        if (!driver.armedFor())
            driver.run(schedule, now);
    });
    driver.run(schedule, now);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(driver.armedFor(), kStart + 6);

    // A handler that always starts over still ticks once per turn at most, not in a loop.
    ticks = 0;
    QObject::disconnect(&driver, &ScheduleDriver::tick, nullptr, nullptr);
    QObject::connect(&driver, &ScheduleDriver::tick, [&] {
        ++ticks;
        if (ticks < 1000)
            driver.run(GatedSchedule{60.0, {now + 6}}, now);
    });
    driver.run(schedule, now);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_LE(ticks, 5);
}

}  // namespace
}  // namespace quillmoor
