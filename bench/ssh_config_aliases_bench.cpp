// Cost of reading the host aliases of a large ~/.ssh/config, in the shapes real files of
// thousands of hosts take: many blocks each with its own host, many one-line Host
// entries, and one Host line listing every name. The time per byte should stay flat as
// the count grows (each file at most the 64 KiB that is read).

#include <benchmark/benchmark.h>

#include <QtCore/QByteArray>

#include "core/machines/ssh_config_aliases.h"

namespace {

QByteArray hostBlocks(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Host h" + QByteArray::number(i) + "\n  HostName 10.0." + QByteArray::number(i / 256) + '.' +
                QByteArray::number(i % 256) + "\n  User me\n";
    return text;
}

QByteArray oneLineHosts(int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Host h" + QByteArray::number(i) + '\n';
    return text;
}

QByteArray oneHostLine(int count) {
    QByteArray text = "Host";
    for (int i = 0; i < count; ++i)
        text += " h" + QByteArray::number(i);
    return text + "\n  HostName gateway\n";
}

void run(benchmark::State& state, const QByteArray& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(quillmoor::SSHConfigAliases::parse(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void blocks(benchmark::State& state) {
    run(state, hostBlocks(int(state.range(0))));
}
void lines(benchmark::State& state) {
    run(state, oneLineHosts(int(state.range(0))));
}
void names(benchmark::State& state) {
    run(state, oneHostLine(int(state.range(0))));
}

}  // namespace

BENCHMARK(blocks)->Arg(120)->Arg(1'191)->Unit(benchmark::kMillisecond);
BENCHMARK(lines)->Arg(600)->Arg(6'010)->Unit(benchmark::kMillisecond);
BENCHMARK(names)->Arg(1'087)->Arg(10'873)->Unit(benchmark::kMillisecond);
