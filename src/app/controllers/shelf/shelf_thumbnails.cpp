#include "app/controllers/shelf/shelf_thumbnails.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtDBus/QDBusMessage>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>

#include "app/platform/thread_names.h"
#include "core/foundation/private_files.h"
#include "core/shelf/shelf_item.h"

namespace quillmoor {

namespace {

// A cache entry is a small PNG; anything larger is not one.
constexpr qint64 kShelfThumbnailEntryLimit = 4LL * 1024 * 1024;
// Dropping the cache never waits longer than this for a picture in the making.
constexpr int kShelfThumbnailStopWaitMs = 1000;

QString shelfThumbnailCacheHome() {
    const QString configured = qEnvironmentVariable("XDG_CACHE_HOME");
    return configured.startsWith(u'/') ? configured
                                       : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// Reads `bytes` as an image no larger than `pixels` square, never decoding it at full size.
QImage shelfScaledImage(const QByteArray& bytes, int pixels) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return {};
    QSize target = full;
    if (full.width() > pixels || full.height() > pixels)
        target.scale(pixels, pixels, Qt::KeepAspectRatio);
    reader.setScaledSize(target.expandedTo(QSize(1, 1)));
    return reader.read();
}

// What the thumbnail service says about the requests of one ask, heard on the asking
// worker thread.
class ShelfThumbnailerWatch final : public QObject {
    Q_OBJECT

public:
    QSet<uint> ready;
    QSet<uint> finished;
    std::optional<uint> awaited;
    QEventLoop loop;

public Q_SLOTS:
    void onReady(uint handle, const QStringList&) {
        ready.insert(handle);
    }
    void onFinished(uint handle) {
        finished.insert(handle);
        if (awaited == handle)
            loop.quit();
    }
};

}  // namespace

ShelfThumbnails::ShelfThumbnails(QObject* parent) : QObject(parent), m_pool(std::make_unique<QThreadPool>()) {
    m_pool->setMaxThreadCount(1);
    nameThreadPool(m_pool.get(), ThreadName::shelfThumbnails);
    m_generator = [](const QUrl& url, int pixels) {
        return generate(url, pixels, shelfThumbnailCacheHome(), Service{QDBusConnection::sessionBus()});
    };
}

ShelfThumbnails::~ShelfThumbnails() {
    // Pictures still being made are not waited for long: their answers find this object
    // gone, and a worker still waiting on the thumbnail service is left to end alone.
    m_pool->clear();
    if (!m_pool->waitForDone(kShelfThumbnailStopWaitMs))
        (void)m_pool.release();
}

bool ShelfThumbnails::request(const QUuid& id, const QUrl& url) {
    if (!url.isLocalFile() || m_requested.contains(id))
        return false;
    m_requested.insert(id);
    return true;
}

bool ShelfThumbnails::request(const QUuid& id, const QUrl& url, qreal scale) {
    if (!request(id, url))
        return false;
    const int pixels = qMax(1, qRound(side * qMax<qreal>(scale, 1.0)));
    const QPointer<ShelfThumbnails> self(this);
    m_pool->start([self, generator = m_generator, id, url, pixels] {
        QImage image = generator ? generator(url, pixels) : QImage();
        if (image.isNull())
            return;
        // Only the finished picture reaches the main thread; a late one for a forgotten
        // item is dropped by deliver().
        QMetaObject::invokeMethod(
            qApp,
            [self, id, image = std::move(image)] {
                if (self)
                    self->deliver(id, image);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool ShelfThumbnails::waitForGeneration(int timeoutMs) {
    return m_pool->waitForDone(timeoutMs);
}

void ShelfThumbnails::deliver(const QUuid& id, const QImage& image) {
    if (!m_requested.contains(id) || image.isNull())
        return;
    m_images.insert(id, image);
    Q_EMIT changed();
}

void ShelfThumbnails::forget(const QUuid& id) {
    m_requested.remove(id);
    if (m_images.remove(id) > 0)
        Q_EMIT changed();
}

QImage ShelfThumbnails::cachedEntry(const QUrl& url, int pixels, const QString& cacheHome) {
    const QFileInfo file(url.toLocalFile());
    if (!file.exists() || cacheHome.isEmpty())
        return {};
    const QByteArray uri = url.toEncoded(QUrl::FullyEncoded);
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    const QString mtime = QString::number(file.lastModified().toSecsSinceEpoch());
    // The smaller size first when it is large enough.
    const QStringList folders = pixels <= 128 ? QStringList{QStringLiteral("normal"), QStringLiteral("large")}
                                              : QStringList{QStringLiteral("large"), QStringLiteral("normal")};
    for (const QString& folder : folders) {
        const auto bytes =
            PrivateFiles::read(cacheHome + QStringLiteral("/thumbnails/") + folder + u'/' + name, kShelfThumbnailEntryLimit);
        if (!bytes)
            continue;
        // Writers may put the text chunks after the pixels: the whole small entry is read.
        const QImage entry = QImage::fromData(*bytes, "png");
        // An entry for another file or an older version of this one is stale.
        if (entry.isNull() || entry.text(QStringLiteral("Thumb::URI")).toUtf8() != uri ||
            entry.text(QStringLiteral("Thumb::MTime")) != mtime)
            continue;
        if (entry.width() <= pixels && entry.height() <= pixels)
            return entry;
        return entry.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

QImage ShelfThumbnails::fromService(const QUrl& url, int pixels, const QString& cacheHome, const Service& service) {
    QDBusConnection bus = service.bus;
    if (!url.isLocalFile() || !bus.isConnected() || cacheHome.isEmpty())
        return {};
    const QString name = QString::fromLatin1(serviceName);
    const QString path = QString::fromLatin1(servicePath);
    ShelfThumbnailerWatch watch;
    // Listening starts before the ask, so an answer that comes first is not missed.
    bus.connect(name, path, name, QStringLiteral("Ready"), &watch, SLOT(onReady(uint, QStringList)));
    bus.connect(name, path, name, QStringLiteral("Finished"), &watch, SLOT(onFinished(uint)));
    const auto stopListening = qScopeGuard([&] {
        bus.disconnect(name, path, name, QStringLiteral("Ready"), &watch, SLOT(onReady(uint, QStringList)));
        bus.disconnect(name, path, name, QStringLiteral("Finished"), &watch, SLOT(onFinished(uint)));
    });
    const QString uri = QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
    const QString type = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    QDBusMessage queue = QDBusMessage::createMethodCall(name, path, name, QStringLiteral("Queue"));
    queue << QStringList{uri} << QStringList{type}
          << (pixels <= 128 ? QStringLiteral("normal") : QStringLiteral("large")) << QStringLiteral("default")
          << uint(0);
    QElapsedTimer elapsed;
    elapsed.start();
    const QDBusMessage reply = bus.call(queue, QDBus::Block, service.timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().first().typeId() != QMetaType::UInt)
        return {};
    const uint handle = reply.arguments().first().toUInt();
    watch.awaited = handle;
    const qint64 left = service.timeoutMs - elapsed.elapsed();
    if (!watch.finished.contains(handle) && left > 0) {
        QTimer::singleShot(int(left), &watch.loop, &QEventLoop::quit);
        watch.loop.exec();
    }
    if (!watch.ready.contains(handle))
        return {};
    // The service wrote the entry; it is read as any other, its URI and time checked.
    return cachedEntry(url, pixels, cacheHome);
}

QImage ShelfThumbnails::generate(const QUrl& url, int pixels, const QString& cacheHome,
                                 const std::optional<Service>& service) {
    if (!url.isLocalFile())
        return {};
    if (QImage cached = cachedEntry(url, pixels, cacheHome); !cached.isNull())
        return cached;
    const QString path = url.toLocalFile();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.name().startsWith(u"image/") && QImageReader::supportedMimeTypes().contains(type.name().toLatin1())) {
        const auto bytes = PrivateFiles::read(path, sourceLimit);
        if (QImage image = bytes ? shelfScaledImage(*bytes, pixels) : QImage(); !image.isNull())
            return image;
    }
    return service ? fromService(url, pixels, cacheHome, *service) : QImage();
}

QImage ShelfThumbnails::icon(const ShelfItem& item, const QUrl& url, double pixels) {
    const int size = qMax(1, qRound(pixels));
    if (item.kind != ShelfItemKind::link && url.isLocalFile()) {
        const QMimeType type = item.kind == ShelfItemKind::folder
                                   ? QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory"))
                                   : QMimeDatabase().mimeTypeForFile(url.toLocalFile(), QMimeDatabase::MatchExtension);
        for (const QString& name : {type.iconName(), type.genericIconName()}) {
            if (!name.isEmpty() && QIcon::hasThemeIcon(name))
                return QIcon::fromTheme(name).pixmap(size, size).toImage();
        }
    }
    // Links, and files of a type without an installed icon: the views draw the kind's symbol.
    return {};
}

}  // namespace quillmoor

#include "shelf_thumbnails.moc"

#include "moc_shelf_thumbnails.cpp"
