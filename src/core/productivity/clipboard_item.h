#pragma once

// One copied text in the clipboard history: what was copied, when it was last copied,
// from which application, and whether the user pinned it.

#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "core/foundation/json.h"
#include "core/productivity/clipboard_kind.h"

namespace quillmoor {

class ClipboardItem {
public:
    static constexpr qsizetype previewLength = 160;

    // The kind is always worked out from the text.
    ClipboardItem(QUuid id, QString text, double copiedAt, bool pinned, std::optional<QString> sourceApp);

    const QUuid& id() const { return m_id; }
    const QString& text() const { return m_text; }  // exactly as copied, not trimmed
    ClipboardKind kind() const { return m_kind; }
    double copiedAt() const { return m_copiedAt; }  // seconds since 1970 of the latest copy
    bool pinned() const { return m_pinned; }
    const std::optional<QString>& sourceApp() const { return m_sourceApp; }

    void setPinned(bool pinned) { m_pinned = pinned; }

    // The first line holding more than white space, without spaces and tabs at its ends,
    // cut to 160 characters; empty when no line qualifies.
    QString preview() const;
    // Lines, not counting line breaks at the very end; at least 1.
    qsizetype lineCount() const;

    // A missing id gets a fresh one; "kind" is ignored and worked out again.
    static json::Result<ClipboardItem> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const ClipboardItem&) const = default;

private:
    friend class ClipboardHistory;

    QUuid m_id;
    QString m_text;
    ClipboardKind m_kind;
    double m_copiedAt;
    bool m_pinned;
    std::optional<QString> m_sourceApp;
};

}  // namespace quillmoor
