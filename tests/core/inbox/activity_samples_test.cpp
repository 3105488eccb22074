/*
 * Checks how telemetry snapshots become history samples and per-minute buckets, how both lists
 * stay bounded, and how both types survive JSON. The cases build up in layers: sample and bucket
 * arithmetic first, then the list functions in activity_series, then ActivityHistory, which is fed
 * whole snapshots and read back through its sources. Small helpers build the inputs, so a case
 * spells out only the values it depends on. Many expectations use positional initialisation of
 * HistorySample and MinuteBucket, so reordering the fields of either type changes what these cases
 * mean.
 */
#include <limits>

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/inbox/activity_history.h"
#include "core/inbox/activity_samples.h"

namespace quillmoor::activity_samples_test {
namespace {

using K = QuillmoorEventKind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

const QString kMac = QStringLiteral("@this-mac");

// Memory and temperature stay empty, so a bucket can change only through the CPU reading, the
// tokens, the elapsed time and the events passed beside the sample.
HistorySample sample(double at, std::optional<double> cpu, std::optional<qint64> tokens = std::nullopt) {
    return HistorySample{at, cpu, std::nullopt, tokens, std::nullopt};
}

QuillmoorEvent event(K kind) {
    return historyEvent(kind, kMac, QStringLiteral("t"), 1, std::nullopt);
}

MinuteBucket bucketAt(double at) {
    MinuteBucket b;
    b.at = at;
    return b;
}

Snapshot snapshotWithCPU(double at, std::optional<double> cpu) {
    Snapshot s = Snapshot::placeholder(at);
    s.system.cpuPercent = cpu;
    return s;
}

// Non-finite readings must become empty optionals: NaN never equals itself, so a sample holding
// one would not even compare equal to its own copy, and JSON has no number for NaN or infinity.
// Memory is derived as used / total * 100, so 4 of 16 gives 25. It is empty when used is missing
// or total is 0, and unlike the direct readings it stops at 100, as 20 of 16 shows. Zero used is a
// real 0, not an absent value.
TEST(HistorySample, TakesFiniteReadingsOfTheSnapshot) {
    const struct {
        std::optional<double> cpu;
        std::optional<double> celsius;
        std::optional<double> used;
        std::optional<double> total;
        std::optional<double> expectedCPU;
        std::optional<double> expectedCelsius;
        std::optional<double> expectedMemory;
    } cases[] = {
        {35.5, 60, 4, 16, 35.5, 60, 25},
        {std::nullopt, std::nullopt, std::nullopt, 16, std::nullopt, std::nullopt, std::nullopt},
        {kNaN, kInf, 20, 16, std::nullopt, std::nullopt, 100},
        {-kInf, kNaN, 4, 0, std::nullopt, std::nullopt, std::nullopt},
        // Readings are not clamped, only checked for being numbers.
        {250, -40, 0, 16, 250, -40, 0},
    };
    for (const auto& c : cases) {
        SystemTelemetry system;
        system.cpuPercent = c.cpu;
        system.cpuCelsius = c.celsius;
        system.memoryUsedBytes = c.used;
        system.memoryTotalBytes = c.total;
        EXPECT_EQ(HistorySample::make(system, 12, 7),
                  (HistorySample{12, c.expectedCPU, c.expectedMemory, 7, c.expectedCelsius}));
    }
}

// The sum and the count are kept apart so that an average can ignore samples without a reading.
// Here 10 and 30 give sum 40, count 2 and peak 30, while the third sample still adds its 7 tokens
// to the earlier 5 and its 2.5 seconds to the earlier 2.
TEST(MinuteBucket, FoldsReadingsTokensAndElapsedTime) {
    MinuteBucket bucket = bucketAt(60);
    bucket.ingest(sample(61, 10, 5), 0, {});
    bucket.ingest(sample(63, 30), 2, {});
    bucket.ingest(sample(65, std::nullopt, 7), 2.5, {});
    EXPECT_EQ(bucket, (MinuteBucket{60, 4.5, 40, 2, 30, 12, 0, 0}));

    MinuteBucket empty = bucketAt(60);
    empty.ingest(sample(61, std::nullopt), 1, {});
    EXPECT_EQ(empty.cpuCount, 0);
    EXPECT_EQ(empty.cpuSum, 0.0);
    // With no reading at all the peak stays empty, which keeps "never measured" distinct from a
    // measured 0.
    EXPECT_EQ(empty.peakCPU, std::nullopt);
    EXPECT_EQ(empty.seconds, 1.0);
}

// Of the seven events only two completions and one attention request count; a failure or a
// connection change leaves both counters alone.
TEST(MinuteBucket, CountsOnlyCompletionsAndAttentionRequests) {
    MinuteBucket bucket = bucketAt(0);
    bucket.ingest(sample(1, std::nullopt),
                  0,
                  {event(K::reconnected), event(K::completed), event(K::needsAttention), event(K::failed),
                   event(K::completed), event(K::disconnected), event(K::nudge)});
    EXPECT_EQ(bucket.completed, 2);
    EXPECT_EQ(bucket.attention, 1);
}

// Every counter starts at or next to its limit, because signed overflow is undefined in C++ and a
// plain addition would not be safe to rely on. Tokens begin at kMax - 1 and receive 5, so they
// must stop at kMax, and the CPU sum must stay finite instead of reaching infinity.
TEST(MinuteBucket, CountersStopAtTheLargestValues) {
    MinuteBucket bucket{0, 0, kLargest, kMax, 1, kMax - 1, kMax, kMax};
    bucket.ingest(sample(1, kLargest, 5), 0, {event(K::completed), event(K::needsAttention)});
    EXPECT_EQ(bucket.tokens, kMax);
    EXPECT_EQ(bucket.cpuCount, kMax);
    EXPECT_EQ(bucket.completed, kMax);
    EXPECT_EQ(bucket.attention, kMax);
    EXPECT_EQ(bucket.cpuSum, kLargest);
    EXPECT_EQ(bucket.peakCPU, kLargest);
}

TEST(MinuteBucket, StartsAtTheMinuteOfItsSample) {
    const struct {
        double time;
        double start;
    } cases[] = {{0.5, 0}, {59.999, 0}, {60, 60}, {119.9, 60}, {120.1, 120}, {1700000042.75, 1700000040}};
    for (const auto& c : cases)
        EXPECT_EQ(MinuteBucket::minuteStart(c.time), c.start) << c.time;
    // A time this large does not fit in a 64-bit integer, so the rounding must not depend on
    // converting it to one.
    EXPECT_TRUE(std::isfinite(MinuteBucket::minuteStart(kLargest)));
}

TEST(ActivitySeries, BoundedSumHoldsAtTheLargestMagnitude) {
    const struct {
        double a;
        double b;
        double sum;
    } cases[] = {
        {1, 2, 3},
        {kLargest, kLargest, kLargest},
        {-kLargest, -kLargest, -kLargest},
        {kLargest, -kLargest, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(activity_series::boundedSum(c.a, c.b), c.sum);
}

// Trimming goes below the limit that triggers it: 300 samples are allowed, and the 301st cuts the
// list to the newest 240, here 62 to 301. The next cut then comes only after 61 more appends.
TEST(ActivitySeries, SamplesShrinkFrom301To240) {
    QList<HistorySample> samples;
    for (int i = 1; i <= 300; ++i)
        activity_series::appendSample(samples, sample(i, std::nullopt));
    EXPECT_EQ(samples.size(), 300);
    activity_series::appendSample(samples, sample(301, std::nullopt));
    ASSERT_EQ(samples.size(), 240);
    EXPECT_EQ(samples.front().at, 62.0);
    EXPECT_EQ(samples.back().at, 301.0);
}

TEST(ActivitySeries, OnlyTheLastBucketIsReused) {
    QList<MinuteBucket> buckets{bucketAt(60), bucketAt(120)};
    activity_series::foldIntoBuckets(buckets, sample(130, 5), 2, {});
    ASSERT_EQ(buckets.size(), 2);
    EXPECT_EQ(buckets.back(), (MinuteBucket{120, 2, 5, 1, 5, 0, 0, 0}));

    // A sample in an earlier minute than the last bucket starts a new bucket at the end.
    activity_series::foldIntoBuckets(buckets, sample(70, 1), 0, {});
    ASSERT_EQ(buckets.size(), 3);
    EXPECT_EQ(buckets.back().at, 60.0);
    // The front bucket has the same minute, 60, but is not searched for, so its count stays 0.
    EXPECT_EQ(buckets.front().cpuCount, 0);
}

// Age is measured from the sample's time, not from its minute start: 999960 - 604800 would still
// keep the bucket at t - 604801. A bucket exactly 604800 seconds old stays. The expired entry
// placed between two live ones shows that the whole list is filtered, not just its front. The
// sample's own minute, 999960, matches no bucket and is appended.
TEST(ActivitySeries, BucketsOlderThanSevenDaysGo) {
    const double t = 1000000;
    QList<MinuteBucket> buckets{bucketAt(t - 604801), bucketAt(t - 604800), bucketAt(t - 604859), bucketAt(t - 60)};
    activity_series::foldIntoBuckets(buckets, sample(t, std::nullopt), 0, {});
    ASSERT_EQ(buckets.size(), 3);
    EXPECT_EQ(buckets[0].at, t - 604800);
    EXPECT_EQ(buckets[1].at, t - 60);
    EXPECT_EQ(buckets[2].at, MinuteBucket::minuteStart(t));
}

// Seven days hold 10080 minutes, and the cap is one more. The buckets are packed 0.01 s apart so
// that none is old enough to expire; only the cap can remove one. Appending the new minute makes
// 10082, and the oldest goes.
TEST(ActivitySeries, KeepsAtMost10081Buckets) {
    const double t = 6000030;  // its minute starts at 6000000
    QList<MinuteBucket> buckets;
    for (int i = 0; i < 10081; ++i)
        buckets.append(bucketAt(5999000 + i * 0.01));
    activity_series::foldIntoBuckets(buckets, sample(t, std::nullopt), 0, {});
    ASSERT_EQ(buckets.size(), 10081);
    EXPECT_EQ(buckets.front().at, 5999000 + 0.01);
    EXPECT_EQ(buckets.back().at, 6000000.0);
}

// The 0.2 s between the snapshots straddles the minute boundary at 120 but is not split; all of it
// goes to the later minute.
TEST(ActivitySeries, ContinuousGapsGoToTheNewSnapshotsMinute) {
    ActivityHistory history;
    history.ingest(snapshotWithCPU(119.9, 20), kMac);
    history.ingest(snapshotWithCPU(120.1, std::nullopt), kMac);
    const auto& buckets = history.sources().value(kMac).buckets;
    ASSERT_EQ(buckets.size(), 2);
    // The first snapshot adds no time but still counts its reading.
    EXPECT_EQ(buckets[0], (MinuteBucket{60, 0, 20, 1, 20, 0, 0, 0}));
    EXPECT_EQ(buckets[1].at, 120.0);
    EXPECT_NEAR(buckets[1].seconds, 0.2, 1e-9);
    EXPECT_EQ(buckets[1].cpuCount, 0);

    // After a gap of more than 30 s the new snapshot adds no time either.
    history.ingest(snapshotWithCPU(160, 1), kMac);
    EXPECT_NEAR(history.sources().value(kMac).buckets.back().seconds, 0.2, 1e-9);
}

// Both snapshots fall in the minute starting at 960, so one bucket receives everything. The second
// ingest returns four events, yet only the completed and the waiting thread move a counter.
TEST(ActivitySeries, BucketsCountTheEventsOfTheirIngest) {
    auto thread = [](const char* id, const char* status, double updatedAt) {
        CodexThread t;
        t.id = QString::fromLatin1(id);
        t.status = QString::fromLatin1(status);
        t.updatedAt = updatedAt;
        return t;
    };
    ActivityHistory history;
    Snapshot first = Snapshot::placeholder(1000);
    first.codex.threads = {thread("a", "working", 900), thread("b", "working", 900), thread("c", "working", 900)};
    history.ingest(first, kMac);
    history.recordConnection(K::disconnected, kMac, 1001);
    Snapshot second = Snapshot::placeholder(1002);
    second.codex.threads = {thread("a", "completed", 1001), thread("b", "waiting", 1001),
                            thread("c", "failed", 1001)};
    EXPECT_EQ(history.ingest(second, kMac).size(), 4);
    const MinuteBucket bucket = history.sources().value(kMac).buckets.back();
    EXPECT_EQ(bucket.completed, 1);
    EXPECT_EQ(bucket.attention, 1);
}

// Snapshots come 2 s apart, so the last is at 1000 + 2 * 300 = 1600. This runs the same trimming
// through ActivityHistory.
TEST(ActivitySeries, A301stSnapshotLeaves240Samples) {
    ActivityHistory history;
    for (int i = 0; i < 301; ++i)
        history.ingest(snapshotWithCPU(1000 + 2 * i, i), kMac);
    const auto& samples = history.sources().value(kMac).samples;
    ASSERT_EQ(samples.size(), 240);
    EXPECT_EQ(samples.back().at, 1600.0);
}

// Absent values are left out instead of written as null, and decoding must turn a missing key back
// into an empty optional.
TEST(HistorySampleJson, WritesPresentFieldsOnly) {
    const HistorySample full{5, 1.5, 40, 12, 55};
    EXPECT_EQ(full.toJson().toObject(),
              (QJsonObject{{QStringLiteral("at"), 5},
                           {QStringLiteral("cpu"), 1.5},
                           {QStringLiteral("memory"), 40},
                           {QStringLiteral("tokens"), 12},
                           {QStringLiteral("temperature"), 55}}));
    const HistorySample bare{5, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.toJson().toObject(), (QJsonObject{{QStringLiteral("at"), 5}}));
    for (const HistorySample& s : {full, bare}) {
        const auto decoded = json::decode<HistorySample>(json::toBytes(s.toJson()), json::KeyStyle::Exact);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, s);
    }
}

// The peak may be missing because a bucket without CPU readings has none. Losing any other key
// must fail the decode, not default to 0, and the error must name the key.
TEST(MinuteBucketJson, EveryFieldButThePeakIsRequired) {
    const MinuteBucket bucket{60, 2.5, 40, 2, 30, 9, 1, 3};
    const QJsonObject object = bucket.toJson().toObject();
    EXPECT_EQ(object.size(), 8);
    const auto decoded = json::decode<MinuteBucket>(json::toBytes(object), json::KeyStyle::Exact);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, bucket);

    QJsonObject withoutPeak = object;
    withoutPeak.remove(QStringLiteral("peakCPU"));
    const auto noPeak = json::decode<MinuteBucket>(json::toBytes(withoutPeak), json::KeyStyle::Exact);
    ASSERT_TRUE(noPeak.has_value());
    EXPECT_EQ(noPeak->peakCPU, std::nullopt);

    for (const char* key : {"at", "seconds", "cpuSum", "cpuCount", "tokens", "completed", "attention"}) {
        QJsonObject missing = object;
        missing.remove(QString::fromLatin1(key));
        const auto failed = json::decode<MinuteBucket>(json::toBytes(missing), json::KeyStyle::Exact);
        ASSERT_FALSE(failed.has_value()) << key;
        EXPECT_EQ(failed.error().kind, json::DecodeError::Kind::keyNotFound) << key;
        EXPECT_EQ(failed.error().path, QString::fromLatin1(key));
    }
}

}  // namespace
}  // namespace quillmoor::activity_samples_test
