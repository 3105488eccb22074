#include "core/approvals/approval_error.h"

#include <QtCore/QCoreApplication>

namespace quillmoor {

QString ApprovalError::description() const {
    switch (m_kind) {
    case Kind::unexpectedShape:
        //: Approval setup error. %1 is a JSON key.
        return QCoreApplication::translate("QuillmoorCore",
                                           "settings.json has an unexpected “%1” value. Fix it by hand first.")
            .arg(m_payload);
    case Kind::invalidJSON:
        //: Approval setup error. %1 is the parser's message.
        return QCoreApplication::translate("QuillmoorCore", "settings.json is not valid JSON (%1). Fix it by hand first.")
            .arg(m_payload);
    case Kind::invalidRequest:
        //: Approval error.
        return QCoreApplication::translate("QuillmoorCore", "That request is no longer valid.");
    case Kind::settingsNotObject:
        //: Approval setup error. Don't translate settings.json.
        return QCoreApplication::translate("QuillmoorCore",
                                           "Claude Code's settings.json is not a JSON object. Fix it by hand first.");
    case Kind::codexHooksUnreadable:
        //: Codex approval setup error. Don't translate hooks.json.
        return QCoreApplication::translate("QuillmoorCore",
                                           "Codex’s hooks.json isn’t valid JSON or has an unexpected shape, so "
                                           "Quillmoor left it alone. Fix it by hand first.");
    case Kind::duplicateKey:
        //: Approval setup error. %1 is a JSON key. Don't translate settings.json.
        return QCoreApplication::translate("QuillmoorCore",
                                           "settings.json has more than one “%1” key, and Claude Code reads only "
                                           "the last one. Merge them by hand first.")
            .arg(m_payload);
    }
    return {};
}

}  // namespace quillmoor
