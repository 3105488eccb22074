// Cost of finding the call link in an invitation, whose text comes from whoever sent
// it: a link followed by a long run of closing brackets must not cost more than reading
// the text. The time per character should stay flat from 10k to 100k.

#include <benchmark/benchmark.h>

#include "core/calendar/meeting_link.h"

namespace {

void trailingBrackets(benchmark::State& state) {
    const QString text =
        QStringLiteral("Join: https://zoom.us/j/123") + QString(qsizetype(state.range(0)), u')') + QStringLiteral(" x");
    for (auto _ : state)
        benchmark::DoNotOptimize(quillmoor::MeetingLink::find({text}));
    state.SetItemsProcessed(state.iterations() * text.size());
}

}  // namespace

BENCHMARK(trailingBrackets)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
