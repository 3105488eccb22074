/*
 * Decides whether a timelapse screenshot differs enough from the last kept one to stay. height
 * gives the thumbnail's row count, make checks that the grey bytes match the size, and admit
 * weighs meanDifference against the threshold of the sensitivity. The last kept thumbnail is state
 * that carries over from call to call, so frames must be passed in the order they were taken.
 */
#include "core/recording/idle_frame_filter.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/foundation/raw_enum.h"

namespace quillmoor {

namespace {
constexpr std::array<const char*, 4> kSensitivityRaw{"off", "low", "medium", "high"};
}

QString toRaw(IdleFrameSensitivity sensitivity) {
    return raw_enum::toRaw(kSensitivityRaw, sensitivity);
}

std::optional<IdleFrameSensitivity> idleFrameSensitivityFromRaw(QStringView raw) {
    return raw_enum::fromRaw<IdleFrameSensitivity>(kSensitivityRaw, raw);
}

// A higher sensitivity skips more: low lets a mean change of about 2 grey levels pass as idle
// (0.008 × 255), high about 15.
std::optional<double> threshold(IdleFrameSensitivity sensitivity) {
    switch (sensitivity) {
    case IdleFrameSensitivity::off: return std::nullopt;
    case IdleFrameSensitivity::low: return 0.008;
    case IdleFrameSensitivity::medium: return 0.025;
    case IdleFrameSensitivity::high: return 0.06;
    }
    return std::nullopt;
}

std::optional<LumaThumbnail> LumaThumbnail::make(int width, int height, QByteArray pixels) {
    // Multiplied in 64 bits, so two large sides cannot overflow int and match a small buffer.
    if (width <= 0 || height <= 0 || qint64(width) * qint64(height) != pixels.size())
        return std::nullopt;
    return LumaThumbnail(width, height, std::move(pixels));
}

int LumaThumbnail::height(qint64 sourceWidth, qint64 sourceHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return 1;
    // A 1920 × 1080 screen gives 1080 × 64 / 1920 = 36 rows.
    const double rows = std::round(double(sourceHeight) * standardWidth / double(sourceWidth));
    if (rows < 2)
        return 1;
    return rows >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(rows);
}

std::optional<double> LumaThumbnail::meanDifference(const LumaThumbnail& other) const {
    if (m_width != other.m_width || m_height != other.m_height)
        return std::nullopt;
    // Plain char may be signed, which would read grey 200 as -56.
    const auto* a = reinterpret_cast<const unsigned char*>(m_pixels.constData());
    const auto* b = reinterpret_cast<const unsigned char*>(other.m_pixels.constData());
    qint64 sum = 0;
    for (qsizetype i = 0; i < m_pixels.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return double(sum) / double(m_pixels.size()) / 255.0;
}

bool IdleFrameFilter::admit(const LumaThumbnail& thumbnail) {
    // With no limit (off) or no earlier frame there is nothing to compare, and the frame is kept.
    if (const auto limit = threshold(m_sensitivity); limit && m_lastKept) {
        // Measured over the new frame's pixels; sizes are equal whenever it counts.
        const auto mean = thumbnail.meanDifference(*m_lastKept);
        if (mean && *mean < *limit)
            return false;
    }
    m_lastKept = thumbnail;
    return true;
}

}  // namespace quillmoor
