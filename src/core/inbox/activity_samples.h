#pragma once

// The two numeric series the activity history keeps per telemetry source: recent
// samples at full rate for sparklines, and one bucket per minute over seven days for
// the weekly recap.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QList>

#include "core/foundation/json_fwd.h"
#include "core/notices/quillmoor_event.h"
#include "core/sessions/system_telemetry.h"

namespace quillmoor {

// The system readings of one snapshot.
struct HistorySample {
    double at = 0;                     // sampledAt of the snapshot
    std::optional<double> cpu;         // percent
    std::optional<double> memory;      // percent, 0...100
    std::optional<qint64> tokens;      // used since the previous snapshot, over the source's sessions
    std::optional<double> temperature; // CPU, degrees Celsius

    // The sample of a snapshot taken at `at`; readings that are not finite are left out.
    static HistorySample make(const SystemTelemetry& system, double at, std::optional<qint64> tokens);

    static json::Result<HistorySample> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const HistorySample&) const = default;
};

// What one minute of observation added up to.
struct MinuteBucket {
    double at = 0;  // start of the minute, seconds since 1970
    double seconds = 0;
    double cpuSum = 0;
    qint64 cpuCount = 0;
    std::optional<double> peakCPU;
    qint64 tokens = 0;
    qint64 completed = 0;
    qint64 attention = 0;

    // The start of the minute that holds `time`.
    static double minuteStart(double time);

    // Folds one sample, the observed time since the previous snapshot and the events
    // that snapshot raised into the bucket.
    void ingest(const HistorySample& sample, double elapsed, const QList<QuillmoorEvent>& events);

    static json::Result<MinuteBucket> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    bool operator==(const MinuteBucket&) const = default;
};

namespace activity_series {

// Samples are trimmed in batches, so most snapshots only append.
inline constexpr qsizetype maxSamples = 300;
inline constexpr qsizetype samplesAfterTrim = 240;
// One bucket per minute over seven days, both ends counted.
inline constexpr qsizetype maxBuckets = 10081;
inline constexpr double bucketWindow = 604800;

// a + b, held at the largest finite magnitude instead of running to infinity, so that
// sums of absurd readings still store as numbers.
double boundedSum(double a, double b);

// Appends the sample; past maxSamples only the newest samplesAfterTrim stay.
void appendSample(QList<HistorySample>& samples, const HistorySample& sample);

// Folds the sample into the bucket of its minute (only the last bucket is compared),
// then drops buckets older than seven days before the sample and any beyond maxBuckets.
void foldIntoBuckets(QList<MinuteBucket>& buckets, const HistorySample& sample, double elapsed,
                     const QList<QuillmoorEvent>& events);

}  // namespace activity_series

}  // namespace quillmoor
