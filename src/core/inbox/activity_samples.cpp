/*
 * Builds and stores two series from telemetry snapshots: single samples and per-minute totals. A
 * snapshot becomes a HistorySample, which appendSample puts on a short list and foldIntoBuckets
 * adds to the bucket of its minute. The lists belong to the caller and are changed in place, and
 * both are cut from the front, so samples should arrive in time order. Sums and counters stop at a
 * limit instead of overflowing. Both types convert to and from JSON under the same key names, so a
 * key changed in one direction must change in the other.
 */
#include "core/inbox/activity_samples.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/foundation/checked_math.h"
#include "core/foundation/json.h"

namespace quillmoor {
namespace {

// Turns a reading of NaN or infinity into an absent one, so that ingest skips it; a single NaN
// added to cpuSum would stay there for the rest of the minute.
std::optional<double> finite(std::optional<double> value) {
    if (value && std::isfinite(*value))
        return value;
    return std::nullopt;
}

}  // namespace

HistorySample HistorySample::make(const SystemTelemetry& system, double at, std::optional<qint64> tokens) {
    HistorySample sample;
    sample.at = at;
    sample.cpu = finite(system.cpuPercent);
    sample.memory = system.memoryPercent();
    sample.tokens = tokens;
    sample.temperature = finite(system.cpuCelsius);
    return sample;
}

json::Result<HistorySample> HistorySample::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    HistorySample sample;
    sample.at = r.required<double>(u"at");
    sample.cpu = r.optional<double>(u"cpu");
    sample.memory = r.optional<double>(u"memory");
    sample.tokens = r.optional<qint64>(u"tokens");
    sample.temperature = r.optional<double>(u"temperature");
    return r.finish(std::move(sample));
}

QJsonValue HistorySample::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("at"), at);
    json::putOptional(o, QLatin1StringView("cpu"), cpu);
    json::putOptional(o, QLatin1StringView("memory"), memory);
    json::putOptional(o, QLatin1StringView("tokens"), tokens);
    json::putOptional(o, QLatin1StringView("temperature"), temperature);
    return o;
}

double MinuteBucket::minuteStart(double time) {
    // floor rounds towards minus infinity, so 125 gives 120 and -30 gives -60.
    const double start = std::floor(time / 60) * 60;
    // Near the largest double the product rounds up to infinity, which JSON cannot
    // store; minutes mean nothing at that size, so the time itself starts the bucket.
    return std::isfinite(start) ? start : time;
}

void MinuteBucket::ingest(const HistorySample& sample, double elapsed, const QList<QuillmoorEvent>& events) {
    // Observed time counts even when the sample carries no CPU reading, so seconds and cpuCount
    // advance independently.
    seconds += elapsed;
    if (sample.cpu) {
        cpuSum = activity_series::boundedSum(cpuSum, *sample.cpu);
        cpuCount = checked::saturatingAdd(cpuCount, 1);
        // The peak stays empty until a first reading arrives, which keeps a minute without
        // readings distinct from one that peaked at 0.
        peakCPU = peakCPU ? std::max(*peakCPU, *sample.cpu) : *sample.cpu;
    }
    if (sample.tokens)
        tokens = checked::saturatingAdd(tokens, *sample.tokens);
    for (const QuillmoorEvent& event : events) {
        // Failures and connection events are not part of the recap.
        if (event.kind == QuillmoorEventKind::completed)
            completed = checked::saturatingAdd(completed, 1);
        else if (event.kind == QuillmoorEventKind::needsAttention)
            attention = checked::saturatingAdd(attention, 1);
    }
}

json::Result<MinuteBucket> MinuteBucket::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    MinuteBucket bucket;
    bucket.at = r.required<double>(u"at");
    bucket.seconds = r.required<double>(u"seconds");
    bucket.cpuSum = r.required<double>(u"cpuSum");
    bucket.cpuCount = r.required<qint64>(u"cpuCount");
    // Only the peak may be missing, since a minute can pass without a CPU reading; the totals
    // start at zero and toJson writes them unconditionally.
    bucket.peakCPU = r.optional<double>(u"peakCPU");
    bucket.tokens = r.required<qint64>(u"tokens");
    bucket.completed = r.required<qint64>(u"completed");
    bucket.attention = r.required<qint64>(u"attention");
    return r.finish(std::move(bucket));
}

QJsonValue MinuteBucket::toJson() const {
    QJsonObject o;
    json::put(o, QLatin1StringView("at"), at);
    json::put(o, QLatin1StringView("seconds"), seconds);
    json::put(o, QLatin1StringView("cpuSum"), cpuSum);
    json::put(o, QLatin1StringView("cpuCount"), cpuCount);
    json::putOptional(o, QLatin1StringView("peakCPU"), peakCPU);
    json::put(o, QLatin1StringView("tokens"), tokens);
    json::put(o, QLatin1StringView("completed"), completed);
    json::put(o, QLatin1StringView("attention"), attention);
    return o;
}

namespace activity_series {

double boundedSum(double a, double b) {
    const double sum = a + b;
    if (std::isfinite(sum) || !std::isfinite(a) || !std::isfinite(b))
        return sum;
    // Two finite inputs gave an infinite sum, whose sign tells which end of the range to hold.
    return std::copysign(std::numeric_limits<double>::max(), sum);
}

void appendSample(QList<HistorySample>& samples, const HistorySample& sample) {
    samples.append(sample);
    // The 301st sample removes the 61 oldest and leaves 240, so the next cut comes 61 appends
    // later.
    if (samples.size() > maxSamples)
        samples.remove(0, samples.size() - samplesAfterTrim);
}

void foldIntoBuckets(QList<MinuteBucket>& buckets, const HistorySample& sample, double elapsed,
                     const QList<QuillmoorEvent>& events) {
    const double t = sample.at;
    const double minute = MinuteBucket::minuteStart(t);
    MinuteBucket bucket;
    // Exact comparison works because minuteStart returns the same double for every time within a
    // minute.
    if (!buckets.isEmpty() && buckets.constLast().at == minute) {
        bucket = buckets.takeLast();
    } else {
        bucket.at = minute;
    }
    bucket.ingest(sample, elapsed, events);
    // Putting the bucket back also guarantees that the list is not empty when constFirst is read
    // below.
    buckets.append(bucket);

    const double oldest = t - bucketWindow;
    if (buckets.constFirst().at < oldest)
        buckets.removeIf([oldest](const MinuteBucket& b) { return b.at < oldest; });
    // Times that step back can give a minute several buckets: samples at 60, 120 and 60 make
    // three. The age limit alone would therefore not bound the list.
    if (buckets.size() > maxBuckets)
        buckets.remove(0, buckets.size() - maxBuckets);
}

}  // namespace activity_series

}  // namespace quillmoor
