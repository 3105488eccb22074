// Noise generation as the audio thread runs it: one buffer of a real-time render call
// (512 frames) per iteration; at 48 kHz a second of audio is about 94 buffers.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/sounds/noise_synth.h"

namespace {

void renderBuffer(benchmark::State& state) {
    const auto color = static_cast<quillmoor::NoiseColor>(state.range(0));
    quillmoor::NoiseSynth synth(color, 0x9E3779B97F4A7C15ULL);
    std::vector<float> buffer(512);
    for (auto _ : state) {
        synth.render(buffer, 0.8f);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * qint64(buffer.size()));
    state.SetLabel(quillmoor::toRaw(color).toStdString());
}

}  // namespace

BENCHMARK(renderBuffer)->DenseRange(0, 2);
