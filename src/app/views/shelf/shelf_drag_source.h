#pragma once

// Carries shelf items out of the panel into any application. The drag copies or links,
// never moves: the items stay on the shelf. While one runs, `active()` is true so the
// notch's own drop targets ignore it. The one QDrag lives on this long-lived object,
// not on the tile, so the panel closing mid-drag cannot take it away.

#include <functional>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QUrl>
#include <QtGui/QPixmap>

class QDrag;
class QMimeData;
class QWidget;

namespace quillmoor {

class ShelfController;
struct ShelfItem;

class ShelfDragSource : public QObject {
    Q_OBJECT

public:
    // The side of one drag image and how far each further one shifts, up to the fifth.
    static constexpr double imageSide = 64;
    static constexpr double stackStep = 6;
    static constexpr int stackDepth = 4;
    static constexpr double topInset = 8;

    static ShelfDragSource& shared();

    // What a drag of `targets` carries, from a tile `tileSize` wide and high.
    struct Payload {
        QList<QUrl> urls;       // resolvable targets, in target order
        QList<QRectF> frames;   // each URL's image, in tile coordinates (top-left origin)
        QPixmap pixmap;         // the stacked images as one picture
        QPointF hotSpot;        // where the press was, in the picture
    };
    static Payload compose(ShelfController& shelf, const QList<ShelfItem>& targets, QSizeF tileSize,
                           QPointF press, qreal devicePixelRatio);
    // The URLs as uri-list, and a lone link also as plain text.
    static QMimeData* mimeData(const QList<QUrl>& urls, bool lonelyLink);

    bool active() const { return m_active; }

    // Starts the drag of `targets` pressed at `press` on `tile`; false when nothing
    // could be carried (no target resolves).
    bool start(ShelfController& shelf, const QList<ShelfItem>& targets, QWidget* tile, QPointF press);

    // Runs the drag; the default is QDrag::exec. Tests stand in for the drag loop.
    std::function<Qt::DropAction(QDrag&)> exec;

Q_SIGNALS:
    void activeChanged(bool active);

private:
    ShelfDragSource();
    bool m_active = false;
};

}  // namespace quillmoor
