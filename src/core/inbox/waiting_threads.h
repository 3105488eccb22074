#pragma once

#include <array>
#include <optional>

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/sessions/agent_fwd.h"
#include "core/inbox/inbox.h"

namespace quillmoor {

// Steps through the sessions that wait for the user. The list changes between steps,
// so the cursor keeps the list it saw last: when the session it stood on has stopped
// waiting, it goes on from that session's old neighbours instead of the start.
class WaitingThreadCursor {
public:
    enum class Direction : quint8 { next, previous };

    struct Position {
        QString id;
        qint64 number = 0;  // 1-based place in the list
        qint64 count = 0;   // length of the list
        bool operator==(const Position&) const = default;
    };

    // None, and a forgotten cursor, when `ids` is empty.
    std::optional<Position> step(Direction direction, const QList<QString>& ids);

    bool operator==(const WaitingThreadCursor&) const = default;

private:
    std::optional<QString> m_current;
    QList<QString> m_lastOrder;
};

// Which agent's rows the inbox pane shows.
enum class InboxAgentFilter : quint8 { all, claude, codex, opencode };

inline constexpr std::array<InboxAgentFilter, 4> kAllInboxAgentFilters{
    InboxAgentFilter::all, InboxAgentFilter::claude, InboxAgentFilter::codex, InboxAgentFilter::opencode};

QString toRaw(InboxAgentFilter filter);
// Exact raw value, case included; anything else is none.
std::optional<InboxAgentFilter> inboxAgentFilterFromRaw(QStringView raw);
// "All" (localized) or the agent's fixed name.
QString inboxAgentFilterTitle(InboxAgentFilter filter);
// None for `all`.
std::optional<Agent> inboxAgentFilterAgent(InboxAgentFilter filter);

}  // namespace quillmoor
