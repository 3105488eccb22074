#include "app/controllers/hooks/approval_apply_result.h"

#include <QtCore/QCoreApplication>

#include "core/foundation/json.h"

namespace quillmoor {

json::Result<ApprovalApplyResult> ApprovalApplyResult::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    ApprovalApplyResult result;
    result.backup = r.optional<QString>(u"backup");
    result.hookBackup = r.optional<QString>(u"hookBackup");
    result.hookOutcome = r.required<QString>(u"hookOutcome");
    return r.finish(std::move(result));
}

json::Result<ApprovalApplyResult> ApprovalApplyResult::decode(const QByteArray& bytes) {
    return json::decode<ApprovalApplyResult>(bytes, json::KeyStyle::SnakeCase);
}

QString ApprovalApplyResult::backupMessage() const {
    QString message;
    if (backup)
        //: Follows a sentence about a change of agent settings; %1 is a file path.
        message += QCoreApplication::translate("Quillmoor", " Your previous settings are saved at %1.").arg(*backup);
    if (hookBackup)
        //: Follows a sentence about a change of agent settings; %1 is a file path.
        message += QCoreApplication::translate("Quillmoor", " Your previous approval hook is saved at %1.").arg(*hookBackup);
    if (hookOutcome == u"preserved_shared")
        message += QCoreApplication::translate("Quillmoor",
                                               " The shared hook was kept because another agent may still use it.");
    return message;
}

}  // namespace quillmoor
