// Decoding speed of one collector line: 32 sessions from the demo sample, as the live
// sources read every 2 s per machine.

#include <benchmark/benchmark.h>


#include "core/sources/snapshot.h"

namespace {

QByteArray lineWithSessions(int count) {
    quillmoor::Snapshot snapshot = quillmoor::Snapshot::demo();
    const QList<quillmoor::CodexThread> sample = snapshot.codex.threads;
    snapshot.codex.threads.clear();
    for (int i = 0; i < count; ++i) {
        quillmoor::CodexThread thread = sample[i % sample.size()];
        thread.id += QString::number(i);
        snapshot.codex.threads.append(thread);
    }
    // Collectors write snake case, which is the slower path for the reader.
    QByteArray line = snapshot.encode();
    for (const char* key : {"updatedAt", "contextTokens", "contextWindow", "lastOutputAt", "toolRunning",
                            "turnStartedAt", "inputTokens", "cachedInputTokens", "outputTokens",
                            "reasoningOutputTokens", "totalTokens"}) {
        QByteArray snake;
        for (const char* c = key; *c; ++c) {
            if (*c >= 'A' && *c <= 'Z') {
                snake += '_';
                snake += char(*c - 'A' + 'a');
            } else {
                snake += *c;
            }
        }
        line.replace(QByteArray(QByteArray("\"") + key + "\""), QByteArray("\"" + snake + "\""));
    }
    return line;
}

void decodeLine(benchmark::State& state) {
    const QByteArray line = lineWithSessions(int(state.range(0)));
    if (!quillmoor::Snapshot::decode(line))
        state.SkipWithError("the benchmark line does not decode");
    for (auto _ : state) {
        auto snapshot = quillmoor::Snapshot::decode(line);
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations());  // lines
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(decodeLine)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
