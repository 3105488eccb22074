#include "core/shelf/shelf_item.h"

#include <QtCore/QDir>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include "core/foundation/paths.h"
#include "core/foundation/raw_enum.h"
#include "core/foundation/text.h"
#include "core/foundation/uuid_text.h"

namespace quillmoor {

namespace {

constexpr std::array<const char*, 5> kShelfItemKindRaw{"file", "folder", "image", "link", "text"};
constexpr std::array<const char*, 5> kKindSymbol{"doc", "folder", "photo", "link", "text.alignleft"};

// Only the canonical padded form: what an encoder writes, and nothing it would not.
std::optional<QByteArray> strictBase64(const QString& text) {
    const QByteArray ascii = text.toLatin1();
    if (ascii.size() % 4 != 0 || QString::fromLatin1(ascii) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return std::move(decoded.decoded);
}

}  // namespace

QString toRaw(ShelfItemKind kind) {
    return raw_enum::toRaw(kShelfItemKindRaw, kind);
}

std::optional<ShelfItemKind> shelfItemKindFromRaw(QStringView raw) {
    return raw_enum::fromRaw<ShelfItemKind>(kShelfItemKindRaw, raw);
}

json::Result<ShelfItemKind> decodeJson(const json::Value& value, std::type_identity<ShelfItemKind>) {
    return raw_enum::decode<ShelfItemKind>(kShelfItemKindRaw, value, "shelf item kind");
}

QString symbol(ShelfItemKind kind) {
    return raw_enum::toRaw(kKindSymbol, kind);
}

QString standardizedShelfPath(const QString& path) {
    QString expanded = path;
    if (path == u'~' || path.startsWith(u"~/"))
        expanded = paths::home() + path.sliced(1);
    QString clean = QDir::cleanPath(expanded);
    // cleanPath keeps a lone "/" and leaves nothing else with a trailing slash.
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

QString ShelfItem::identity() const {
    if (link)
        return QStringLiteral("link:") + *link;
    if (fingerprint)
        return QStringLiteral("content:") + *fingerprint;
    if (path)
        return QStringLiteral("path:") + standardizedShelfPath(*path);
    return QStringLiteral("id:") + uuidText(id);
}

QString ShelfItem::sizeDescription() const {
    switch (kind) {
    case ShelfItemKind::folder:
        //: Size line of a folder's tile on the shelf.
        return coreText("Folder");
    case ShelfItemKind::link:
        //: Size line of a link's tile on the shelf.
        return coreText("Link");
    default:
        break;
    }
    if (!byteCount) {
        switch (kind) {
        case ShelfItemKind::image:
            //: Size line of an image's tile on the shelf when its size is unknown.
            return coreText("Image");
        case ShelfItemKind::text:
            //: Size line of a text's tile on the shelf when its size is unknown.
            return coreText("Text");
        default:
            //: Size line of a file's tile on the shelf when its size is unknown.
            return coreText("File");
        }
    }
    // Decimal units, as file managers count file sizes.
    return QLocale().formattedDataSize(*byteCount, 1, QLocale::DataSizeSIFormat);
}

json::Result<ShelfItem> ShelfItem::fromJson(const json::Value& value) {
    if (!value.raw().isObject())
        return std::unexpected(value.typeMismatch("object"));
    json::ObjectReader r(value);
    const auto idText = r.required<QString>(u"id");
    ShelfItem item;
    item.kind = r.required<ShelfItemKind>(u"kind");
    item.name = r.required<QString>(u"name");
    item.addedAt = r.required<double>(u"addedAt");
    item.byteCount = r.optional<qint64>(u"byteCount");
    item.path = r.optional<QString>(u"path");
    const auto bookmarkText = r.optional<QString>(u"bookmark");
    item.storedName = r.optional<QString>(u"storedName");
    item.link = r.optional<QString>(u"link");
    item.fingerprint = r.optional<QString>(u"fingerprint");
    if (r.failed())
        return std::unexpected(*r.error());
    const auto id = uuidFromText(idText);
    if (!id)
        return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                           QStringLiteral("\"%1\" is not a UUID").arg(idText)));
    item.id = *id;
    if (bookmarkText) {
        auto bytes = strictBase64(*bookmarkText);
        if (!bytes)
            return std::unexpected(value.error(json::DecodeError::Kind::dataCorrupted,
                                               QStringLiteral("the bookmark is not Base64")));
        item.bookmark = std::move(*bytes);
    }
    return item;
}

QJsonValue ShelfItem::toJson() const {
    QJsonObject object;
    json::put(object, QLatin1StringView("id"), uuidText(id));
    json::put(object, QLatin1StringView("kind"), toRaw(kind));
    json::put(object, QLatin1StringView("name"), name);
    json::put(object, QLatin1StringView("addedAt"), addedAt);
    json::putOptional(object, QLatin1StringView("byteCount"), byteCount);
    json::putOptional(object, QLatin1StringView("path"), path);
    if (bookmark)
        json::put(object, QLatin1StringView("bookmark"), QString::fromLatin1(bookmark->toBase64()));
    json::putOptional(object, QLatin1StringView("storedName"), storedName);
    json::putOptional(object, QLatin1StringView("link"), link);
    json::putOptional(object, QLatin1StringView("fingerprint"), fingerprint);
    return object;
}

}  // namespace quillmoor
