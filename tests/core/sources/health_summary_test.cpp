/*
 * Checks which title HealthSummary::evaluate picks for a snapshot and a connection flag. Readings
 * builds the snapshot through chained setters, and a table pairs each one with the title expected
 * of it. What a row leaves unset stays as a default Snapshot has it, so the outcome depends on the
 * readings the row names. Limits are pinned from both sides, and rows with two triggers fix the
 * precedence: waiting sessions, then pressure, then work.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/sources/health_summary.h"

namespace quillmoor {
namespace {

constexpr double kGiB = 1073741824.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A snapshot with only the readings the summary looks at.
class Readings {
public:
    // Returning the builder lets the setters chain on a temporary. The case table copies the
    // result, so no row refers to a dead object.
    Readings& waiting(qint64 n) { m_snapshot.codex.waiting = n; return *this; }
    Readings& working(qint64 n) { m_snapshot.codex.working = n; return *this; }
    Readings& cpu(double percent) { m_snapshot.system.cpuPercent = percent; return *this; }
    Readings& memory(double used, double total) {
        m_snapshot.system.memoryUsedBytes = used;
        m_snapshot.system.memoryTotalBytes = total;
        return *this;
    }
    // Leaves the used bytes unset, which memory() can't do because it takes both numbers.
    Readings& memoryTotalOnly(double total) { m_snapshot.system.memoryTotalBytes = total; return *this; }
    Readings& celsius(double value) { m_snapshot.system.cpuCelsius = value; return *this; }
    const Snapshot& snapshot() const { return m_snapshot; }

private:
    Snapshot m_snapshot;
};

TEST(HealthSummary, WaitsForReadingsWhenOfflineOrWithoutASnapshot) {
    // Online, two waiting sessions would give a title of their own; offline the readings are
    // ignored.
    EXPECT_EQ(HealthSummary::evaluate(Readings().waiting(2).cpu(95).snapshot(), false).title,
              QStringLiteral("Waiting for readings"));
    EXPECT_EQ(HealthSummary::evaluate(std::nullopt, true).title, QStringLiteral("Waiting for readings"));
    EXPECT_EQ(HealthSummary::evaluate(std::nullopt, false).title, QStringLiteral("Waiting for readings"));
}

TEST(HealthSummary, FirstMatchingRuleGivesTheTitle) {
    const QString attention = QStringLiteral("Needs your attention");
    const QString pressure = QStringLiteral("Machine under pressure");
    const QString working = QStringLiteral("Work in progress");
    const QString clear = QStringLiteral("All clear");
    // Memory is judged as a share: 15 of 16 GiB is 93.75 % and 9 of 10 is 90 %, both pressure. A
    // total of zero or less counts as no reading, although -10 of -1 would divide to 1000 %. CPU
    // means work from 60 and pressure from 90.
    const struct {
        const char* name;
        Readings readings;
        QString expected;
    } cases[] = {
        {"one waiting session", Readings().waiting(1), attention},
        {"waiting beats pressure", Readings().waiting(2).cpu(95), attention},
        {"memory 15 of 16 GiB", Readings().cpu(50).memory(15 * kGiB, 16 * kGiB), pressure},
        {"memory exactly 90 %", Readings().memory(9, 10), pressure},
        {"memory used above total", Readings().memory(20, 16), pressure},
        {"memory 89 %", Readings().memory(89, 100), clear},
        {"memory total 0", Readings().memory(10, 0), clear},
        {"memory total negative", Readings().memory(-10, -1), clear},
        {"memory used absent", Readings().memoryTotalOnly(16 * kGiB), clear},
        {"memory used not a number", Readings().memory(kNaN, 16), clear},
        {"cpu exactly 90", Readings().cpu(90), pressure},
        {"cpu 89.9", Readings().cpu(89.9), working},
        {"cpu exactly 60", Readings().cpu(60), working},
        {"cpu 59.9", Readings().cpu(59.9), clear},
        {"cpu not a number", Readings().cpu(kNaN), clear},
        {"temperature exactly 90", Readings().celsius(90), pressure},
        {"temperature 89.9", Readings().celsius(89.9), clear},
        {"temperature not a number", Readings().celsius(kNaN), clear},
        {"pressure beats working sessions", Readings().working(3).celsius(95), pressure},
        {"working sessions", Readings().working(3), working},
        {"nothing reported", Readings(), clear},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HealthSummary::evaluate(c.readings.snapshot(), true).title, c.expected) << c.name;
}

}  // namespace
}  // namespace quillmoor
