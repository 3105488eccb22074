#pragma once

// What automatic approval answered, kept in memory for the session detail.

#include <QtCore/QList>
#include <QtCore/QString>

#include "core/approvals/pending_approval.h"
#include "core/sessions/agent.h"

namespace quillmoor {

class AutoApprovalLog {
public:
    static constexpr qsizetype maximum = 200;

    struct Entry {
        QString id;
        double at = 0;
        Agent agent = Agent::claude;
        QString sessionId;
        QString project;
        QString toolName;
        QString summary;
        bool answered = false;  // a question answered, rather than a permission allowed

        bool operator==(const Entry&) const = default;
    };

    AutoApprovalLog() = default;

    // Oldest first.
    const QList<Entry>& entries() const { return m_entries; }
    // Each request once, with the time of its first automatic answer; the oldest
    // entries go beyond 200.
    void record(const PendingApproval& request, double at);
    // That session's entries of that agent, newest first.
    QList<Entry> entries(const QString& session, Agent agent) const;

    bool operator==(const AutoApprovalLog&) const = default;

private:
    QList<Entry> m_entries;
};

}  // namespace quillmoor
