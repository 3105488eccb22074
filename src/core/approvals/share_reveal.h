#pragma once

// While the privacy curtain is up a card shows a screen-safe title and line instead of
// the request; the user may reveal one request in two steps, ask and confirm.

#include <optional>

#include <QtCore/QSet>
#include <QtCore/QString>

#include "core/approvals/pending_approval.h"
#include "core/curtain/curtain.h"

namespace quillmoor {

enum class ApprovalDisclosure : quint8 {
    open,        // may be shown in full
    hidden,      // hidden by the curtain, not revealed
    confirming,  // hidden, and the reveal question is open for it
};

class ApprovalReveal {
public:
    ApprovalReveal() = default;

    // The id whose reveal question is open; at most one at a time.
    const std::optional<QString>& confirming() const { return m_confirming; }

    // Only the curtain's level counts.
    ApprovalDisclosure disclosure(const QString& id, const Curtain& curtain) const;
    // Opens the question for the id, closing one open for another request.
    void ask(const QString& id);
    void cancel() { m_confirming.reset(); }
    // Reveals the id only when the question is open for it, so a stray confirmation
    // cannot reveal a request whose question was never shown.
    void confirm(const QString& id);
    void forget(const QString& id);
    void keepOnly(const QSet<QString>& ids);

    bool operator==(const ApprovalReveal&) const = default;

private:
    std::optional<QString> m_confirming;
    QSet<QString> m_shown;
};

// The screen-safe texts of a request under the curtain.
namespace ApprovalCurtainText {

// "Claude Code wants to run a command".
QString requestTitle(const PendingApproval& request);
// "Hidden", or "Hidden · 2 flags" counting distinct flag reasons.
QString requestLine(const PendingApproval& request);
// The reveal question, about the change, the plan or the command.
QString showDetailsQuestion(const PendingApproval& request);

}  // namespace ApprovalCurtainText

}  // namespace quillmoor
