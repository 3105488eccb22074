/*
 * Adds up scroll deltas per gesture and reports a swipe once its sum passes a threshold. In both
 * trackers `began` starts from a clean state, and `changed` counts only while that gesture is
 * active. After `ended`, the sums and flags stay readable until the next start or reset.
 */
#include "core/panel/panel_swipe.h"

#include <algorithm>
#include <cmath>

namespace quillmoor {

std::optional<int> PanelSwipe::track(double x, double y, Phase phase) {
    switch (phase) {
    case Phase::began:
        *this = PanelSwipe();
        m_active = true;
        break;
    case Phase::ended:
        m_active = false;
        return std::nullopt;
    case Phase::momentum:
        return std::nullopt;
    case Phase::cancelled:
    case Phase::unphased:
        reset();
        return std::nullopt;
    case Phase::changed:
        if (!m_active)
            return std::nullopt;
        break;
    }

    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    m_x += x;
    m_y += y;

    if (m_axis == Axis::undecided) {
        if (std::max(std::abs(m_x), std::abs(m_y)) < decideDistance)
            return std::nullopt;
        // The axis is fixed for the rest of the gesture. Sums of 14 and 10 give vertical, because
        // 14 is not above 15.
        m_axis = std::abs(m_x) > horizontalBias * std::abs(m_y) ? Axis::horizontal : Axis::vertical;
    }
    if (m_axis == Axis::vertical)
        return std::nullopt;

    m_consuming = true;
    // Scrolling on after the step stays consumed but yields nothing more. A sum of -70 returns 1.
    if (!m_fired && std::abs(m_x) >= stepDistance) {
        m_fired = true;
        return m_x < 0 ? 1 : -1;
    }
    return std::nullopt;
}

bool DownSwipe::track(double y, PanelSwipe::Phase phase) {
    using Phase = PanelSwipe::Phase;
    switch (phase) {
    case Phase::began:
        *this = DownSwipe();
        m_active = true;
        break;
    case Phase::ended:
        m_active = false;
        return false;
    case Phase::momentum:
        return false;
    case Phase::cancelled:
    case Phase::unphased:
        reset();
        return false;
    case Phase::changed:
        if (!m_active)
            return false;
        break;
    }

    if (!std::isfinite(y))
        return false;
    m_y += y;
    // Upward movement counts against the distance: +20 first means 90 downward is needed.
    if (!m_fired && m_y <= -distance) {
        m_fired = true;
        return true;
    }
    return false;
}

}  // namespace quillmoor
