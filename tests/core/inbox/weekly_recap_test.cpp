/*
 * Tests the weekly recap, the metric names and the recent values drawn from the activity history.
 * Snapshots enter through ingest, which records samples and minute buckets for a source; recap
 * adds up the last week's buckets, and values picks one metric from the latest samples. Ingest
 * order matters, as token use and observed time come from the difference between successive
 * snapshots. Many tests skip the history and pass hand-made buckets to WeeklyRecap::make with the
 * first sighting and the present moment, so each rule can be checked alone.
 */
#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "core/foundation/json.h"
#include "core/inbox/activity_history.h"
#include "core/inbox/weekly_recap.h"

namespace quillmoor::weekly_recap_test {
namespace {

// Times are seconds since 1970 held as doubles, and a week is 7 × 86400 of them. The fixed present
// keeps results independent of the clock.
constexpr double kWeek = 604800;
constexpr double kNow = 1700000000;
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Ingesting and reading must use the same key, because the history is kept per source.
const QString kMac = QStringLiteral("@this-mac");

// The tokens argument comes last here, but in MinuteBucket it stands before the two counts. CPU
// has no readings and no peak, which is different from a reading of zero.
MinuteBucket bucket(double at, double seconds = 0, qint64 completed = 0, qint64 attention = 0, qint64 tokens = 0) {
    return MinuteBucket{at, seconds, 0, 0, std::nullopt, tokens, completed, attention};
}

// Takes the sum and number of the readings, not their average, so that minutes can later be
// combined without losing their weight.
MinuteBucket cpuBucket(double at, double cpuSum, qint64 cpuCount, double peak) {
    return MinuteBucket{at, 0, cpuSum, cpuCount, peak, 0, 0, 0};
}

double utcSeconds(int year, int month, int day, int hour, int minute) {
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toSecsSinceEpoch());
}

// Nothing is known about the source, so the CPU values are absent rather than zero, and the period
// shrinks to the single moment now.
TEST(WeeklyRecap, AnUnknownSourceGivesAnEmptyRecap) {
    const WeeklyRecap recap = ActivityHistory().recap(kMac, kNow);
    EXPECT_EQ(recap.completedTurns, 0);
    EXPECT_EQ(recap.attentionRequests, 0);
    EXPECT_EQ(recap.tokensUsed, 0);
    EXPECT_EQ(recap.observedMinutes, 0.0);
    EXPECT_EQ(recap.averageCPU, std::nullopt);
    EXPECT_EQ(recap.peakCPU, std::nullopt);
    EXPECT_EQ(recap.startDate, kNow);
    EXPECT_EQ(recap.endDate, kNow);
    EXPECT_FALSE(recap.hasActivity());
    EXPECT_TRUE(recap.spansSingleDay(QTimeZone::utc()));
    EXPECT_EQ(recap.summary,
              QString::fromUtf8(
                  "0 completed turns · 0 attention requests · 0 observed tokens · 0 minutes monitored"));
}

// Both ends of the window matter: the bucket exactly a week old counts, while those a minute
// outside either end do not. The sums are 1 + 2 turns, 100 + 540 tokens and 60 + 5670 seconds,
// which make 95.5 minutes. The summary cuts this to 95 instead of rounding it up, and writes one
// request in the singular.
TEST(WeeklyRecap, SumsTheBucketsOfTheLastSevenDays) {
    const QList<MinuteBucket> buckets{
        bucket(kNow - kWeek - 60, 600, 50, 50, 5000),  // before the window
        bucket(kNow - kWeek, 60, 1, 0, 100),            // first moment of the window
        bucket(kNow - 3600, 5670, 2, 1, 540),
        bucket(kNow, 0, 0, 0, 0),
        bucket(kNow + 60, 600, 50, 50, 5000),  // after now
    };
    const WeeklyRecap recap = WeeklyRecap::make(buckets, kNow - 2 * kWeek, kNow);
    EXPECT_EQ(recap.completedTurns, 3);
    EXPECT_EQ(recap.attentionRequests, 1);
    EXPECT_EQ(recap.tokensUsed, 640);
    EXPECT_DOUBLE_EQ(recap.observedMinutes, 95.5);
    EXPECT_EQ(recap.startDate, kNow - kWeek);
    EXPECT_EQ(recap.endDate, kNow);
    EXPECT_EQ(recap.summary,
              QString::fromUtf8(
                  "3 completed turns · 1 attention request · 640 observed tokens · 95 minutes monitored"));
}

// Counts are written in full without separators, while tokens are shortened to two decimals and a
// unit. The bucket at now itself is included.
TEST(WeeklyRecap, SummaryWritesTokensShortAndCountsPlain) {
    const WeeklyRecap recap = WeeklyRecap::make({bucket(kNow, 7200, 12345, 1000, 1500000)}, kNow, kNow);
    EXPECT_EQ(recap.summary,
              QString::fromUtf8(
                  "12345 completed turns · 1000 attention requests · 1.50M observed tokens · 120 minutes monitored"));
}

// The start is the first sighting, held between a week ago and now. A sighting three weeks back
// gives a week ago, and one 500 seconds ahead gives now, so the period cannot run backwards.
TEST(WeeklyRecap, StartsAtTheFirstSightingWithinTheWeek) {
    const struct {
        double firstObservedAt;
        double start;
    } cases[] = {
        {kNow - 7200, kNow - 7200},
        {kNow - 3 * kWeek, kNow - kWeek},
        {kNow + 500, kNow},  // never later than now
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeeklyRecap::make({}, c.firstObservedAt, kNow).startDate, c.start);
}

// Sums and counts are added before dividing: (40 + 50) / (2 + 1) = 30. Averaging the two minutes'
// own averages, 20 and 50, would give 35 and let a minute with few readings weigh too much.
TEST(WeeklyRecap, AveragesOverAllReadingsAndKeepsThePeak) {
    // Readings 10 and 30 in one minute, 50 in another; the bucket without a peak adds nothing.
    const QList<MinuteBucket> buckets{cpuBucket(kNow - 120, 40, 2, 30), cpuBucket(kNow - 60, 50, 1, 50),
                                      bucket(kNow)};
    const WeeklyRecap recap = WeeklyRecap::make(buckets, kNow - 600, kNow);
    EXPECT_EQ(recap.averageCPU, 30.0);
    EXPECT_EQ(recap.peakCPU, 50.0);
}

// A full 60 seconds is needed, so 59 is not activity. A CPU reading of 0 counts because the number
// of readings decides, not their value, and a negative token total does not count.
TEST(WeeklyRecap, ActivityNeedsEventsTokensAMinuteOrACPUReading) {
    const struct {
        MinuteBucket bucket;
        bool active;
    } cases[] = {
        {bucket(kNow, 59), false},
        {bucket(kNow, 60), true},
        {bucket(kNow, 0, 1), true},
        {bucket(kNow, 0, 0, 1), true},
        {bucket(kNow, 0, 0, 0, 1), true},
        {cpuBucket(kNow, 0, 1, 0), true},
        {bucket(kNow, 0, 0, 0, -5), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeeklyRecap::make({c.bucket}, kNow, kNow).hasActivity(), c.active);
}

// Adding 5 to the largest value would overflow, which is undefined for signed integers, so the
// sums must stop there. The reading count is pushed past the limit as well, and an average must
// still come out. The first bucket is older than the first sighting yet is counted: that sighting
// sets the start date but does not exclude this bucket.
TEST(WeeklyRecap, SumsStopAtTheLargestInteger) {
    const QList<MinuteBucket> buckets{MinuteBucket{kNow - 60, 0, 1, kMax, 1, kMax, kMax, kMax},
                                      MinuteBucket{kNow, 0, 1, 5, 1, 5, 5, 5}};
    const WeeklyRecap recap = WeeklyRecap::make(buckets, kNow, kNow);
    EXPECT_EQ(recap.completedTurns, kMax);
    EXPECT_EQ(recap.attentionRequests, kMax);
    EXPECT_EQ(recap.tokensUsed, kMax);
    EXPECT_TRUE(recap.averageCPU.has_value());
}

TEST(WeeklyRecap, AbsurdTimesAndTotalsGiveAnAnswer) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 6e300 seconds are about 1e299 minutes, far beyond a 64-bit integer, so the summary cannot
    // get its whole minutes by converting to one.
    const WeeklyRecap huge = WeeklyRecap::make({bucket(kNow, 6e300)}, kNow, kNow);
    const QString prefix =
        QStringLiteral("0 completed turns \u00B7 0 attention requests \u00B7 0 observed tokens \u00B7 ");
    const QString suffix = QStringLiteral(" minutes monitored");
    // These checks must stop the test on failure, since the length of the cut below assumes both
    // ends are there.
    ASSERT_TRUE(huge.summary.startsWith(prefix));
    ASSERT_TRUE(huge.summary.endsWith(suffix));
    const QString minutes = huge.summary.mid(prefix.size(), huge.summary.size() - prefix.size() - suffix.size());
    // The number has about 300 digits; one fewer is allowed for rounding in the division.
    // Requiring digits alone rules out an exponent, a sign or a word such as inf.
    EXPECT_GE(minutes.size(), 299);
    EXPECT_TRUE(std::all_of(minutes.cbegin(), minutes.cend(), [](QChar c) { return c.isDigit(); }))
        << minutes.toStdString();

    // No finite bucket lies in a window around an infinite or NaN present, so nothing is added.
    for (const double now : {inf, -inf, nan}) {
        const WeeklyRecap recap = WeeklyRecap::make({bucket(kNow, 60, 1)}, kNow, now);
        EXPECT_EQ(recap.completedTurns, 0);
        EXPECT_EQ(recap.observedMinutes, 0.0);
        // The expected value is computed because the two dates need not compare equal: NaN is
        // unequal even to itself.
        EXPECT_EQ(recap.spansSingleDay(QTimeZone::utc()), recap.startDate == recap.endDate);
    }
}

// The same two moments can fall on one day or two depending on the zone. 22:30 and 07:15 UTC lie
// on the 10th and 11th, but eight hours earlier they are 14:30 and 23:15 on the 10th.
TEST(WeeklyRecap, DaysFollowTheGivenTimeZone) {
    const double evening = utcSeconds(2024, 3, 10, 22, 30);
    const double morning = utcSeconds(2024, 3, 11, 7, 15);
    const WeeklyRecap recap = WeeklyRecap::make({}, evening, morning);
    EXPECT_EQ(recap.startDate, evening);
    EXPECT_TRUE(recap.spansMultipleDays(QTimeZone::utc()));
    EXPECT_FALSE(recap.spansSingleDay(QTimeZone::utc()));
    // Eight hours behind UTC both times fall on the 10th.
    EXPECT_TRUE(recap.spansSingleDay(QTimeZone(-8 * 3600)));

    // Midnight belongs to the day it begins, so 00:00 and 07:15 on the 11th share a day.
    const WeeklyRecap sameDay = WeeklyRecap::make({}, utcSeconds(2024, 3, 11, 0, 0), morning);
    EXPECT_TRUE(sameDay.spansSingleDay(QTimeZone::utc()));
}

TEST(WeeklyRecap, TheHistoryRecapsItsMinuteBuckets) {
    // The id is fixed, so the three snapshots show one thread changing status, and tokens is its
    // running total rather than an amount to add.
    auto thread = [](const char* status, double updatedAt, qint64 tokens) {
        CodexThread t;
        t.id = QStringLiteral("t1");
        t.status = QString::fromLatin1(status);
        t.updatedAt = updatedAt;
        t.usage = TokenUsage{0, 0, 0, 0, tokens};
        return t;
    };
    ActivityHistory history;
    Snapshot first = Snapshot::placeholder(kNow - 7200);
    first.system.cpuPercent = 10;
    first.codex.threads = {thread("working", kNow - 7300, 100)};
    history.ingest(first, kMac);
    Snapshot second = Snapshot::placeholder(kNow - 7180);
    second.system.cpuPercent = 30;
    second.codex.threads = {thread("waiting", kNow - 7190, 400)};
    history.ingest(second, kMac);
    Snapshot third = Snapshot::placeholder(kNow - 7160);
    third.codex.threads = {thread("completed", kNow - 7170, 1500)};
    history.ingest(third, kMac);

    const WeeklyRecap recap = history.recap(kMac, kNow);
    // The change to waiting gives the request and the change to completed gives the turn. The
    // first total of 100 is a baseline, so the tokens are 300 + 1100 = 1400. Snapshots 20 seconds
    // apart give 40 seconds observed, shown as 0 minutes in the summary. The third snapshot sets
    // no CPU value, so the average is over 10 and 30.
    EXPECT_EQ(recap.completedTurns, 1);
    EXPECT_EQ(recap.attentionRequests, 1);
    EXPECT_EQ(recap.tokensUsed, 1400);
    EXPECT_DOUBLE_EQ(recap.observedMinutes, 40.0 / 60);
    EXPECT_EQ(recap.averageCPU, 20.0);
    EXPECT_EQ(recap.peakCPU, 30.0);
    EXPECT_EQ(recap.startDate, kNow - 7200);
    EXPECT_TRUE(recap.hasActivity());
    EXPECT_EQ(recap.summary,
              QString::fromUtf8(
                  "1 completed turn · 1 attention request · 1.40k observed tokens · 0 minutes monitored"));
}

TEST(QuillmoorMetric, CasesRawValuesAndLabels) {
    const struct {
        QuillmoorMetric metric;
        const char* raw;
        const char* label;
    } cases[] = {
        {QuillmoorMetric::cpu, "cpu", "CPU"},
        {QuillmoorMetric::memory, "memory", "Memory"},
        {QuillmoorMetric::tokens, "tokens", "Tokens"},
        {QuillmoorMetric::temperature, "temperature", "Temperature"},
    };
    // The loop indexes both lists together, so a difference in length has to end the test first.
    ASSERT_EQ(kAllQuillmoorMetrics.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(kAllQuillmoorMetrics[i], cases[i].metric);
        EXPECT_EQ(toRaw(cases[i].metric), QString::fromLatin1(cases[i].raw));
        EXPECT_EQ(quillmoorMetricLabel(cases[i].metric), QString::fromLatin1(cases[i].label));
        EXPECT_EQ(quillmoorMetricFromRaw(QString::fromLatin1(cases[i].raw)), cases[i].metric);
    }
    // Parsing accepts neither the label's capitals nor a shortened name.
    EXPECT_EQ(quillmoorMetricFromRaw(u"CPU"), std::nullopt);
    EXPECT_EQ(quillmoorMetricFromRaw(u"temp"), std::nullopt);
    // One unknown name makes the whole list fail to decode, rather than being left out.
    EXPECT_FALSE(json::decode<QList<QuillmoorMetric>>(QByteArray(R"(["cpu","gpu"])"), json::KeyStyle::Exact));
    EXPECT_EQ(json::decode<QList<QuillmoorMetric>>(QByteArray(R"(["tokens","cpu"])"), json::KeyStyle::Exact),
              (QList<QuillmoorMetric>{QuillmoorMetric::tokens, QuillmoorMetric::cpu}));
}

// Samples without a reading are skipped, not filled with zero, so metrics from the same three
// snapshots can have lists of different lengths. Memory is a percentage of the total: 4 of 16
// gives 25 and 8 of 16 gives 50.
TEST(ActivityHistoryValues, SelectsOneFieldOfTheLatestSamples) {
    ActivityHistory history;
    EXPECT_TRUE(history.values(QuillmoorMetric::cpu, kMac).isEmpty());

    const struct {
        std::optional<double> cpu;
        std::optional<double> celsius;
        std::optional<double> usedBytes;
    } readings[] = {{10, 50, 4}, {std::nullopt, 51, std::nullopt}, {30, std::nullopt, 8}};
    double t = 1000;
    for (const auto& r : readings) {
        Snapshot s = Snapshot::placeholder(t);
        s.system.cpuPercent = r.cpu;
        s.system.cpuCelsius = r.celsius;
        s.system.memoryUsedBytes = r.usedBytes;
        s.system.memoryTotalBytes = 16;
        CodexThread thread;
        thread.id = QStringLiteral("t");
        // The running total equals the time, so it grows by 2 with each snapshot. The values are
        // increases: 0 for the first, which has nothing before it, then 2 and 2.
        thread.usage = TokenUsage{0, 0, 0, 0, qint64(t)};
        s.codex.threads = {thread};
        history.ingest(s, kMac);
        t += 2;
    }
    EXPECT_EQ(history.values(QuillmoorMetric::cpu, kMac), (QList<double>{10, 30}));
    EXPECT_EQ(history.values(QuillmoorMetric::temperature, kMac), (QList<double>{50, 51}));
    EXPECT_EQ(history.values(QuillmoorMetric::memory, kMac), (QList<double>{25, 50}));
    EXPECT_EQ(history.values(QuillmoorMetric::tokens, kMac), (QList<double>{0, 2, 2}));
    EXPECT_TRUE(history.values(QuillmoorMetric::cpu, QStringLiteral("other")).isEmpty());
}

// The limit applies to samples before those without a reading are dropped. Of samples 0 to 300 the
// last 240 are 61 to 300, and 80 of them have no reading, which leaves 160. Limiting the readings
// instead would return all 200. Sample 300 has none, so the last value is 299.
TEST(ActivityHistoryValues, ReturnsAtMost240AndOnlyWhatCameAfterAGap) {
    ActivityHistory history;
    double t = 1000;
    for (int i = 0; i < 301; ++i, t += 2) {
        Snapshot s = Snapshot::placeholder(t);
        s.system.cpuPercent = i % 3 == 0 ? std::nullopt : std::optional<double>(i);
        history.ingest(s, kMac);
    }
    const QList<double> cpu = history.values(QuillmoorMetric::cpu, kMac);
    EXPECT_EQ(cpu.size(), 160);  // 240 samples, every third without a reading
    EXPECT_EQ(cpu.back(), 299.0);

    // The loop leaves t two seconds after the last sample, so this one follows a gap of 42
    // seconds. The earlier samples no longer join up with it and are left out.
    Snapshot late = Snapshot::placeholder(t + 40);
    late.system.cpuPercent = 7;
    history.ingest(late, kMac);
    EXPECT_EQ(history.values(QuillmoorMetric::cpu, kMac), QList<double>{7});
}

}  // namespace
}  // namespace quillmoor::weekly_recap_test
