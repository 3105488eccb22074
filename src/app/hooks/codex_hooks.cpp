#include "app/hooks/codex_hooks.h"

namespace quillmoor {

CodexHooks& CodexHooks::shared() {
    static CodexHooks hooks;
    return hooks;
}

void CodexHooks::saw(const PendingApprovals& approvals, const QString& machine) {
    m_seen.insert(machine, approvals.items.size());
}

}  // namespace quillmoor
