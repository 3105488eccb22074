#pragma once

// Drops on the notch and finished downloads on their way to the shelf, or to nearby
// sharing (KDE Connect stands where the Mac says AirDrop).

#include <functional>
#include <memory>

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include "core/shelf/shelf_preferences.h"

namespace quillmoor {

class AirDropSender;
class DownloadsWatcher;
class ShelfController;
class ShelfItemProvider;
struct ModuleNotice;
namespace ShelfDropLoader {
struct Batch;
}

// Wires the shelf's sharing, the sender's results and the downloads watcher to each other;
// all three outlive it.
class ShelfDrops : public QObject {
public:
    // The text and image bytes one drop may hold.
    static constexpr qint64 dropByteBudget = 134'217'728;

    ShelfDrops(ShelfController& shelf, AirDropSender& airDrop, DownloadsWatcher& downloads);
    ~ShelfDrops() override;
    Q_DISABLE_COPY_MOVE(ShelfDrops)

    // Takes the shelf's one-drop reservation and reads the drop later, for the shelf or
    // the nearby-sharing service; false when the shelf refused it (it said so itself).
    bool ingest(const QList<std::shared_ptr<ShelfItemProvider>>& providers, ShelfDropTarget target);
    // Sends what a drop held, after saying what could not go.
    void send(const ShelfDropLoader::Batch& batch);
    // Watches the downloads folder while `collecting`, else stops watching.
    void collectDownloads(bool collecting);

    std::function<void(const ModuleNotice&)> onNotice;
    // Items leave for nearby sharing, so the notch stops showing itself as a target.
    std::function<void()> onSending;
    // Whether the shelf module is on: a failed send then opens it.
    std::function<bool()> shelfOn;

private:
    void notify(const ModuleNotice& notice) const;
    // Says what of the drop could not go, then sends the rest.
    void sendItems(const ShelfDropLoader::Batch& batch, qint64 sendable, const QVariantList& items);
    // Sends what a drop held; `done` runs once the items are on their way (or none can go).
    void sendThen(const ShelfDropLoader::Batch& batch, std::function<void()> done);
    void deliverDownloads(const QList<QUrl>& files);
    void reportUnnamed(const QStringList& names);
    void reportSend(bool sent, int count, const std::optional<QString>& name);

    ShelfController& m_shelf;
    AirDropSender& m_airDrop;
    DownloadsWatcher& m_downloads;
};

}  // namespace quillmoor
