/*
 * Checks how Linux's processor and memory counters become percentages. Processor load takes two
 * steps, parsing the text into ticks and then comparing two such samples, while memory needs a
 * single text. Input that gives no meaningful figure yields nothing instead of 0.
 */
#include <gtest/gtest.h>

#include "core/machines/host_load.h"

namespace quillmoor {
namespace {

TEST(HostLoad, CpuTicksFoldLinuxCountersIntoFour) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const auto ticks = HostLoad::cpuTicks("cpu  10 2 30 400 5 6 7 8 90 90\ncpu0 1 1 1 1 1 1 1 1 1 1\n");
    ASSERT_TRUE(ticks);
    // The order is user, system, idle, nice: 10, 51, 405, 2. Linux already counts guest time
    // within user and nice, so adding the two 90s would count it twice.
    EXPECT_EQ(*ticks, (HostLoad::CpuTicks{10, 30 + 6 + 7 + 8, 400 + 5, 2}));
    EXPECT_EQ(HostLoad::cpuTicks("cpu  1 2 3\n"), std::nullopt);  // too short
    EXPECT_EQ(HostLoad::cpuTicks("cpu  1 2 3 4\n"), (HostLoad::CpuTicks{1, 3, 4, 2}));  // no iowait yet
    EXPECT_EQ(HostLoad::cpuTicks("cpu  1 2 3 x 5\n"), std::nullopt);
    EXPECT_EQ(HostLoad::cpuTicks("intr 1 2 3\n"), std::nullopt);
    EXPECT_EQ(HostLoad::cpuTicks(""), std::nullopt);
}

TEST(HostLoad, CpuPercent) {
    struct Case {
        const char* name;
        HostLoad::CpuTicks newer;
        HostLoad::CpuTicks older;
        std::optional<double> expected;
    };
    // In the first row user and system grow by 10 each and idle by 60, so 20 of 80 ticks were
    // busy: 25 %.
    const QList<Case> cases{
        {"a quarter busy", {110, 20, 160, 5}, {100, 10, 100, 5}, 25.0},
        {"all idle", {0, 0, 50, 0}, {0, 0, 0, 0}, 0.0},
        {"no ticks passed: none, not 0", {5, 5, 5, 5}, {5, 5, 5, 5}, std::nullopt},
        {"a counter went backwards", {5, 5, 4, 5}, {5, 5, 5, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HostLoad::cpuPercent(c.newer, c.older), c.expected);
    }
}

TEST(HostLoad, MemoryPercentIsTotalMinusAvailableOverTotal) {
    // (1000 - 250) / 1000 is 75 %. MemFree does not stand in for a missing MemAvailable, as the
    // next line shows.
    EXPECT_EQ(HostLoad::memoryPercent("MemTotal:  1000 kB\nMemFree:  100 kB\nMemAvailable:  250 kB\n"), 75.0);
    EXPECT_EQ(HostLoad::memoryPercent("MemTotal:  1000 kB\nMemFree:  100 kB\n"), std::nullopt);
    EXPECT_EQ(HostLoad::memoryPercent("MemTotal:  0 kB\nMemAvailable:  0 kB\n"), std::nullopt);
    EXPECT_EQ(HostLoad::memoryPercent("MemTotal:  100 kB\nMemAvailable:  200 kB\n"), 0.0);  // held to 0..100
}

}  // namespace
}  // namespace quillmoor
