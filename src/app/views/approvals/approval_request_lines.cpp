/*
 * Works out what a request card says and how much of it is uncovered, from the request, snapshot,
 * reveal and curtain passed in. Nothing is kept between calls, so a caller has to ask again once
 * one of those inputs changes. Two functions join strings piece by piece, the other two pick a
 * curtain and a disclosure state.
 */
#include "app/views/approvals/approval_request_lines.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include "core/sessions/agent.h"

namespace quillmoor::ApprovalRequestLines {

QString compactLine(const PendingApproval& approval) {
    QString line = approval.summary;
    if (line.isEmpty()) {
        //: Approval summary. %1 is a tool name such as Bash.
        line = QCoreApplication::translate("ApprovalRequestLines", "Wants to use %1").arg(approval.toolName);
    }
    if (approval.detail && approval.detail->kind == ApprovalDetail::Kind::diff) {
        line += QStringLiteral("  +") + QString::number(approval.detail->added) + QStringLiteral(" \u2212") +
                QString::number(approval.detail->removed);
    }
    return line;
}

QString context(const PendingApproval& approval, const std::optional<Snapshot>& snapshot, const QString& sourceName,
                bool isLocal, const Curtain& curtain) {
    QStringList parts;
    if (approval.kind == PendingApproval::Kind::permission)
        parts << agentName(approval.agentKind());

    QStringList places{approval.project};
    if (snapshot) {
        for (const CodexThread& thread : snapshot->codex.threads) {
            // The first thread this request blocks gives the title; the break below stops the
            // search there, so the line names one thread at most.
            if (!approval.blocks(thread))
                continue;
            if (thread.title != approval.project)
                places << thread.title;
            break;
        }
    }
    places << (isLocal ? QCoreApplication::translate("ApprovalRequestLines", "This computer") : sourceName);
    for (const QString& place : places)
        if (const std::optional<QString> spoken = curtain.text(place, CurtainField::place).spoken())
            parts << *spoken;
    // An empty part would leave a doubled separator: "Claude", "" and "This computer" would join
    // as "Claude ·  · This computer".
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" · "));
}

Curtain cardCurtain(const PendingApproval& approval, const ApprovalReveal& reveal, const Curtain& curtain) {
    if (reveal.disclosure(approval.id, curtain) == ApprovalDisclosure::open)
        return Curtain();
    return curtain;
}

ApprovalDisclosure disclosure(const PendingApproval& approval, const ApprovalReveal& reveal, const Curtain& curtain,
                              std::optional<bool> forcedAsksToShowDetails) {
    if (!curtain.hidesDetails())
        return ApprovalDisclosure::open;
    // A forced false still counts as given, so it yields hidden even while the reveal is
    // confirming this very request.
    const bool asks = forcedAsksToShowDetails ? *forcedAsksToShowDetails : reveal.confirming() == approval.id;
    return asks ? ApprovalDisclosure::confirming : ApprovalDisclosure::hidden;
}

}  // namespace quillmoor::ApprovalRequestLines
