#include "core/sessions/lip_cues.h"

#include <cmath>

namespace quillmoor {

QSet<LipCues::Cue> LipCues::next(const std::optional<AgentStatus::Lip>& lip, double now) {
    QSet<Cue> cues;
    if (!lip) {
        // Gone from the crown: the next needs-you lip arrives afresh, and the next
        // output has nothing to compare with. The rate limits keep running.
        m_tone.reset();
        m_output.reset();
        return cues;
    }

    const bool needsYou = lip->tone.kind() == AgentStatus::Lip::Tone::Kind::needsYou;
    const bool wasNeedsYou = m_tone && m_tone->kind() == AgentStatus::Lip::Tone::Kind::needsYou;
    if (needsYou && !wasNeedsYou && now - m_arriveAt >= arriveInterval) {
        cues.insert(Cue::arrive);
        m_arriveAt = now;
    }

    if (lip->finishedAt && *lip->finishedAt > m_closed) {
        cues.insert(Cue::close);
        m_closed = *lip->finishedAt;
    }

    if (!lip->output) {
        m_output.reset();
    } else if (!m_output) {
        // The first output has nothing to compare with, so it never glints.
        m_output = lip->output;
    } else {
        if (*lip->output > *m_output && now - m_glintAt >= glintInterval) {
            cues.insert(Cue::glint);
            m_glintAt = now;
        }
        // Output that advances inside the glint gap is absorbed here, and output that
        // goes back is ignored; fmax also steps past a time that is not a number
        // instead of sticking to it.
        m_output = std::fmax(*m_output, *lip->output);
    }

    m_tone = lip->tone;
    return cues;
}

}  // namespace quillmoor
