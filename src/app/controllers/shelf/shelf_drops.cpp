/*
 * Carries drops on the notch to the shelf or to KDE Connect, and finished downloads to the shelf.
 * A drop moves in steps: ingest takes a reservation, a later turn of the event loop starts the
 * loader, and the finished batch goes either to the shelf or through sendThen and sendItems to the
 * sender. The reservation is held across those steps, so the path that ends the drop has to
 * release it. The constructor joins the shelf, the sender and the downloads watcher through
 * callbacks, and outcomes reach the user as notices.
 */
#include "app/controllers/shelf/shelf_drops.h"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include "app/controllers/crown/module_notice.h"
#include "app/controllers/shelf/air_drop_sender.h"
#include "app/controllers/shelf/downloads_watcher.h"
#include "app/controllers/shelf/shelf_controller.h"
#include "app/controllers/shelf/shelf_drop_loader.h"
#include "app/platform/background_pool.h"
#include "core/foundation/count_text.h"
#include "core/shelf/shelf_ingress.h"

namespace quillmoor {

using namespace Qt::StringLiterals;

namespace {

QString shelfDropText(const char* english) {
    return QCoreApplication::translate("Quillmoor", english);
}

// What of a drop's first `sendable` payloads can be sent; data that is no readable image
// is not sent.
QVariantList shelfDropItems(const ShelfDropLoader::Batch& batch, qint64 sendable) {
    // The loop indexes without a check, so the caller must keep `sendable` within the payload
    // count. An unreadable image leaves no gap: three payloads with one bad image give two items,
    // and sendItems counts the difference as unsent.
    QVariantList items;
    for (qint64 i = 0; i < sendable; ++i) {
        const ShelfDropPayload& payload = batch.payloads[i];
        switch (payload.kind) {
        case ShelfDropPayload::Kind::file:
        case ShelfDropPayload::Kind::link:
            items.append(payload.url);
            break;
        case ShelfDropPayload::Kind::text:
            items.append(payload.text);
            break;
        case ShelfDropPayload::Kind::image:
            // Undecodable bytes give a null image. This decoding is the slow step that makes
            // sendThen use a pool.
            if (const QImage image = QImage::fromData(payload.data); !image.isNull())
                items.append(image);
            break;
        }
    }
    return items;
}

}  // namespace

ShelfDrops::ShelfDrops(ShelfController& shelf, AirDropSender& airDrop, DownloadsWatcher& downloads)
    : m_shelf(shelf), m_airDrop(airDrop), m_downloads(downloads) {
    // The shelf, sender and watcher outlive this object and keep these callbacks, so each captures
    // a guarded pointer instead of `this`.
    QPointer<ShelfDrops> self(this);
    m_downloads.onFinished = [self](const QList<QUrl>& files) {
        if (!self)
            return;
        // Queued, so the files reach the shelf in a later turn of the event loop and not inside
        // the watcher's own callback. With this object as the context, Qt drops the call if the
        // object dies first.
        QMetaObject::invokeMethod(
            self.data(),
            [self, files] {
                if (self)
                    self->deliverDownloads(files);
            },
            Qt::QueuedConnection);
    };
    m_downloads.onUnnamed = [self](const QStringList& names) {
        if (self)
            self->reportUnnamed(names);
    };
    m_shelf.airDrop = [self](const QList<QUrl>& items) {
        if (!self)
            return;
        // Runs before the hand-off, so the notch can stop showing itself as a target by the time
        // the send starts.
        if (self->onSending)
            self->onSending();
        self->m_airDrop.send(items);
    };
    m_shelf.shareDevices = [self] { return self ? self->m_airDrop.devices() : QList<NearbyDevice>(); };
    m_shelf.shareWithDevice = [self](const QString& deviceId, const QList<QUrl>& items) {
        if (!self)
            return;
        QVariantList values;
        for (const QUrl& url : items)
            values.append(url);
        self->m_airDrop.sendTo(deviceId, values);
    };
    m_airDrop.onResult = [self](bool sent, int count, const std::optional<QString>& name) {
        if (self)
            self->reportSend(sent, count, name);
    };
}

ShelfDrops::~ShelfDrops() = default;

void ShelfDrops::notify(const ModuleNotice& notice) const {
    if (onNotice)
        onNotice(notice);
}

void ShelfDrops::reportSend(bool sent, int count, const std::optional<QString>& name) {
    if (!sent) {
        // `shelfOn` may be unset; the module then counts as off and the notice names no module to
        // open.
        const bool shelfModuleOn = shelfOn && shelfOn();
        //: KDE Connect stands where the Mac says AirDrop.
        const QString detail = m_airDrop.lastFailure() == AirDropSender::Failure::unavailable
                                   ? shelfDropText("Not available on this system")
                                   : shelfDropText("Check that the other device is nearby and awake");
        notify(ModuleNotice::make(u"exclamationmark.triangle"_s, shelfDropText("Not sent with KDE Connect"), detail,
                                  QuillmoorEventKind::completed, CrownNotice::airDropFailed, std::nullopt,
                                  shelfModuleOn ? std::optional(QuillmoorModuleID::shelf) : std::nullopt));
        return;
    }
    //: %n is the number of items sent.
    const QString countTitle = countText("Quillmoor", "Sent %n item(s) with KDE Connect", count);
    //: %1 is the name of the one item sent.
    const QString title =
        name ? QCoreApplication::translate("Quillmoor", "Sent %1 with KDE Connect").arg(*name) : countTitle;
    // With a name given, the title shows it, while the curtained form keeps to the count and so
    // never carries the item's name.
    notify(ModuleNotice::make(u"dot.radiowaves.up.forward"_s, title, shelfDropText("Handed off"),
                              QuillmoorEventKind::completed, CrownNotice::airDropSent,
                              CurtainedNotice{CurtainPane::shelf, countTitle}));
}

void ShelfDrops::collectDownloads(bool collecting) {
    if (collecting)
        m_downloads.start();
    else
        m_downloads.stop();
}

// A download whose name is not UTF-8 cannot be kept by its path as text; the user learns
// which, and that a new name brings it to the shelf.
void ShelfDrops::reportUnnamed(const QStringList& names) {
    //: %n is the number of downloads left off the shelf.
    const QString countTitle = countText("Quillmoor", "%n download(s) not added to the shelf", int(names.size()));
    //: %1 is the download's file name, with a mark for each character that could not be read.
    const QString title = names.size() == 1
                              ? QCoreApplication::translate("Quillmoor", "%1 not added to the shelf").arg(names.front())
                              : countTitle;
    const bool shelfModuleOn = shelfOn && shelfOn();
    // As with a sent item, the curtained form holds only the count, even when the title names the
    // single file.
    notify(ModuleNotice::make(u"exclamationmark.triangle"_s, title,
                              shelfDropText("Its name isn’t valid UTF-8 text. Rename the file to add it."),
                              QuillmoorEventKind::completed, CrownNotice::ambient,
                              CurtainedNotice{CurtainPane::shelf, countTitle},
                              shelfModuleOn ? std::optional(QuillmoorModuleID::shelf) : std::nullopt));
}

void ShelfDrops::deliverDownloads(const QList<QUrl>& files) {
    QList<ShelfDropPayload> payloads;
    for (const QUrl& file : files)
        payloads.append(ShelfDropPayload::fromFile(file));
    // A batch still preparing makes the shelf say it is busy; these names are not offered again.
    m_shelf.ingest(payloads);
}

void ShelfDrops::sendItems(const ShelfDropLoader::Batch& batch, qint64 sendable, const QVariantList& items) {
    // Example: 5 payloads with 3 sendable, one of those an unreadable image, plus 1 failed for
    // size and 2 omitted. Overflow is 2, unsent is 3 + 1 - 2 = 2 and beyond is 2 + 2 = 4. The
    // notice then reports 2 items, 4 beyond the limit, 1 unread and 1 over the byte limit.
    const qint64 overflow = batch.payloads.size() - sendable;
    const qint64 unsent = sendable + batch.failed - items.size();
    const qint64 beyond = batch.omitted + std::max<qint64>(overflow, 0);
    if (beyond + unsent > 0 && onNotice) {
        //: Says KDE Connect where the Mac says AirDrop.
        const QString title =
            items.isEmpty() ? shelfDropText("Nothing to send") : shelfDropText("Partial KDE Connect send");
        // Size refusals are already part of `failed`, and so of `unsent`; they are subtracted here
        // because they are passed as a figure of their own.
        onNotice(ModuleNotice::make(u"exclamationmark.triangle"_s, title,
                                    ShelfDropSummary::detail(items.size(), beyond,
                                                             std::max<qint64>(unsent - batch.byteLimited, 0), 0,
                                                             batch.byteLimited, ShelfDropSummary::Outcome::ready),
                                    QuillmoorEventKind::completed, CrownNotice::ambient));
    }
    // The notice above has already gone out, so an empty send ends here without telling the notch
    // that items are leaving.
    if (items.isEmpty())
        return;
    if (onSending)
        onSending();
    m_airDrop.send(items);
}

// Decoding a dropped image takes a while: on the images pool, never the GUI thread.
void ShelfDrops::sendThen(const ShelfDropLoader::Batch& batch, std::function<void()> done) {
    // Keeps the count in range for first() and for the indexing in shelfDropItems: capacity 3 with
    // 5 payloads gives 3, and capacity -1 gives 0. The capacity is the current preference, since a
    // batch given to send() comes with no reservation.
    const qint64 sendable =
        std::min<qint64>(std::max<qint64>(m_shelf.preferences().capacity(), 0), batch.payloads.size());
    const bool images = std::ranges::any_of(batch.payloads.first(sendable), [](const ShelfDropPayload& payload) {
        return payload.kind == ShelfDropPayload::Kind::image;
    });
    // Without an image there is nothing to decode, so the send and `done` both run before this
    // call returns.
    if (!images) {
        sendItems(batch, sendable, shelfDropItems(batch, sendable));
        return done();
    }
    QPointer<ShelfDrops> self(this);
    // The batch is captured by value, because the caller's reference may be gone before the pool
    // runs the task.
    BackgroundPools::images().start([self, batch, sendable, done = std::move(done)] {
        QVariantList items = shelfDropItems(batch, sendable);
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Posted to the application object and not to this one, so that `done` still runs if this
        // object has died meanwhile. `self` is looked at only there, back on the main thread.
        QMetaObject::invokeMethod(
            app,
            [self, batch, sendable, done, items = std::move(items)] {
                if (self)
                    self->sendItems(batch, sendable, items);
                done();
            },
            Qt::QueuedConnection);
    });
}

bool ShelfDrops::ingest(const QList<std::shared_ptr<ShelfItemProvider>>& providers, ShelfDropTarget target) {
    // Reserved before any provider is touched, so a refused drop costs no reading.
    const std::optional<ShelfController::IngressReservation> reservation = m_shelf.reserveIngress();
    if (!reservation)
        return false;
    // With room for 3 and 5 providers, 3 are accepted and 2 are omitted; a negative capacity
    // accepts none and omits all 5.
    const qint64 acceptedCount = std::min<qint64>(std::max<qint64>(reservation->capacity, 0), providers.size());
    const QList<std::shared_ptr<ShelfItemProvider>> accepted = providers.first(acceptedCount);
    const qint64 omitted = providers.size() - acceptedCount;
    QPointer<ShelfDrops> self(this);
    // Read from a later turn of the event loop, as the drop's own task.
    QMetaObject::invokeMethod(
        this,
        [self, reservation = *reservation, accepted, omitted, target] {
            // The loader adds `omitted` to the batch's own count, so later notices also cover the
            // providers cut off here.
            ShelfDropLoader::load(
                accepted, reservation.capacity, omitted, dropByteBudget,
                [self, reservation, target](ShelfDropLoader::Batch batch) {
                    if (!self)
                        return;
                    ShelfController& shelf = self->m_shelf;
                    // Cleared, stopped or reconfigured while loading: dropped without a word.
                    if (shelf.ingressGeneration() != reservation.generation) {
                        // A discarded batch must still give its reservation back, or the shelf
                        // would go on holding it for a drop that is over.
                        shelf.releaseIngress(reservation);
                        return;
                    }
                    if (target == ShelfDropTarget::airDrop) {
                        // The drop stays in progress until its items are on their way.
                        self->sendThen(batch, [self, reservation] {
                            if (self)
                                self->m_shelf.releaseIngress(reservation);
                        });
                        return;
                    }
                    // The generation goes along with the batch, and the reservation is released
                    // from the completion callback, not when this call returns, as the shelf may
                    // still be preparing the items.
                    shelf.ingest(batch.payloads, batch.omitted, batch.failed, batch.byteLimited,
                                 reservation.generation, [self, reservation] {
                                     if (self)
                                         self->m_shelf.releaseIngress(reservation);
                                 });
                });
        },
        Qt::QueuedConnection);
    // True says only that the drop was taken. Nothing has been read yet, and failures show up
    // later as counts in the batch.
    return true;
}

void ShelfDrops::send(const ShelfDropLoader::Batch& batch) {
    // No reservation belongs to this path, so there is nothing to release at the end.
    sendThen(batch, [] {});
}

}  // namespace quillmoor
