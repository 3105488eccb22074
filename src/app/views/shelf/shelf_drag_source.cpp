/*
 * Turns shelf items into a running drag-and-drop and reports while it lasts. `start` has `compose`
 * resolve the items to URLs and paint their stacked picture, wraps the URLs with `mimeData`, then
 * hands both to `exec`, which holds control until the drag ends. The active flag is raised just
 * before that call and lowered just after it, with a signal each time.
 */
#include "app/views/shelf/shelf_drag_source.h"

#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_thumbnails.h"
#include "app/views/shelf/shelf_tile.h"
#include "app/ui/quillmoor_symbols.h"
#include "app/ui/quillmoor_theme.h"

namespace quillmoor {

ShelfDragSource::ShelfDragSource() {
    // Copy is the default action and link the only alternative offered, so a target cannot ask for
    // a move.
    exec = [](QDrag& drag) { return drag.exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction); };
}

ShelfDragSource& ShelfDragSource::shared() {
    // Created on first use and never deleted, so the drags parented to it cannot lose their
    // parent.
    static auto* instance = new ShelfDragSource();
    return *instance;
}

ShelfDragSource::Payload ShelfDragSource::compose(ShelfController& shelf, const QList<ShelfItem>& targets,
                                                  QSizeF tileSize, QPointF press, qreal devicePixelRatio) {
    Payload payload;
    const double side = std::min(tileSize.width(), imageSide);
    QList<QImage> images;
    for (qsizetype index = 0; index < targets.size(); ++index) {
        const ShelfItem& item = targets[index];
        const std::optional<QUrl> url = shelf.accessibleURL(item);
        // A target that cannot be reached is left out; the ones after it keep their place.
        if (!url)
            continue;
        // The shift follows the index in `targets`, not in `payload.urls`, so a skipped item
        // leaves a gap. It stops growing at index 4: shifts run 0, 6, 12, 18, 24, then stay at 24.
        const double offset = stackStep * double(std::min<qsizetype>(index, stackDepth));
        payload.urls << *url;
        // Centred across the tile, then shifted: on a tile 100 wide, index 2 lands at x = 12 + 18
        // = 30, y = 8 + 12 = 20.
        payload.frames << QRectF(offset + (tileSize.width() - side) * 0.5, topInset + offset, side, side);
        const auto cached = shelf.thumbnails().images().constFind(item.id);
        QImage image = cached != shelf.thumbnails().images().cend()
                           ? *cached
                           : ShelfThumbnails::icon(item, *url, side * devicePixelRatio);
        // No thumbnail or theme icon: the kind's symbol ("link" for links).
        if (image.isNull())
            image = QuillmoorSymbols::image(ShelfTile::kindSymbol(item.kind), side, QuillmoorTheme::secondary(),
                                            devicePixelRatio);
        // Appended even when null, because the painting loop pairs `images` and `frames` by index.
        images << image;
    }
    if (payload.urls.isEmpty())
        return payload;
    QRectF bounds;
    for (const QRectF& frame : std::as_const(payload.frames))
        bounds = bounds.united(frame);
    // Sized in device pixels: five full-size frames span 64 + 24 = 88 points, so 176 pixels at
    // ratio 2. Setting the ratio lets the painter keep working in points.
    QPixmap pixmap((bounds.size() * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The first item on top: draw from the last.
        for (qsizetype index = payload.frames.size() - 1; index >= 0; --index) {
            const QRectF frame = payload.frames[index].translated(-bounds.topLeft());
            const QImage& image = images[index];
            if (image.isNull())
                continue;
            QSizeF fitted = image.deviceIndependentSize();
            // Fits the whole image inside the frame: 200 × 100 becomes 64 × 32, centred with 16
            // free above and below.
            fitted.scale(frame.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRectF(frame.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted), image);
        }
    }
    payload.pixmap = pixmap;
    payload.hotSpot = press - bounds.topLeft();
    return payload;
}

QMimeData* ShelfDragSource::mimeData(const QList<QUrl>& urls, bool lonelyLink) {
    auto* mime = new QMimeData();
    mime->setUrls(urls);
    if (lonelyLink && urls.size() == 1)
        mime->setText(urls.first().toString());
    return mime;
}

bool ShelfDragSource::start(ShelfController& shelf, const QList<ShelfItem>& targets, QWidget* tile, QPointF press) {
    const qreal ratio = tile->devicePixelRatioF();
    const Payload payload = compose(shelf, targets, QSizeF(tile->size()), press, ratio);
    if (payload.urls.isEmpty())
        return false;
    // Judged on the requested targets, so a link that is merely the only one of several to resolve
    // gets no plain text.
    const bool lonelyLink = targets.size() == 1 && targets.first().kind == ShelfItemKind::link;
    // Parented here, not to the tile: the panel may close while the drag runs.
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData(payload.urls, lonelyLink));
    drag->setPixmap(payload.pixmap);
    drag->setHotSpot(payload.hotSpot.toPoint());
    // Set before the signal, so a listener that reads `active()` sees the new state.
    m_active = true;
    Q_EMIT activeChanged(true);
    exec(*drag);
    m_active = false;
    Q_EMIT activeChanged(false);
    // Not deleted here: the platform's drag owns it from exec() on (on X11 the drop
    // target reads the data after the drop, once exec() has returned).
    return true;
}

}  // namespace quillmoor

#include "moc_shelf_drag_source.cpp"
