/*
 * Tracks which approval requests the user has chosen to show while a curtain is up, and words what
 * stands in for them. A request goes from hidden to confirming through ask(), and to open through
 * confirm(). Ids are held until forget() or keepOnly() removes them, so a change of curtain level
 * alone does not hide a shown request again.
 */
#include "core/approvals/share_reveal.h"

namespace quillmoor {

ApprovalDisclosure ApprovalReveal::disclosure(const QString& id, const Curtain& curtain) const {
    // Without a curtain everything is open, yet nothing is recorded as shown, so such a request is
    // hidden once a curtain comes up.
    if (curtain.level == CurtainLevel::none || m_shown.contains(id))
        return ApprovalDisclosure::open;
    if (m_confirming == id)
        return ApprovalDisclosure::confirming;
    return ApprovalDisclosure::hidden;
}

void ApprovalReveal::ask(const QString& id) {
    // There is one confirming slot: asking for a second request sends the first back to hidden.
    m_confirming = id;
}

void ApprovalReveal::confirm(const QString& id) {
    // Only the request being confirmed can open, so a late confirmation for one that was replaced
    // or forgotten does nothing.
    if (m_confirming != id)
        return;
    m_confirming.reset();
    m_shown.insert(id);
}

void ApprovalReveal::forget(const QString& id) {
    m_shown.remove(id);
    if (m_confirming == id)
        m_confirming.reset();
}

// Pending confirmations are dropped along with shown ids, so a request that is gone leaves no
// question open.
void ApprovalReveal::keepOnly(const QSet<QString>& ids) {
    m_shown.intersect(ids);
    if (m_confirming && !ids.contains(*m_confirming))
        m_confirming.reset();
}

namespace ApprovalCurtainText {

// Names the kind of action, and at most the tool, but never the command, path or plan itself,
// since this title is read while the request is hidden.
QString requestTitle(const PendingApproval& request) {
    QString action;
    if (request.detail) {
        switch (request.detail->kind) {
        case ApprovalDetail::Kind::command:
            action = QStringLiteral("run a command");
            break;
        case ApprovalDetail::Kind::diff:
            action = QStringLiteral("change a file");
            break;
        case ApprovalDetail::Kind::input:
            action = QStringLiteral("use ") + request.toolName;
            break;
        case ApprovalDetail::Kind::plan:
            action = QStringLiteral("start on its plan");
            break;
        }
    } else if (request.toolName == u"Bash") {
        // With no detail to tell the kind, the tool name decides, so a Bash request reads the same
        // as one with a command detail.
        action = QStringLiteral("run a command");
    } else {
        action = QStringLiteral("use ") + request.toolName;
    }
    return Curtain::toolName(request.agentKind()) + QStringLiteral(" wants to ") + action;
}

QString requestLine(const PendingApproval& request) {
    // Gives the number of reasons without naming them: one reads "Hidden · 1 flag", three read
    // "Hidden · 3 flags".
    const qsizetype count = request.flags().reasons().size();
    if (count == 0)
        return QStringLiteral("Hidden");
    return QStringLiteral("Hidden · ") + QString::number(count) +
           (count == 1 ? QStringLiteral(" flag") : QStringLiteral(" flags"));
}

QString showDetailsQuestion(const PendingApproval& request) {
    // A request without a detail, or with one of kind input, gets the command wording at the end.
    const auto kind = request.detail ? std::optional(request.detail->kind) : std::nullopt;
    if (kind == ApprovalDetail::Kind::diff)
        return QStringLiteral("Show this change to everyone who might see your screen?");
    if (kind == ApprovalDetail::Kind::plan)
        return QStringLiteral("Show this plan to everyone who might see your screen?");
    return QStringLiteral("Show this command to everyone who might see your screen?");
}

}  // namespace ApprovalCurtainText

}  // namespace quillmoor
