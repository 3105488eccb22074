// Cost of one snapshot for the activity history: the first one after loading a stored
// file with many sources (the file is outside input), and one into a source whose week
// of minute buckets is full, as every snapshot of a long-running source is.

#include <cmath>

#include <benchmark/benchmark.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include "core/foundation/json.h"
#include "core/inbox/activity_history.h"

namespace {

constexpr double kNow = 1'800'000'000;

quillmoor::ActivityHistory historyWithSources(int count) {
    QJsonObject sources;
    for (int i = 0; i < count; ++i) {
        QJsonObject source;
        // Every fourth source shares its time with another, so ties are broken too.
        source.insert(QStringLiteral("lastSampleAt"), kNow - 10'000 + double(i - i % 4));
        sources.insert(QStringLiteral("box-%1").arg(i), source);
    }
    QJsonObject root;
    root.insert(QStringLiteral("sources"), sources);
    auto decoded = quillmoor::ActivityHistory::fromJson(quillmoor::json::Value(root, quillmoor::json::KeyStyle::Exact));
    return decoded ? std::move(*decoded) : quillmoor::ActivityHistory();
}

void firstSnapshotAfterLoading(benchmark::State& state) {
    const quillmoor::ActivityHistory loaded = historyWithSources(int(state.range(0)));
    if (loaded.sources().size() != state.range(0))
        state.SkipWithError("the stored history does not decode");
    const quillmoor::Snapshot snapshot = quillmoor::Snapshot::placeholder(kNow);
    for (auto _ : state) {
        state.PauseTiming();
        quillmoor::ActivityHistory history = loaded;
        state.ResumeTiming();
        history.ingest(snapshot, QStringLiteral("@this-mac"));
        benchmark::DoNotOptimize(history.sources().size());
    }
}
BENCHMARK(firstSnapshotAfterLoading)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void snapshotIntoAFullWeek(benchmark::State& state) {
    // A week of one-minute buckets, then snapshots every 2 s.
    QJsonArray buckets;
    const double lastMinute = std::floor(kNow / 60) * 60;
    for (int i = 10'080; i >= 0; --i) {
        QJsonObject bucket;
        bucket.insert(QStringLiteral("at"), lastMinute - 60.0 * i);
        bucket.insert(QStringLiteral("seconds"), 60);
        bucket.insert(QStringLiteral("cpuSum"), 600);
        bucket.insert(QStringLiteral("cpuCount"), 30);
        bucket.insert(QStringLiteral("tokens"), 1000);
        bucket.insert(QStringLiteral("completed"), 0);
        bucket.insert(QStringLiteral("attention"), 0);
        buckets.append(bucket);
    }
    QJsonObject source;
    source.insert(QStringLiteral("lastSampleAt"), kNow);
    source.insert(QStringLiteral("buckets"), buckets);
    QJsonObject sources;
    sources.insert(QStringLiteral("@this-mac"), source);
    QJsonObject root;
    root.insert(QStringLiteral("sources"), sources);
    auto history = quillmoor::ActivityHistory::fromJson(quillmoor::json::Value(root, quillmoor::json::KeyStyle::Exact));
    if (!history) {
        state.SkipWithError("the stored history does not decode");
        return;
    }
    double at = kNow;
    for (auto _ : state) {
        at += 2;
        history->ingest(quillmoor::Snapshot::placeholder(at), QStringLiteral("@this-mac"));
    }
    state.SetItemsProcessed(state.iterations());  // snapshots
}
BENCHMARK(snapshotIntoAFullWeek)->Unit(benchmark::kMicrosecond);

}  // namespace
