#pragma once

// The disk side of the file shelf: one folder holding the index "shelf.json" and the
// shelf's own copies of dropped text and images (one folder per copy, named by the
// owning item's id), the builders of new items, resolution of items to files, and the
// clean-up pass that brings a loaded shelf in line with the disk.
//
// A plain value holding the folder's path; every operation is synchronous file work on
// the calling thread. The caller runs everything that writes or deletes on one serial
// queue.
//
// An index that cannot be read never costs the stored copies: it is set aside as
// "shelf.json.unreadable" (then "-2", "-3", …) before a new index is written, and while
// such a file lies in the folder no copy is deleted as an orphan.

#include <expected>
#include <optional>
#include <utility>

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include "core/shelf/shelf.h"
#include "core/shelf/shelf_item.h"
#include "core/shelf/shelf_preferences.h"

namespace quillmoor {

class ShelfStoreError {
public:
    enum class Kind : quint8 { tooLarge, empty, unencodable, fileSystem };

    static ShelfStoreError tooLarge() { return ShelfStoreError(Kind::tooLarge); }
    static ShelfStoreError empty() { return ShelfStoreError(Kind::empty); }
    // A time that JSON cannot hold (not a number or infinite).
    static ShelfStoreError unencodable() { return ShelfStoreError(Kind::unencodable); }
    // `reason` is the system's own words, `path` what it was about.
    static ShelfStoreError fileSystem(const QString& reason, const QString& path);

    Kind kind() const { return m_kind; }
    // Fixed English sentences, except the system's reason and the path for a
    // file-system failure.
    QString description() const;

    bool operator==(const ShelfStoreError&) const = default;

private:
    explicit ShelfStoreError(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
};

class ShelfStore {
public:
    static constexpr qint64 maximumTextBytes = 10'485'760;
    static constexpr qint64 maximumImageBytes = 104'857'600;
    static constexpr qint64 maximumLinkMetadataBytes = 65'536;
    // An index of this size or more is neither read nor written.
    static constexpr qint64 maximumIndexBytes = 8'388'608;

    enum class IndexState : quint8 {
        missing,     // no index yet: an empty shelf
        read,        // the index was read
        unreadable,  // oversized, unreadable or not a shelf: set aside at the next save
    };

    struct Loaded {
        Shelf shelf;
        IndexState state = IndexState::missing;
        bool operator==(const Loaded&) const = default;
    };

    struct Resolution {
        QUrl url;
        // A fresh bookmark when the stored one was stale; never on this platform.
        std::optional<QByteArray> refreshedBookmark;
        bool operator==(const Resolution&) const = default;
    };

    struct CleanUp {
        Shelf shelf;
        bool changed = false;
        bool operator==(const CleanUp&) const = default;
    };

    explicit ShelfStore(QString directory);
    // The folder inside the app's support folder.
    static ShelfStore standard();

    const QString& directory() const { return m_directory; }
    QString indexPath() const;

    // Never fails: every failure reads as an empty shelf, and the state says which.
    Loaded load() const;
    // Writes the index owner-only and atomically, after setting aside an unreadable one
    // and sweeping leftovers of interrupted writes.
    std::expected<void, ShelfStoreError> save(const Shelf& shelf) const;
    // Creates the folder when needed and makes it 0700, an existing one included.
    std::expected<void, ShelfStoreError> prepareDirectory() const;

    // A file, folder or image item for a local file URL; none for any other URL or a
    // file that cannot be looked at.
    static std::optional<ShelfItem> reference(const QUrl& url, double addedAt);
    // A link item whatever the scheme (the caller decides which URLs are links); none
    // above 64 KiB of URL text or item encoding.
    static std::optional<ShelfItem> link(const QUrl& url, double addedAt);
    static QString identityOfText(const QString& text);
    static QString identityOfData(const QByteArray& data);
    // Lower-case hexadecimal SHA-256.
    static QString digest(const QByteArray& bytes);
    // The first non-blank line, made safe for a file name: at most 40 characters and
    // 200 UTF-8 bytes, ending on a character boundary; "Text" when nothing is left.
    static QString title(const QString& text);
    // "2025-03-07 at 09.05.02" in the local time zone.
    static QString stamp(double secondsSince1970);

    std::expected<ShelfItem, ShelfStoreError> store(const QString& text, double addedAt) const;
    // `mimeType` names the data's type ("image/jpeg"); without one, or without a known
    // extension for it, the copy is named ".png".
    std::expected<ShelfItem, ShelfStoreError> store(const QByteArray& imageData, const std::optional<QString>& mimeType,
                                                    double addedAt) const;

    // --- resolution and clean-up ---

    // The file an item stands for, when it is there and not in a trash.
    std::optional<Resolution> resolve(const ShelfItem& item) const;
    // True for a link item; otherwise whether it resolves.
    bool exists(const ShelfItem& item) const;
    // Deletes the owned copies of the items; referenced files are never touched.
    void discard(const QList<ShelfItem>& items) const;
    // Ages, drops gone files, trims and saves; only after a successful save are the
    // copies of removed items and orphans deleted.
    CleanUp cleanUp(const Shelf& shelf, double now, const ShelfPreferences& preferences) const;
    // Deletes the UUID-named entries no item of `shelf` refers to, unless an unreadable
    // index lies in the folder.
    void removeOrphans(const Shelf& shelf) const;

    // The copy's path for a stored name of the form "<UUID>/<one name>"; none for any
    // other form.
    std::optional<QString> copyPath(const QString& storedName) const;
    // Whether a path lies in a trash: a component ".Trash", ".Trashes" or ".Trash-<uid>",
    // or inside $XDG_DATA_HOME/Trash.
    static bool isInTrash(const QString& path);

private:
    std::expected<ShelfItem, ShelfStoreError> write(const QByteArray& bytes, const QString& fileName,
                                                    ShelfItemKind kind, const QString& display,
                                                    double addedAt) const;
    std::expected<void, ShelfStoreError> setAsideUnreadableIndex() const;
    bool holdsUnreadableIndex() const;

    QString m_directory;
};

}  // namespace quillmoor
