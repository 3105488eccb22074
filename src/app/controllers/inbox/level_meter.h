#pragma once

// The microphone level for a listening pulse: at most one value per 80 ms, from the root
// mean square of a buffer of 16-bit samples, −55 dBFS and below 0, −10 dBFS and above 1,
// linear in decibels between. Used on the capture thread only.

#include <algorithm>
#include <cmath>
#include <optional>

#include <QtCore/QtGlobal>

namespace quillmoor {

class LevelMeter {
public:
    static constexpr quint64 interval = 80'000'000;  // ns

    // `uptime`: when the buffer arrived, in nanoseconds of a monotonic clock.
    std::optional<double> level(const qint16* samples, qsizetype count, quint64 uptime) {
        if (m_measured && uptime - m_last < interval)
            return std::nullopt;
        if (!samples || count <= 0)
            return std::nullopt;
        m_last = uptime;
        m_measured = true;
        float sum = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const float sample = float(samples[i]) / 32768.0F;
            sum += sample * sample;
        }
        const float rms = std::sqrt(sum / float(count));
        const double decibels = 20.0 * std::log10(std::max(double(rms), 0.00001));
        return std::clamp((decibels + 55.0) / 45.0, 0.0, 1.0);
    }

private:
    quint64 m_last = 0;
    bool m_measured = false;
};

}  // namespace quillmoor
