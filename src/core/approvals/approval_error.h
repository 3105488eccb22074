#pragma once

#include <QtCore/QString>

namespace quillmoor {

// Errors of the approval and hook model. The description is the sentence the user
// sees, localized from the core library's texts.
class ApprovalError {
public:
    enum class Kind : quint8 {
        unexpectedShape,
        invalidJSON,
        invalidRequest,
        settingsNotObject,
        codexHooksUnreadable,
        duplicateKey,
    };

    // A settings key (such as "hooks" or "sandbox.filesystem") holds a value of the wrong shape.
    static ApprovalError unexpectedShape(QString key) { return ApprovalError(Kind::unexpectedShape, std::move(key)); }
    // The text is not JSON; the payload is the parser's message.
    static ApprovalError invalidJSON(QString message) { return ApprovalError(Kind::invalidJSON, std::move(message)); }
    static ApprovalError invalidRequest() { return ApprovalError(Kind::invalidRequest); }
    static ApprovalError settingsNotObject() { return ApprovalError(Kind::settingsNotObject); }
    static ApprovalError codexHooksUnreadable() { return ApprovalError(Kind::codexHooksUnreadable); }
    // A settings key the app edits occurs more than once: the agent reads the last, an
    // edit would change the first.
    static ApprovalError duplicateKey(QString key) { return ApprovalError(Kind::duplicateKey, std::move(key)); }

    Kind kind() const { return m_kind; }
    // The key of unexpectedShape and duplicateKey or the message of invalidJSON; empty for
    // the other cases.
    const QString& payload() const { return m_payload; }

    QString description() const;

    bool operator==(const ApprovalError&) const = default;

private:
    explicit ApprovalError(Kind kind, QString payload = {}) : m_kind(kind), m_payload(std::move(payload)) {}

    Kind m_kind;
    QString m_payload;
};

}  // namespace quillmoor
