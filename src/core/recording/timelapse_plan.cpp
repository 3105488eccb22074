#include "core/recording/timelapse_plan.h"

#include <algorithm>
#include <cmath>

#include "core/foundation/raw_enum.h"

namespace quillmoor {

namespace {
constexpr std::array<const char*, 2> kTimelapsePlanModeRaw{"video", "timelapse"};
}

QString toRaw(ScreenRecordingMode mode) {
    return raw_enum::toRaw(kTimelapsePlanModeRaw, mode);
}

std::optional<ScreenRecordingMode> screenRecordingModeFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ScreenRecordingMode>(kTimelapsePlanModeRaw, raw);
}

TimelapsePlan::TimelapsePlan(double interval, qint64 framesPerSecond)
    : m_interval(std::isfinite(interval) ? std::clamp(interval, minimumInterval, maximumInterval) : defaultInterval) {
    // Midpoints decide: 18 lies between 12 and 24, 27 between 24 and 30, and a tie goes
    // to the higher rate. Comparing with them cannot overflow, unlike distances.
    if (framesPerSecond >= 27)
        m_framesPerSecond = 30;
    else if (framesPerSecond >= 18)
        m_framesPerSecond = 24;
    else
        m_framesPerSecond = 12;
}

double TimelapsePlan::outputDuration(qint64 keptFrames) const {
    return double(std::max<qint64>(keptFrames, 0)) / double(m_framesPerSecond);
}

}  // namespace quillmoor
