/*
 * Reads the update feed, checks ed25519 signatures and picks the build to offer. Parsing looks at
 * no signature, so the caller has to verify the same bytes before parsing them. The parsed items
 * then go through newest, which drops those for another channel, CPU or a refused address and
 * ranks the rest by AppBuild order.
 */
#include "app/controllers/updates/update_feed.h"

#include "app/controllers/updates/update_archive.h"
#include "core/foundation/json.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QHostAddress>

namespace quillmoor {

json::Result<UpdateItem> UpdateItem::fromJson(const json::Value& value) {
    json::ObjectReader r(value);
    UpdateItem item;
    item.version = r.required<QString>(u"version");
    item.build = r.required<QString>(u"build");
    item.channel = r.optional<QString>(u"channel").value_or(QString());
    item.arch = r.required<QString>(u"arch");
    // Strict mode leaves a malformed address as an invalid QUrl instead of repairing it. The feed
    // still parses, and newest skips that item through allowedAddress.
    item.url = QUrl(r.required<QString>(u"url"), QUrl::StrictMode);
    item.length = r.required<qint64>(u"length");
    // Decoding skips characters outside base64 and reports nothing, so the 64-byte length is not
    // checked until verify.
    item.signature = QByteArray::fromBase64(r.required<QString>(u"ed25519").toLatin1());
    item.notes = r.optional<QString>(u"notes").value_or(QString());
    return r.finish(std::move(item));
}

namespace UpdateFeed {

namespace {

struct UpdateFeedDocument {
    QList<UpdateItem> items;

    static json::Result<UpdateFeedDocument> fromJson(const json::Value& value) {
        json::ObjectReader r(value);
        UpdateFeedDocument document;
        document.items = r.required<QList<UpdateItem>>(u"items");
        return r.finish(std::move(document));
    }
};

}  // namespace

QString badSignatureText() {
    //: An update whose feed or archive failed its signature check.
    return QCoreApplication::translate("Quillmoor", "The update's signature is not valid.");
}

bool verify(const QByteArray& bytes, const QByteArray& signature, const QByteArray& publicKey) {
    if (publicKey.size() != UpdateArchive::kPublicKeyBytes)
        return false;
    QByteArray raw = signature;
    // A size of 64 is taken as the raw signature. Base64 of 64 bytes is 88 characters long, so the
    // two forms cannot be confused. Trimming allows for a newline at the end of a signature file,
    // and a decoding error gives an empty array, which the next check refuses.
    if (raw.size() != UpdateArchive::kSignatureBytes)
        raw = QByteArray::fromBase64(signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (raw.size() != UpdateArchive::kSignatureBytes)
        return false;
    // Without the library nothing can be shown to be signed: the update is refused.
    const UpdateArchive* library = UpdateArchive::load();
    if (!library)
        return false;
    return library->verify(reinterpret_cast<const unsigned char*>(raw.constData()),
                           reinterpret_cast<const unsigned char*>(bytes.constData()),
                           static_cast<unsigned long long>(bytes.size()),
                           reinterpret_cast<const unsigned char*>(publicKey.constData()));
}

json::Result<QList<UpdateItem>> parse(const QByteArray& bytes) {
    auto document = json::decode<UpdateFeedDocument>(bytes, json::KeyStyle::Exact);
    if (!document)
        return std::unexpected(document.error());
    return document->items;
}

bool allowedAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    const QHostAddress address(url.host());
    return url.host() == u"localhost" || (!address.isNull() && address.isLoopback());
}

std::optional<UpdateItem> newest(const QList<UpdateItem>& items, const AppBuild& running, const QSet<QString>& channels,
                                 const QString& arch) {
    std::optional<UpdateItem> best;
    for (const UpdateItem& item : items) {
        if (!item.channel.isEmpty() && !channels.contains(item.channel))
            continue;
        if (item.arch != arch || item.length <= 0 || !allowedAddress(item.url))
            continue;
        const AppBuild build{item.version, item.build};
        if (!build.isNewer(running))
            continue;
        // The comparison is strict, so of two equally new items the one listed first stays.
        if (!best || build.isNewer(AppBuild{best->version, best->build}))
            best = item;
    }
    return best;
}

}  // namespace UpdateFeed
}  // namespace quillmoor
