#pragma once

// One copied text in the clipboard history: what was copied, when it was last copied,
// from which application, and whether the user pinned it.

#include <memory>
#include <optional>

#include <QtCore/QJsonValue>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"
#include "core/foundation/searchable_text.h"
#include "core/clipboard/clipboard_kind.h"

namespace quillmoor {

class ClipboardItem {
public:
    static constexpr qsizetype previewLength = 160;

    // The kind is always worked out from the text, and so are its preview, line count and
    // form for search in the default locale, once, where the item is made (a history read
    // from disk is made on the file thread), so showing and searching a full history of
    // long texts stays quick on the GUI thread.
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
    QString preview() const { return m_derived->preview; }
    // Lines, not counting line breaks at the very end; at least 1.
    qsizetype lineCount() const { return m_derived->lineCount; }

    // Whether the text or the source app holds `folded`, a query folded for search in
    // `locale` and made searchable.
    bool matches(const SearchableText& folded, const QLocale& locale) const;

    // A missing id gets a fresh one; "kind" is ignored and worked out again.
    static json::Result<ClipboardItem> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const ClipboardItem& other) const {
        return m_id == other.m_id && m_text == other.m_text && m_kind == other.m_kind &&
               m_copiedAt == other.m_copiedAt && m_pinned == other.m_pinned && m_sourceApp == other.m_sourceApp;
    }

private:
    friend class ClipboardHistory;

    struct Derived {
        QString preview;
        qsizetype lineCount = 1;
        QString localeName;  // of the folded forms
        SearchableText foldedText;
        std::optional<SearchableText> foldedSourceApp;
    };
    static QString previewOf(QStringView text);
    static qsizetype lineCountOf(const QString& text);

    QUuid m_id;
    QString m_text;
    ClipboardKind m_kind;
    double m_copiedAt;
    bool m_pinned;
    std::optional<QString> m_sourceApp;
    std::shared_ptr<const Derived> m_derived;  // shared by copies; never changes
};

}  // namespace quillmoor
