#include "core/hooks/approval_hook_contract.h"

#include <limits>

#include "core/hooks/claude_hook_settings.h"
#include "core/approvals/pending_approval.h"

using namespace Qt::StringLiterals;

namespace quillmoor::ApprovalHookContract {

QString installedScript(const QString& quillmoorHome) {
    return quillmoorHome + u"/bin/"_s + ClaudeHookSettings::scriptName;
}

QString pendingFolder(const QString& quillmoorHome) {
    return quillmoorHome + u"/approvals/pending"_s;
}

QString decisionsFolder(const QString& quillmoorHome) {
    return quillmoorHome + u"/approvals/decisions"_s;
}

QString listenerFile(const QString& quillmoorHome) {
    return quillmoorHome + u"/approvals/listener"_s;
}

std::optional<QString> pendingFile(const QString& quillmoorHome, QStringView id) {
    if (!PendingApproval::validID(id))
        return std::nullopt;
    return pendingFolder(quillmoorHome) + u'/' + id + u".json"_s;
}

std::optional<QString> decisionFile(const QString& quillmoorHome, QStringView id) {
    if (!PendingApproval::validID(id))
        return std::nullopt;
    return decisionsFolder(quillmoorHome) + u'/' + id + u".json"_s;
}

bool acceptsProcessID(std::optional<qint64> pid) {
    return pid && *pid >= 1 && *pid <= std::numeric_limits<qint32>::max();
}

}  // namespace quillmoor::ApprovalHookContract
