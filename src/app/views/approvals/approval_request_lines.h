#pragma once

// The texts and curtain an approval card derives from its request: the one-line summary,
// the context line (agent, project, thread, machine) and the curtain inside the card.

#include <optional>

#include <QtCore/QString>

#include "core/approvals/pending_approval.h"
#include "core/approvals/share_reveal.h"
#include "core/curtain/curtain.h"
#include "core/sources/snapshot.h"

namespace quillmoor::ApprovalRequestLines {

// The summary, or "Wants to use Bash" when it is empty; a diff adds "  +12 −3".
QString compactLine(const PendingApproval& approval);

// "Claude · billing · Fix the flaky test · This computer". Questions have no agent part; a
// thread titled like the project adds nothing; each place follows the curtain: shown,
// "Hidden" under a bar, left out when omitted. `isLocal` comes from the approval center.
QString context(const PendingApproval& approval, const std::optional<Snapshot>& snapshot, const QString& sourceName,
                bool isLocal, const Curtain& curtain);

// The curtain inside the request's card: lifted once the user revealed the request.
Curtain cardCurtain(const PendingApproval& approval, const ApprovalReveal& reveal, const Curtain& curtain);

// The disclosure the card's controls follow; a forced question state wins over the
// center's when given.
ApprovalDisclosure disclosure(const PendingApproval& approval, const ApprovalReveal& reveal, const Curtain& curtain,
                              std::optional<bool> forcedAsksToShowDetails = std::nullopt);

}  // namespace quillmoor::ApprovalRequestLines
