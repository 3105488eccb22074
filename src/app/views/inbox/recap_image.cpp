/*
 * Renders the weekly recap's share card off screen and, on request, writes it to disk as PNG. The
 * export takes its picture from recapImage, encodes it in memory, asks the store's dialog hook for
 * a path and opens the file after all of that has succeeded. A null image, a failed encoding, a
 * missing hook or a cancelled choice ends it silently; a failed write goes to the hook's warn
 * function.
 */
#include "app/views/inbox/recap_image.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QPainter>

#include "app/store/quillmoor_store.h"
#include "app/views/inbox/recap_share_card.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString sharingText(const char* text) {
    return QCoreApplication::translate("Quillmoor", text);
}

}  // namespace

QImage recapImage(const QuillmoorStore& store) {
    QString machine = store.snapshot() ? store.snapshot()->machine.hostname : store.destination();
    // The share card draws with its demo flag off, so the demo mark has to travel in the machine
    // text.
    if (store.demoMode())
        machine = u"Demo \u00b7 "_s + machine;
    const RecapShareCard card(store.recap(), machine);
    // 360 by 520 points become 720 by 1040 pixels. The device pixel ratio of 2 set below lets the
    // card go on painting in points.
    QImage image(RecapShareCard::kSize * 2, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter;
    if (!painter.begin(&image))
        return {};
    card.paint(painter);
    painter.end();
    return image;
}

void exportRecap(QuillmoorStore& store) {
    const QImage image = recapImage(store);
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return;
    if (!store.recapSaveDialog.chooseFile)
        return;
    const std::optional<QString> path = store.recapSaveDialog.chooseFile(u"Quillmoor-week.png"_s);
    if (!path || path->isEmpty())
        return;
    // Written beside the target and moved over it, so a failed write leaves the old file.
    QSaveFile file(*path);
    // The order matters: commit replaces the target, so it is reached only when every byte was
    // accepted.
    if (file.open(QIODevice::WriteOnly) && file.write(png) == png.size() && file.commit())
        return;
    const QString reason = file.errorString();
    file.cancelWriting();
    if (store.recapSaveDialog.warn)
        //: Warning when the weekly recap image could not be written; %1 is the file, %2 the system's reason.
        store.recapSaveDialog.warn(sharingText("The recap image could not be saved"),
                             sharingText("Quillmoor couldn’t write “%1”: %2").arg(QFileInfo(*path).fileName(), reason));
}

}  // namespace quillmoor
