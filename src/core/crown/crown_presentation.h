#pragma once

// What the crown beside the camera housing shows: one pure rule from a record of facts
// the caller gathers once per render. It reads no clock.

#include <optional>

#include <QtCore/QList>
#include <QtCore/QtGlobal>

#include "core/curtain/curtain_level.h"
#include "core/notices/crown_notice.h"
#include "core/sessions/agent_notification_badge.h"
#include "core/sessions/agent_status.h"

namespace quillmoor {

class CrownPresentation {
public:
    // Screen recording condensed: busy while recording, starting or stopping.
    enum class Recording : quint8 { idle, busy, saved, failed };
    enum class Surface : quint8 { wings, notice, approval, drop };
    enum class Width : quint8 { bare, compact, recording, full, drop };
    // The one reading shown; `quiet` when there is nothing to read.
    enum class Reading : quint8 { recording, feedback, muted, timer, music, quiet };
    enum class LeadingMark : quint8 { yolo, muted, focus, music };

    // The agent mark on the trailing side; `needsYou` carries the count and `usage` the
    // used percentage.
    class TrailingMark {
    public:
        enum class Kind : quint8 { needsYou, usage, notWatching, noOutput, failed, stopped, finished };

        static TrailingMark needsYou(qint64 count) { return TrailingMark(Kind::needsYou, count, 0); }
        static TrailingMark usage(double percent) { return TrailingMark(Kind::usage, 0, percent); }
        static TrailingMark notWatching() { return TrailingMark(Kind::notWatching); }
        static TrailingMark noOutput() { return TrailingMark(Kind::noOutput); }
        static TrailingMark failed() { return TrailingMark(Kind::failed); }
        static TrailingMark stopped() { return TrailingMark(Kind::stopped); }
        static TrailingMark finished() { return TrailingMark(Kind::finished); }

        Kind kind() const { return m_kind; }
        // The count of a needs-you mark; none for the others.
        std::optional<qint64> count() const;
        // The percentage of a usage mark; none for the others.
        std::optional<double> percent() const;

        bool operator==(const TrailingMark&) const = default;

    private:
        explicit TrailingMark(Kind kind, qint64 count = 0, double percent = 0)
            : m_kind(kind), m_count(count), m_percent(percent) {}

        Kind m_kind;
        // Zero unless the kind carries the value, so equality compares only what counts.
        qint64 m_count;
        double m_percent;
    };

    // The facts of one render; every field starts at "nothing to show".
    struct Input {
        bool expanded = false;  // the panel is open
        bool dropping = false;  // something is dragged over the notch
        Recording recording = Recording::idle;
        std::optional<CrownNotice> notice;  // kind of the notice being shown
        bool compactAgentNotice = false;    // that notice is a compact agent update
        QList<AgentNotificationBadge> badges;
        qint64 approvals = 0;     // requests waiting for an answer
        bool completion = false;  // an unacknowledged finished focus session
        bool muted = false;       // the microphone is muted
        bool yolo = false;        // automatic approval is on
        bool timer = false;       // a focus clock is running
        bool feedback = false;    // a module's confirmation flash is still showing
        AgentStatus::Input agents;
        CurtainLevel curtain = CurtainLevel::none;
        bool quiet = false;  // a curtain trigger is active, whatever the setting
        bool music = false;  // music activity may show
        bool alive = false;  // the source is online and the inbox has rows

        bool operator==(const Input&) const = default;
    };

    // `agents` is the status to use as is (the caller's held status); without it the
    // status is computed from the input's session facts.
    explicit CrownPresentation(const Input& input, const std::optional<AgentStatus>& agents = std::nullopt);

    Surface surface() const { return m_surface; }
    Width width() const { return m_width; }
    Reading reading() const { return m_reading; }
    bool approvalMarker() const { return m_approvalMarker; }
    bool completionMarker() const { return m_completionMarker; }
    bool muted() const { return m_muted; }
    // In the order yolo, muted, focus, music.
    const QList<LeadingMark>& leading() const { return m_leading; }
    const AgentStatus& agents() const { return m_agents; }
    const std::optional<TrailingMark>& trailing() const { return m_trailing; }
    const QList<AgentNotificationBadge>& badges() const { return m_badges; }
    bool compactAgentNotice() const { return m_compactAgentNotice; }
    // Kept only when the crown would otherwise be empty.
    bool alive() const { return m_alive; }
    const std::optional<AgentStatus::Lip>& lip() const { return m_lip; }

    bool operator==(const CrownPresentation&) const = default;

private:
    Surface m_surface;
    Width m_width;
    Reading m_reading;
    bool m_approvalMarker;
    bool m_completionMarker;
    bool m_muted;
    QList<LeadingMark> m_leading;
    AgentStatus m_agents;
    std::optional<TrailingMark> m_trailing;
    QList<AgentNotificationBadge> m_badges;
    bool m_compactAgentNotice;
    bool m_alive;
    std::optional<AgentStatus::Lip> m_lip;
};

}  // namespace quillmoor
