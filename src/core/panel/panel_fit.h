#pragma once

// How tall the open panel is. It follows the measured height of the current pane
// between fixed bounds and a share of the screen, shrinks only while it settles after
// opening, and keeps the pointer's hit area at the old height for a moment after a
// shrink. Times are the system uptime in seconds, lengths points.

#include <optional>

namespace quillmoor {

class PanelFit {
public:
    static constexpr double minimum = 200;
    static constexpr double maximum = 560;
    // Largest share of the screen's visible height the panel may take.
    static constexpr double screenShare = 0.6;
    // After opening, the panel may still shrink for this long.
    static constexpr double settle = 0.35;
    // After a shrink, the hit area keeps the old height for this long.
    static constexpr double resizeGrace = 0.3;

    struct Shrink {
        double from = 0;  // the height before the shrink
        double at = 0;    // when it happened
        bool operator==(const Shrink&) const = default;
    };

    PanelFit() = default;

    void setScreen(double visibleHeight);
    void opened(double at);
    void closed();
    // A measurement that is not a number is ignored.
    void measured(double height, double at);
    // The height the pointer's hit area uses.
    double pointerHeight(double at) const;

    double height() const { return m_height; }
    double cap() const { return m_cap; }
    double desired() const { return m_desired; }
    bool isOpen() const { return m_open; }
    double openedAt() const { return m_openedAt; }
    const std::optional<Shrink>& shrink() const { return m_shrink; }

    bool operator==(const PanelFit&) const = default;

private:
    double m_height = minimum;
    double m_cap = maximum;
    double m_desired = minimum;
    bool m_open = false;
    double m_openedAt = 0;
    std::optional<Shrink> m_shrink;
};

}  // namespace quillmoor
