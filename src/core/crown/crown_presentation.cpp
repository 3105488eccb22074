#include "core/crown/crown_presentation.h"

namespace quillmoor {
namespace {

using Surface = CrownPresentation::Surface;
using Width = CrownPresentation::Width;
using Reading = CrownPresentation::Reading;
using LeadingMark = CrownPresentation::LeadingMark;
using TrailingMark = CrownPresentation::TrailingMark;

Surface surfaceFor(const CrownPresentation::Input& input) {
    if (input.expanded)
        return Surface::wings;
    if (input.dropping)
        return Surface::drop;
    if (input.curtain == CurtainLevel::everything)
        return Surface::wings;
    if (input.recording == CrownPresentation::Recording::busy)
        return Surface::wings;
    if (input.approvals >= 1 && !input.quiet)
        return Surface::approval;
    if (!input.notice || *input.notice == CrownNotice::ambient)
        return Surface::wings;
    // A low battery still speaks up during a call or a share.
    if (input.quiet && *input.notice != CrownNotice::lowBattery)
        return Surface::wings;
    return Surface::notice;
}

Reading readingFor(const CrownPresentation::Input& input) {
    if (input.recording == CrownPresentation::Recording::busy)
        return Reading::recording;
    if (input.feedback)
        return Reading::feedback;
    if (input.muted)
        return Reading::muted;
    if (input.timer)
        return Reading::timer;
    if (input.music)
        return Reading::music;
    return Reading::quiet;
}

std::optional<TrailingMark> trailingFor(const AgentStatus::State& state) {
    switch (state.kind()) {
    case AgentStatus::State::Kind::usage:
        return TrailingMark::usage(state.percent().value_or(0));
    case AgentStatus::State::Kind::needsYou:
        return TrailingMark::needsYou(state.count().value_or(0));
    case AgentStatus::State::Kind::finished:
        return TrailingMark::finished();
    case AgentStatus::State::Kind::notWatching:
        return TrailingMark::notWatching();
    case AgentStatus::State::Kind::noActivity:
        return TrailingMark::noOutput();
    case AgentStatus::State::Kind::failed:
        return TrailingMark::failed();
    case AgentStatus::State::Kind::stopped:
        return TrailingMark::stopped();
    case AgentStatus::State::Kind::calm:
    case AgentStatus::State::Kind::working:
        return std::nullopt;
    }
    return std::nullopt;
}

// Badges already tell these states per agent; usage and source health have no badge.
bool badgesCover(const TrailingMark& mark) {
    switch (mark.kind()) {
    case TrailingMark::Kind::needsYou:
    case TrailingMark::Kind::failed:
    case TrailingMark::Kind::stopped:
    case TrailingMark::Kind::finished:
        return true;
    case TrailingMark::Kind::usage:
    case TrailingMark::Kind::notWatching:
    case TrailingMark::Kind::noOutput:
        return false;
    }
    return false;
}

}  // namespace

std::optional<qint64> CrownPresentation::TrailingMark::count() const {
    if (m_kind != Kind::needsYou)
        return std::nullopt;
    return m_count;
}

std::optional<double> CrownPresentation::TrailingMark::percent() const {
    if (m_kind != Kind::usage)
        return std::nullopt;
    return m_percent;
}

CrownPresentation::CrownPresentation(const Input& input, const std::optional<AgentStatus>& agents)
    : m_surface(surfaceFor(input)),
      m_width(Width::bare),
      m_reading(readingFor(input)),
      m_approvalMarker(input.approvals > 0),
      m_completionMarker(input.completion),
      m_muted(input.muted),
      m_agents(agents.value_or(AgentStatus(input.agents))),
      m_compactAgentNotice(false),
      m_alive(false) {
    if (input.yolo)
        m_leading.append(LeadingMark::yolo);
    if (input.muted)
        m_leading.append(LeadingMark::muted);
    if (input.timer)
        m_leading.append(LeadingMark::focus);

    if (input.curtain != CurtainLevel::everything)
        m_badges = input.badges;

    m_trailing = trailingFor(m_agents.state());
    if (m_trailing && !m_badges.isEmpty() && badgesCover(*m_trailing))
        m_trailing.reset();

    // Music takes the leading side only when nothing else stands beside the camera.
    if (input.music && m_leading.isEmpty() && !m_trailing && m_badges.isEmpty())
        m_leading.append(LeadingMark::music);

    m_compactAgentNotice = m_surface == Surface::notice && input.compactAgentNotice;

    if (!input.expanded && m_surface == Surface::wings && m_reading != Reading::recording) {
        m_lip = m_agents.lip();
        m_alive = input.alive && !m_trailing && m_badges.isEmpty();
    }

    if (input.dropping)
        m_width = Width::drop;
    else if (m_surface == Surface::notice)
        m_width = input.compactAgentNotice || input.notice == CrownNotice::lowBattery ? Width::compact : Width::full;
    else if (m_surface == Surface::approval)
        m_width = Width::full;
    else if (m_reading == Reading::recording)
        m_width = Width::recording;
    else if (!m_leading.isEmpty() || m_trailing || !m_badges.isEmpty() || m_alive)
        m_width = Width::compact;
    else
        m_width = Width::bare;
}

}  // namespace quillmoor
