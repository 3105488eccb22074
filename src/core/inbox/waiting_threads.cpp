/*
 * Moves a cursor through a changing list of waiting sessions and narrows an inbox to one agent's
 * rows. Each step stores the id it landed on together with the whole list, and the next step uses
 * both to find its place. The agent filter takes effect only when the inbox is large and mixed
 * enough to offer it.
 */
#include "core/inbox/waiting_threads.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

#include "core/foundation/raw_enum.h"

namespace quillmoor {
namespace {

constexpr std::array<const char*, 4> kInboxAgentFilterRaw{"all", "claude", "codex", "opencode"};

// Where the cursor goes when the id it stood on is gone: the first of its old
// neighbours, in walking order, that is still in the list.
std::optional<qsizetype> nearestSurvivor(const QList<QString>& lastOrder, qsizetype i, const QList<QString>& ids,
                                         WaitingThreadCursor::Direction direction) {
    const qsizetype n = lastOrder.size();
    // Tries each other old entry once, nearest first, and leaves out `i` itself, whose id is
    // already known to be gone.
    for (qsizetype k = 1; k < n; ++k) {
        // Adding n keeps the index from going negative, since % keeps the sign in C++: from 0 of
        // 4, one step back is 3.
        const qsizetype neighbour = direction == WaitingThreadCursor::Direction::next ? (i + k) % n : (i - k + n) % n;
        const qsizetype found = ids.indexOf(lastOrder.at(neighbour));
        if (found >= 0)
            return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<WaitingThreadCursor::Position> WaitingThreadCursor::step(Direction direction,
                                                                       const QList<QString>& ids) {
    if (ids.isEmpty()) {
        m_current.reset();
        m_lastOrder.clear();
        return std::nullopt;
    }
    const qsizetype n = ids.size();
    const bool forward = direction == Direction::next;

    std::optional<qsizetype> target;
    if (m_current) {
        if (const qsizetype j = ids.indexOf(*m_current); j >= 0) {
            // Wraps at both ends: in a list of three, next from index 2 goes to 0.
            target = forward ? (j + 1) % n : (j - 1 + n) % n;
        } else if (const qsizetype i = m_lastOrder.indexOf(*m_current); i >= 0) {
            target = nearestSurvivor(m_lastOrder, i, ids, direction);
        }
    }
    // Without a usable old place, next starts at the first id and previous at the last.
    const qsizetype b = target.value_or(forward ? 0 : n - 1);

    m_current = ids.at(b);
    m_lastOrder = ids;
    return Position{ids.at(b), b + 1, n};
}

QString toRaw(InboxAgentFilter filter) {
    return raw_enum::toRaw(kInboxAgentFilterRaw, filter);
}

std::optional<InboxAgentFilter> inboxAgentFilterFromRaw(QStringView raw) {
    return raw_enum::fromRaw<InboxAgentFilter>(kInboxAgentFilterRaw, raw);
}

QString inboxAgentFilterTitle(InboxAgentFilter filter) {
    if (const std::optional<Agent> agent = inboxAgentFilterAgent(filter))
        return agentName(*agent);
    //: Inbox filter: threads from every agent.
    return QCoreApplication::translate("QuillmoorCore", "All");
}

std::optional<Agent> inboxAgentFilterAgent(InboxAgentFilter filter) {
    switch (filter) {
    case InboxAgentFilter::all:
        return std::nullopt;
    case InboxAgentFilter::claude:
        return Agent::claude;
    case InboxAgentFilter::codex:
        return Agent::codex;
    case InboxAgentFilter::opencode:
        return Agent::opencode;
    }
    // Reached only by a value outside the enumerators, which then filters nothing.
    return std::nullopt;
}

bool Inbox::offersAgentFilter() const {
    qsizetype rows = 0;
    QSet<Agent> agents;
    for (const QList<InboxItem>* list : {&needsYou, &failed, &finished, &working, &stopped}) {
        rows += list->size();
        for (const InboxItem& row : *list)
            agents.insert(row.agent);
    }
    // Needs at least five rows and two agents. Stopped rows count here, although peekCount leaves
    // them out.
    return rows >= 5 && agents.size() > 1;
}

Inbox Inbox::filtered(InboxAgentFilter filter) const {
    const std::optional<Agent> agent = inboxAgentFilterAgent(filter);
    // A chosen agent is ignored while the filter is not offered: with four rows the inbox comes
    // back whole, so no rows are hidden by a choice the pane does not offer.
    if (!agent || !offersAgentFilter())
        return *this;
    const auto only = [&](const QList<InboxItem>& rows) {
        QList<InboxItem> kept;
        for (const InboxItem& row : rows) {
            if (row.agent == *agent)
                kept.append(row);
        }
        return kept;
    };
    // The result has no notification list; the queries then read `finished`.
    return Inbox(only(needsYou), only(failed), only(finished), only(working), only(stopped));
}

}  // namespace quillmoor
