#pragma once

// The noise generator: a 64-bit pseudo-random source turned into white noise, shaped
// into pink noise by a bank of one-pole filters, or into brown noise by a leaky
// integrator. A plain value: a copy continues the same sequence.

#include <span>

#include <QtCore/QtGlobal>

#include "core/sounds/noise_color.h"

namespace quillmoor {

class NoiseSynth {
public:
    // A seed of 0 is taken as 1; the caller draws seeds at random.
    NoiseSynth(NoiseColor color, quint64 seed) noexcept : m_color(color), m_seed(seed == 0 ? 1 : seed) {}

    NoiseColor color() const noexcept { return m_color; }

    // One sample of the colour. Runs on the real-time audio thread: it allocates
    // nothing, takes no lock and calls nothing out.
    float next() noexcept;
    // Writes gain × next() into every element; an empty buffer leaves the state alone.
    void render(std::span<float> buffer, float gain) noexcept;

    bool operator==(const NoiseSynth&) const = default;

private:
    NoiseColor m_color;
    quint64 m_seed;
    float m_b0 = 0;
    float m_b1 = 0;
    float m_b2 = 0;
    float m_b3 = 0;
    float m_b4 = 0;
    float m_b5 = 0;
    float m_b6 = 0;
    float m_brown = 0;
};

}  // namespace quillmoor
