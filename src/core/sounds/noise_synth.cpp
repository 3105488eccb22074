// Built with -ffp-contract=off: every operation below is rounded to float in the order
// written, so a fused multiply-add can never change the samples.

#include "core/sounds/noise_synth.h"

namespace quillmoor {

float NoiseSynth::next() noexcept {
    // xorshift64* with shifts 12, 25 and 27; the top 24 bits of the product give a
    // white value in [-1, 1) in steps of 2^-23.
    m_seed ^= m_seed >> 12;
    m_seed ^= m_seed << 25;
    m_seed ^= m_seed >> 27;
    const quint64 bits = (m_seed * 0x2545F4914F6CDD1DULL) >> 40;
    const float w = float(bits) / 8388608.0f - 1.0f;

    switch (m_color) {
    case NoiseColor::white:
        return w * 0.5f;
    case NoiseColor::pink: {
        m_b0 = 0.99886f * m_b0 + 0.0555179f * w;
        m_b1 = 0.99332f * m_b1 + 0.0750759f * w;
        m_b2 = 0.969f * m_b2 + 0.153852f * w;
        m_b3 = 0.8665f * m_b3 + 0.3104856f * w;
        m_b4 = 0.55f * m_b4 + 0.5329522f * w;
        m_b5 = -0.7616f * m_b5 - 0.016898f * w;
        const float sum = m_b0 + m_b1 + m_b2 + m_b3 + m_b4 + m_b5 + m_b6 + 0.5362f * w;
        m_b6 = 0.115926f * w;
        return sum * 0.11f;
    }
    case NoiseColor::brown:
        m_brown = (m_brown + 0.02f * w) / 1.02f;
        return m_brown * 3.2f;
    }
    return 0;
}

void NoiseSynth::render(std::span<float> buffer, float gain) noexcept {
    for (float& sample : buffer)
        sample = gain * next();
}

}  // namespace quillmoor
