#include "app/modules/shelf/shelf_thumbnails.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtGui/QImageReader>

#include "core/foundation/private_files.h"
#include "core/media/shelf_item.h"

namespace quillmoor {

namespace {

// A cache entry is a small PNG; anything larger is not one.
constexpr qint64 kShelfThumbnailEntryLimit = 4LL * 1024 * 1024;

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

}  // namespace

ShelfThumbnails::ShelfThumbnails(QObject* parent) : QObject(parent), m_pool(std::make_unique<QThreadPool>()) {
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(QStringLiteral("app.quillmoor.shelf.thumbnails"));
    m_generator = [](const QUrl& url, int pixels) { return generate(url, pixels, shelfThumbnailCacheHome()); };
}

ShelfThumbnails::~ShelfThumbnails() {
    // Pictures still being made are not waited for: their answers find this object gone.
    m_pool->clear();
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

QImage ShelfThumbnails::generate(const QUrl& url, int pixels, const QString& cacheHome) {
    if (!url.isLocalFile())
        return {};
    if (QImage cached = cachedEntry(url, pixels, cacheHome); !cached.isNull())
        return cached;
    const QString path = url.toLocalFile();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!type.name().startsWith(u"image/") ||
        !QImageReader::supportedMimeTypes().contains(type.name().toLatin1()))
        return {};
    const auto bytes = PrivateFiles::read(path, sourceLimit);
    return bytes ? shelfScaledImage(*bytes, pixels) : QImage();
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
