#pragma once

// The shelf tiles' picture cache: one image per item, keyed by the item's id, and the ids
// whose picture was asked for. The shelf controller owns one and drops an item's entry when
// the item leaves the shelf; a picture that arrives after that is ignored.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtGui/QImage>

namespace quillmoor {

class ShelfThumbnails : public QObject {
    Q_OBJECT

public:
    explicit ShelfThumbnails(QObject* parent = nullptr) : QObject(parent) {}
    Q_DISABLE_COPY_MOVE(ShelfThumbnails)

    const QHash<QUuid, QImage>& images() const { return m_images; }
    const QSet<QUuid>& requested() const { return m_requested; }

    // Marks the item as asked for, once; false when it was already asked for or the URL
    // is no local file, so a caller generates at most one picture per item.
    bool request(const QUuid& id, const QUrl& url);
    // A generated picture; kept only while the item is still asked for.
    void deliver(const QUuid& id, const QImage& image);
    // The item left the shelf.
    void forget(const QUuid& id);

Q_SIGNALS:
    void changed();

private:
    QHash<QUuid, QImage> m_images;
    QSet<QUuid> m_requested;
};

}  // namespace quillmoor
