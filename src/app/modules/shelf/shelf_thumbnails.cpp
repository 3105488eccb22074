#include "app/modules/shelf/shelf_thumbnails.h"

namespace quillmoor {

bool ShelfThumbnails::request(const QUuid& id, const QUrl& url) {
    if (!url.isLocalFile() || m_requested.contains(id))
        return false;
    m_requested.insert(id);
    return true;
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

}  // namespace quillmoor
