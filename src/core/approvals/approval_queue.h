#pragma once

// The list of requests on show, merged from this computer's and the remote machine's
// requests, with the answered ones remembered for a while.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

#include "core/approvals/pending_approval.h"

namespace quillmoor {

class ApprovalQueue {
public:
    static constexpr qsizetype maximum = 8;
    // How long an answered id is remembered, judged when the next answer is recorded.
    static constexpr double resolvedRetention = 600;

    ApprovalQueue() = default;

    const QHash<QString, double>& resolved() const { return m_resolved; }

    // Local requests are judged against now, remote ones against the remote clock; a
    // local request wins over a remote one with the same id. Oldest first, at most 8.
    QList<PendingApproval> visible(const QList<PendingApproval>& remote, double remoteNow,
                                   const QList<PendingApproval>& local, double now) const;
    void resolve(const QString& id, double at);
    void reopen(const QString& id);

    bool operator==(const ApprovalQueue&) const = default;

private:
    QHash<QString, double> m_resolved;
};

}  // namespace quillmoor
