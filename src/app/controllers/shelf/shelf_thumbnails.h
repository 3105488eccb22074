#pragma once

// The shelf tiles' picture cache: one image per item, keyed by the item's id, and the ids
// whose picture was asked for. The shelf controller owns one and drops an item's entry when
// the item leaves the shelf; a picture that arrives after that is ignored.

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtGui/QImage>

class QThreadPool;

namespace quillmoor {

struct ShelfItem;

class ShelfThumbnails : public QObject {
    Q_OBJECT

public:
    // The tiles' picture side in device-independent pixels.
    static constexpr int side = 64;
    // The largest file a picture is made from.
    static constexpr qint64 sourceLimit = 64LL * 1024 * 1024;

    // Makes a picture of the local file at `url` at most `pixels` square, or a null image;
    // runs on a worker thread.
    using Generator = std::function<QImage(const QUrl& url, int pixels)>;

    explicit ShelfThumbnails(QObject* parent = nullptr);
    ~ShelfThumbnails() override;
    Q_DISABLE_COPY_MOVE(ShelfThumbnails)

    const QHash<QUuid, QImage>& images() const { return m_images; }
    const QSet<QUuid>& requested() const { return m_requested; }

    // Marks the item as asked for, once; false when it was already asked for or the URL
    // is no local file, so a caller generates at most one picture per item.
    bool request(const QUuid& id, const QUrl& url);
    // The same, then makes the picture off the GUI thread at 64 × `scale` pixels; it
    // arrives through deliver().
    bool request(const QUuid& id, const QUrl& url, qreal scale);
    void setGenerator(Generator generator) { m_generator = std::move(generator); }
    // Blocks until every picture asked for was made; tests and quitting only.
    bool waitForGeneration(int timeoutMs);

    // The desktop's thumbnail service (org.freedesktop.thumbnails.Thumbnailer1) on a bus,
    // and how long one picture may take it.
    struct Service {
        QDBusConnection bus;
        int timeoutMs = 10'000;
    };
    static constexpr char serviceName[] = "org.freedesktop.thumbnails.Thumbnailer1";
    static constexpr char servicePath[] = "/org/freedesktop/thumbnails/Thumbnailer1";

    // The system's way: a valid entry of the shared thumbnail cache under `cacheHome`,
    // else a scaled read of an image file, else the thumbnail service's entry when a
    // service is given, else none. Only the service itself writes to the cache.
    static QImage generate(const QUrl& url, int pixels, const QString& cacheHome,
                           const std::optional<Service>& service = std::nullopt);
    // Asks the service for the file's cache entry and reads it once made; none when the
    // service is missing, fails or takes longer than its time. Blocks: worker threads only.
    static QImage fromService(const QUrl& url, int pixels, const QString& cacheHome, const Service& service);
    // The cache entry for `url` when its recorded URI and change time match the file.
    static QImage cachedEntry(const QUrl& url, int pixels, const QString& cacheHome);
    // The picture to fall back on: the file type's icon from the installed theme; none for
    // links or without such an icon, where views draw the item kind's symbol.
    static QImage icon(const ShelfItem& item, const QUrl& url, double pixels);
    // A generated picture; kept only while the item is still asked for.
    void deliver(const QUuid& id, const QImage& image);
    // The item left the shelf.
    void forget(const QUuid& id);

Q_SIGNALS:
    void changed();

private:
    QHash<QUuid, QImage> m_images;
    QSet<QUuid> m_requested;
    Generator m_generator;
    std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace quillmoor
