#pragma once

// The record of approval requests seen on each machine, which the Codex hooks use.

#include <QtCore/QHash>
#include <QtCore/QString>

#include "core/approvals/pending_approval.h"

namespace quillmoor {

class CodexHooks {
public:
    static CodexHooks& shared();

    // Records the requests seen on `machine` (its SSH destination).
    void saw(const PendingApprovals& approvals, const QString& machine);
    qsizetype seenOn(const QString& machine) const { return m_seen.value(machine); }

private:
    CodexHooks() = default;
    QHash<QString, qsizetype> m_seen;
};

}  // namespace quillmoor
