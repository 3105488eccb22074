#pragma once

// Trackpad scroll gestures over the open panel: a sideways swipe steps to the previous
// or next module, a downward swipe is reported once. The caller maps the platform's
// scroll phases (QWheelEvent::phase()) onto `PanelSwipe::Phase`; events without a phase
// (a plain mouse wheel) are `unphased` and end any gesture.

#include <optional>

#include <QtCore/QtGlobal>

namespace quillmoor {

class PanelSwipe {
public:
    enum class Phase : quint8 { began, changed, ended, cancelled, momentum, unphased };

    // The sums must reach this far before the gesture's direction is decided.
    static constexpr double decideDistance = 12;
    // Horizontal wins only when it is more than this many times the vertical sum.
    static constexpr double horizontalBias = 1.5;
    // Horizontal distance of one step.
    static constexpr double stepDistance = 70;

    PanelSwipe() = default;

    void reset() { *this = PanelSwipe(); }
    // The step of this event: +1 for a leftward sum (next), -1 for a rightward one
    // (previous), none otherwise. One gesture yields at most one step.
    std::optional<int> track(double x, double y, Phase phase);

    // The gesture was recognised as horizontal; the caller swallows its scroll events.
    bool consuming() const { return m_consuming; }
    bool active() const { return m_active; }
    bool fired() const { return m_fired; }
    double x() const { return m_x; }
    double y() const { return m_y; }

    bool operator==(const PanelSwipe&) const = default;

private:
    enum class Axis : quint8 { undecided, horizontal, vertical };

    Axis m_axis = Axis::undecided;
    double m_x = 0;
    double m_y = 0;
    bool m_active = false;
    bool m_fired = false;
    bool m_consuming = false;
};

class DownSwipe {
public:
    // Downward distance (a negative vertical sum) that counts as a swipe.
    static constexpr double distance = 70;

    DownSwipe() = default;

    void reset() { *this = DownSwipe(); }
    // True once per gesture, when the vertical sum reaches -70.
    bool track(double y, PanelSwipe::Phase phase);

    bool active() const { return m_active; }
    bool fired() const { return m_fired; }
    double y() const { return m_y; }

    bool operator==(const DownSwipe&) const = default;

private:
    double m_y = 0;
    bool m_active = false;
    bool m_fired = false;
};

}  // namespace quillmoor
