#pragma once

#include <limits>
#include <optional>

#include <QtCore/QHashFunctions>
#include <QtCore/QSet>

#include "core/sessions/agent_status.h"

namespace quillmoor {

// Turns the successive lips the crown draws into one-shot animation cues: a glint when
// new output arrives, an arrival when the lip turns to needs-you, a close when a
// session finishes. Times are seconds since 1970.
class LipCues {
public:
    // Shortest gap between two glint cues (seconds).
    static constexpr double glintInterval = 8;
    // Shortest gap between two arrive cues (seconds).
    static constexpr double arriveInterval = 30;

    enum class Cue : quint8 { glint, arrive, close };

    // The cues to play for the lip about to be drawn (absent when none is drawn).
    QSet<Cue> next(const std::optional<AgentStatus::Lip>& lip, double now);

    bool operator==(const LipCues&) const = default;

private:
    // The tone of the lip seen last.
    std::optional<AgentStatus::Lip::Tone> m_tone;
    // The latest output time seen since output appeared.
    std::optional<double> m_output;
    double m_glintAt = -std::numeric_limits<double>::infinity();
    double m_arriveAt = -std::numeric_limits<double>::infinity();
    // The latest finish time that has fired a close cue; never goes back.
    double m_closed = -std::numeric_limits<double>::infinity();
};

inline size_t qHash(LipCues::Cue cue, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(cue), seed);
}

}  // namespace quillmoor
