/*
 * Turns a stream of pointer polls into peek and collapse decisions. Each poll() records a sample,
 * reconciles the remembered panel state with the reported one, then takes the open, peeking or
 * collapsed branch. The event methods adjust the same timers and flags between polls, and
 * nextDeadline() reads those timers to tell when the next decision falls due.
 */
#include "core/panel/notch_hover.h"

#include <algorithm>
#include <cmath>

namespace quillmoor {

std::optional<double> NotchHoverState::nextDeadline() const {
    if (m_openCheckAt)
        return m_openCheckAt;
    if (m_leftAt)
        return *m_leftAt + dwell;
    return std::nullopt;
}

void NotchHoverState::clearTimings() {
    m_enteredAt.reset();
    m_openCheckAt.reset();
    m_leftAt.reset();
}

// Sets m_wasExpanded ahead of the panel's own report, so the next poll must already say expanded.
// Otherwise poll() takes it for a close and drops the keyboard session.
void NotchHoverState::openFromKeyboard() {
    clearTimings();
    m_keyboardSession = true;
    m_wasExpanded = true;
    m_wasPeeking = false;
    m_suppressUntilExit = false;
}

void NotchHoverState::pointerOpened() {
    clearTimings();
    m_keyboardSession = false;
    m_wasExpanded = true;
    m_wasPeeking = false;
    m_suppressUntilExit = false;
}

void NotchHoverState::didCollapse() {
    clearTimings();
    m_keyboardSession = false;
    m_wasExpanded = false;
    m_wasPeeking = false;
    m_suppressUntilExit = true;
}

void NotchHoverState::keyboardActivity() {
    if (!m_wasExpanded)
        return;
    m_keyboardSession = true;
    clearTimings();
}

// With the leave timer cleared, a pointer outside gets a full dwell from the next poll.
void NotchHoverState::focusTransferred() {
    m_keyboardSession = false;
    m_leftAt.reset();
}

void NotchHoverState::geometryChanged() {
    clearTimings();
    m_samples.clear();
}

NotchHoverState::Action NotchHoverState::collapse() {
    didCollapse();
    return Action::collapse;
}

double NotchHoverState::pointerSpeed(double now) const {
    if (m_samples.isEmpty())
        return 0;
    const auto& newest = m_samples.last();
    const auto* reference = &m_samples.first();
    // Walks back from the newest sample to the first one old enough, falling back to the oldest
    // kept. Moving 30 points in 0.05 s gives 600, which is passing through.
    for (qsizetype i = m_samples.size() - 1; i >= 0; --i) {
        if (now - m_samples[i].first >= speedBaseline) {
            reference = &m_samples[i];
            break;
        }
    }
    const double interval = newest.first - reference->first;
    if (!(interval > 0))
        return 0;
    const QPointF delta = newest.second - reference->second;
    return std::hypot(delta.x(), delta.y()) / interval;
}

NotchHoverState::Action NotchHoverState::poll(double now, const Poll& poll) {
    if (!std::isfinite(now))
        return Action::none;

    m_samples.removeIf([now](const auto& sample) { return now - sample.first > sampleWindow; });
    m_samples.append({now, poll.pointer});
    if (m_samples.size() > maximumSamples)
        m_samples.remove(0, m_samples.size() - maximumSamples);

    // The panel closed without collapse() being called. Suppression keeps a pointer still resting
    // on the crown from reopening it.
    if (m_wasExpanded && !poll.expanded) {
        clearTimings();
        m_keyboardSession = false;
        m_suppressUntilExit = true;
    }
    if (!m_wasExpanded && poll.expanded)
        clearTimings();
    if (m_wasPeeking && !poll.peeking)
        clearTimings();
    m_wasExpanded = poll.expanded;
    m_wasPeeking = poll.peeking;
    // Runs after the close check, so a pointer already outside the crown is released at once.
    if (!poll.insideCrown)
        m_suppressUntilExit = false;

    if (poll.expanded) {
        m_enteredAt.reset();
        m_openCheckAt.reset();
        if (poll.insidePanel || poll.pinned || m_keyboardSession) {
            m_leftAt.reset();
            return Action::none;
        }
        if (!m_leftAt)
            m_leftAt = now;
        // Compared as the deadline is reported, so a poll at `nextDeadline()` acts.
        if (now >= *m_leftAt + dwell)
            return collapse();
        return Action::none;
    }

    if (poll.peeking) {
        m_enteredAt.reset();
        m_openCheckAt.reset();
        if (poll.insidePanel || poll.pinned) {
            m_leftAt.reset();
            return Action::none;
        }
        // Unlike the open panel, the peek closes without waiting for the dwell.
        return collapse();
    }

    if (!poll.insideCrown || poll.insideDirectControl || m_suppressUntilExit) {
        m_enteredAt.reset();
        m_openCheckAt.reset();
        return Action::none;
    }

    m_leftAt.reset();
    if (!m_enteredAt) {
        m_enteredAt = now;
        m_openCheckAt = now + intentDelay;
    }
    if (!m_openCheckAt || *m_openCheckAt > now)
        return Action::none;
    if (now >= *m_enteredAt + dwell || pointerSpeed(now) <= passingSpeed) {
        m_enteredAt.reset();
        m_openCheckAt.reset();
        m_wasPeeking = true;
        m_suppressUntilExit = true;
        return Action::peek;
    }
    // Entering at 10.0 puts the first check at 10.15. A fast pointer moves it to 10.17, and so on,
    // but never past 10.3, when the dwell opens the peek anyway.
    m_openCheckAt = std::min(*m_enteredAt + dwell, now + retryInterval);
    return Action::none;
}

}  // namespace quillmoor
