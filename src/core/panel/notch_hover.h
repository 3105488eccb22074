#pragma once

// The hover state machine of the notch panel. Polled with the pointer and the panel's
// state, it decides when hovering over the crown opens the peek list and when leaving
// the open panel or the peek collapses it. It reads no clock: times are the system
// uptime in seconds, and `nextDeadline()` says when the owner must poll again.

#include <optional>
#include <utility>

#include <QtCore/QList>
#include <QtCore/QPointF>

namespace quillmoor {

class NotchHoverState {
public:
    enum class Action : quint8 { none, peek, collapse };

    // One pointer sample and what the caller knows about it.
    struct Poll {
        QPointF pointer;                   // screen position, points
        bool insidePanel = false;          // inside the open panel's or the peek's shape
        bool insideCrown = false;          // inside the collapsed crown's shape
        bool insideBody = false;           // inside the panel below the housing (not consulted)
        bool expanded = false;             // the panel is open
        bool peeking = false;              // the peek list is shown
        bool pinned = false;               // something holds the panel open
        bool insideDirectControl = false;  // over a crown control that acts on its own click
    };

    // Before a hover opens the peek, the pointer must have been in the crown this long.
    static constexpr double intentDelay = 0.15;
    // A pointer that stays this long opens the peek whatever its speed; the open panel
    // collapses this long after the pointer left it.
    static constexpr double dwell = 0.3;
    // Faster than this (points per second), the pointer is passing through.
    static constexpr double passingSpeed = 400;
    // While the pointer passes through, the open check is retried this often.
    static constexpr double retryInterval = 0.02;
    // Samples older than this are dropped (the intent delay as the sum it is computed as).
    static constexpr double sampleWindow = 0.15000000000000002;
    // The speed is measured against a sample at least this old.
    static constexpr double speedBaseline = 0.05;
    // At most this many samples are kept, however often the owner polls.
    static constexpr qsizetype maximumSamples = 64;

    NotchHoverState() = default;

    // The pending open check, else the end of the leave timer, else none.
    std::optional<double> nextDeadline() const;
    bool intentPending() const { return m_enteredAt.has_value(); }

    void openFromKeyboard();
    // The user clicked the crown open.
    void pointerOpened();
    void didCollapse();
    // A key press in the panel: the panel stays open for the keyboard.
    void keyboardActivity();
    void focusTransferred();
    void geometryChanged();

    // A time that is not a finite number changes nothing and answers `none`.
    Action poll(double at, const Poll& poll);

    bool operator==(const NotchHoverState&) const = default;

private:
    void clearTimings();
    // Collapse bookkeeping shared by the open panel and the peek.
    Action collapse();
    double pointerSpeed(double now) const;

    std::optional<double> m_enteredAt;
    std::optional<double> m_openCheckAt;
    std::optional<double> m_leftAt;
    QList<std::pair<double, QPointF>> m_samples;
    bool m_keyboardSession = false;
    bool m_wasExpanded = false;
    bool m_wasPeeking = false;
    bool m_suppressUntilExit = false;
};

}  // namespace quillmoor
