#pragma once

// One thing kept on the file shelf (a referenced file, folder or image, a web link, or
// an owned copy of dropped text or image data) and the key by which a repeat of it is
// recognised.

#include <array>
#include <optional>
#include <type_traits>

#include <QtCore/QByteArray>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUuid>

#include "core/foundation/json_fwd.h"

namespace quillmoor {

enum class ShelfItemKind : quint8 { file, folder, image, link, text };

inline constexpr std::array<ShelfItemKind, 5> kShelfItemKinds{ShelfItemKind::file, ShelfItemKind::folder,
                                                              ShelfItemKind::image, ShelfItemKind::link,
                                                              ShelfItemKind::text};

QString toRaw(ShelfItemKind kind);
std::optional<ShelfItemKind> shelfItemKindFromRaw(QStringView raw);
json::Result<ShelfItemKind> decodeJson(const json::Value& value, std::type_identity<ShelfItemKind>);
// The symbol name of the kind's tile.
QString symbol(ShelfItemKind kind);

// A file-system path as the shelf compares it: a leading "~" expanded, cleaned of empty,
// "." and ".." components, without a trailing "/".
QString standardizedShelfPath(const QString& path);

struct ShelfItem {
    QUuid id;
    ShelfItemKind kind = ShelfItemKind::file;
    // Empty only in a repeat reference, which admission uses to refresh the item it
    // repeats and never keeps.
    QString name;
    double addedAt = 0;  // seconds since 1970
    std::optional<qint64> byteCount;
    std::optional<QString> path;
    // Kept as stored; this platform never creates or resolves one.
    std::optional<QByteArray> bookmark;
    // "<UUID>/<file name>" inside the shelf folder, present exactly for owned copies.
    std::optional<QString> storedName;
    std::optional<QString> link;
    // Lower-case hexadecimal SHA-256 of owned content.
    std::optional<QString> fingerprint;

    bool isOwned() const { return storedName.has_value(); }
    // "link:…", "content:…", "path:…" or "id:…", the first that applies.
    QString identity() const;
    // The size text on the tile.
    QString sizeDescription() const;

    // Every optional field absent is written as no key. Reading fails for a missing
    // required key, a wrong type, an unknown kind or a bookmark that is not strict Base64.
    static json::Result<ShelfItem> fromJson(const json::Value& value);
    QJsonValue toJson() const;

    bool operator==(const ShelfItem&) const = default;
};

}  // namespace quillmoor
