#pragma once

// The texts the user copied, newest first: pins survive every limit, unpinned texts are
// capped, a copy that merely extends the one before replaces it, and a history read from
// disk merges with what happened while it was loading. A plain value: the owner passes
// every time in and stores the value itself.

#include <optional>

#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QLocale>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"
#include "core/clipboard/clipboard_item.h"

namespace quillmoor {

class ClipboardHistory {
public:
    static constexpr qsizetype capacity = 200;           // unpinned items kept
    static constexpr qsizetype maximumBytes = 131'072;   // longest text recorded, in UTF-8 bytes
    static constexpr double extensionWindow = 1;         // seconds

    // Newest first, pinned or not.
    const QList<ClipboardItem>& items() const { return m_items; }
    QList<ClipboardItem> pinned() const;
    QList<ClipboardItem> recent() const;

    // Records a copy made at `at` (seconds since 1970) while `sourceApp` was in front.
    // False, changing nothing, for a blank text or one over maximumBytes. A text already
    // listed moves to the top as it is; a longer copy of the newest unpinned text from
    // the same app within a second replaces it.
    bool record(const QString& text, double at, const std::optional<QString>& sourceApp);
    // Flips the pin of the first item with the id, then applies the cap.
    void togglePin(const QUuid& id);
    void remove(const QUuid& id);
    // Removes every unpinned item.
    void clear();

    // The items whose text or source app contains the trimmed query, ignoring case,
    // diacritics and character width in `locale`; every item for a blank query.
    QList<ClipboardItem> search(const QString& query, const QLocale& locale = QLocale()) const;

    // Merges a history read from disk behind the items recorded while it loaded: texts
    // removed meanwhile stay removed, the user's latest pin per text wins, and
    // `clearRecent` drops the saved unpinned items.
    void restore(const ClipboardHistory& saved, bool clearRecent, const QSet<QString>& removedTexts,
                 const QHash<QString, bool>& pinOverrides);

    // {"items": [...]}: unreadable items are dropped; neither the cap nor duplicates are
    // dealt with on reading.
    static json::Result<ClipboardHistory> fromJson(const json::Value& value);
    QJsonValue toJson() const;
    // The history as the bytes of its file, at most `limit` of them: the oldest unpinned
    // items are dropped until it fits, as the item cap drops them. None, dropping
    // nothing, when the pinned items alone take more.
    std::optional<QByteArray> bytesWithin(qint64 limit);

    bool operator==(const ClipboardHistory&) const = default;

private:
    void applyCap();

    QList<ClipboardItem> m_items;
};

// Searches one history keystroke after keystroke. A query that holds the last one (both
// folded for search), in the same history and locale, can only match items the last one
// matched, so only those are searched; the same query again searches nothing. Any change
// to the history's list starts again from every item.
class ClipboardSearch {
public:
    // What ClipboardHistory::search gives for the same query.
    QList<ClipboardItem> find(const ClipboardHistory& history, const QString& query, const QLocale& locale = QLocale());
    // How many items the last find looked into.
    qsizetype lastSearched() const { return m_lastSearched; }

private:
    // The history's list as last searched. Holding it shares its memory, so a history
    // that changed its list since holds a list of its own, at another address.
    QList<ClipboardItem> m_items;
    QString m_localeName;
    QString m_folded;          // the last query folded; empty for every item
    QList<qsizetype> m_found;  // the last query's matches, into m_items
    qsizetype m_lastSearched = 0;
    bool m_started = false;
};

// The stored history holds copied text in the clear, so it is only ever written
// owner-only and atomically.
namespace ClipboardFile {

// "clipboard.json" in the support folder.
QString path(const QString& supportDirectory);
// Room for a full history of the longest texts; a larger file is refused, never loaded.
inline constexpr qint64 maximumFileBytes = 64 * 1024 * 1024;
// False when the file could not be written or would exceed maximumFileBytes; a previous
// file is then left as it was.
bool write(const ClipboardHistory& history, const QString& path);
// The stored history; an error for a missing, unreadable or undecodable file, and for a
// link, FIFO or device in its place (never followed or waited on).
json::Result<ClipboardHistory> read(const QString& path);

}  // namespace ClipboardFile

}  // namespace quillmoor
