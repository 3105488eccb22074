#include "core/panel/panel_fit.h"

#include <algorithm>
#include <cmath>

namespace quillmoor {

void PanelFit::setScreen(double visibleHeight) {
    const double share = std::floor(visibleHeight * screenShare);
    // A height that gives no number leaves the panel its largest size.
    m_cap = std::isnan(share) ? maximum : std::max(std::min(share, maximum), minimum);
    m_desired = std::min(m_cap, std::max(m_desired, minimum));
    m_height = std::min(m_cap, std::max(m_height, minimum));
}

void PanelFit::opened(double at) {
    m_open = true;
    m_openedAt = at;
    m_shrink.reset();
    m_height = m_desired;
}

void PanelFit::closed() {
    m_open = false;
}

void PanelFit::measured(double height, double at) {
    if (std::isnan(height))
        return;
    m_desired = std::min(m_cap, std::max(std::ceil(height), minimum));
    if (!m_open) {
        m_height = m_desired;
        return;
    }
    if (at - m_openedAt < settle) {
        if (m_desired < m_height)
            m_shrink = Shrink{m_height, at};
        m_height = m_desired;
        return;
    }
    // An open, settled panel grows but never shrinks under the pointer.
    if (m_desired > m_height)
        m_height = m_desired;
}

double PanelFit::pointerHeight(double at) const {
    if (!m_shrink || at - m_shrink->at >= resizeGrace)
        return m_height;
    return std::max(m_shrink->from, m_height);
}

}  // namespace quillmoor
