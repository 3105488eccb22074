/*
 * Turns the mime data of a drop into providers that can still be read once the drop event is over.
 * fromMimeData tries one kind of content after another and returns at the first that yields a
 * provider, so kinds are never mixed in one drop. Each provider is a snapshot of a URL or of one
 * type's bytes, and its load methods call back before they return.
 */
#include "app/controllers/shelf/shelf_item_provider.h"

#include <QtCore/QMimeData>

#include "core/shelf/shelf_store.h"

namespace quillmoor {

namespace {

// A snapshot of one part of a drop: a URL, or the bytes of one type (or only their size
// when they were too large to keep).
class SnapshotItemProvider final : public ShelfItemProvider {
public:
    static std::shared_ptr<SnapshotItemProvider> url(const QUrl& url) {
        auto provider = std::make_shared<SnapshotItemProvider>();
        provider->m_types = {QStringLiteral("text/uri-list")};
        provider->m_url = url;
        return provider;
    }
    static std::shared_ptr<SnapshotItemProvider> data(const QString& type, QByteArray bytes, qint64 ceiling) {
        auto provider = std::make_shared<SnapshotItemProvider>();
        provider->m_types = {type};
        // Noted before the bytes are moved or let go, because loadData compares this size with
        // what was kept.
        provider->m_size = bytes.size();
        if (bytes.size() <= ceiling)
            provider->m_bytes = std::move(bytes);
        return provider;
    }

    QStringList types() const override { return m_types; }
    bool hasFileURL() const override { return m_url && m_url->isLocalFile(); }
    bool hasURL() const override { return m_url.has_value(); }
    void loadURL(std::function<void(std::optional<QUrl>)> done) override { done(m_url); }
    void loadData(const QString& type, qint64 maximumBytes, std::function<void(ShelfRepresentation)> done) override {
        // A URL provider lists a type but holds no bytes for it, and an empty part counts as
        // unavailable, not as too large.
        if (!m_types.contains(type) || m_url || m_size == 0)
            return done(ShelfRepresentation::unavailable());
        // The second test finds bytes let go at creation: a noted size with nothing kept. Without
        // it, a caller with a higher limit would receive an empty array as if it were the data.
        if (m_size > maximumBytes || m_bytes.size() != m_size)
            return done(ShelfRepresentation::byteLimit());
        done(ShelfRepresentation::of(m_bytes));
    }

private:
    QStringList m_types;
    std::optional<QUrl> m_url;
    QByteArray m_bytes;
    qint64 m_size = 0;
};

}  // namespace

bool ShelfItemProvider::isImageType(const QString& type) {
    return type.startsWith(QLatin1String("image/"), Qt::CaseInsensitive);
}

bool ShelfItemProvider::isPlainTextType(const QString& type) {
    // The semicolon admits parameters, as in text/plain;charset=utf-8, but keeps out longer type
    // names such as text/plainer.
    return type.compare(QLatin1String("text/plain"), Qt::CaseInsensitive) == 0 ||
           type.startsWith(QLatin1String("text/plain;"), Qt::CaseInsensitive);
}

bool ShelfItemProvider::isUtf16TextType(const QString& type) {
    if (!isPlainTextType(type))
        return false;
    // Normalises what follows the first semicolon: `text/plain; charset="UTF-16LE"` becomes
    // charset=utf-16le, which the prefix test accepts along with the plain and big-endian forms.
    QString charset = type.section(u';', 1).trimmed().toLower().remove(u'"');
    return charset.startsWith(QLatin1String("charset=utf-16"));
}

QList<std::shared_ptr<ShelfItemProvider>> ShelfItemProvider::fromMimeData(const QMimeData& mime) {
    QList<std::shared_ptr<ShelfItemProvider>> providers;
    const QList<QUrl> urls = mime.hasUrls() ? mime.urls() : QList<QUrl>();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            providers.append(SnapshotItemProvider::url(url));
    }
    // One local file settles the drop; web links, images and text offered beside it are ignored.
    if (!providers.isEmpty())
        return providers;
    const QStringList formats = mime.formats();
    for (const QString& format : formats) {
        if (isImageType(format)) {
            providers.append(SnapshotItemProvider::data(format, mime.data(format), ShelfStore::maximumImageBytes));
            return providers;
        }
    }
    for (const QUrl& url : urls) {
        // No local file can turn up here, since the first pass would have returned.
        if (url.isValid() && !url.isEmpty())
            providers.append(SnapshotItemProvider::url(url));
    }
    if (!providers.isEmpty())
        return providers;
    for (const QString& format : formats) {
        if (isPlainTextType(format)) {
            // UTF-16 may take twice the bytes of the text it holds in UTF-8.
            const qint64 ceiling = ShelfStore::maximumTextBytes * (isUtf16TextType(format) ? 2 : 1);
            providers.append(SnapshotItemProvider::data(format, mime.data(format), ceiling));
            return providers;
        }
    }
    return providers;
}

}  // namespace quillmoor
